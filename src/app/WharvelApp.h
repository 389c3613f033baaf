// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "app/AppContext.h"
#include "app/SettingsDialog.h"

namespace wharvel {

class ConnectionClosing;
class HostnameResolving;
class PortScanning;
class ProcessManaging;
class ProcessReading;
class ProcessStatsReading;
class ContainerControlling;
class UnitControlling;
class RemoteScanning;
class Updater;
class UpdaterController;
class UpdaterDelegate;

// The services the application runs on; tests and benchmarks pass others.
struct AppServices
{
    std::shared_ptr<PortScanning> portScanner;
    std::shared_ptr<ProcessManaging> processManager;
    // Tells which process a pid names when a quit is confirmed; without it nothing is quit.
    std::shared_ptr<ProcessReading> processReader;
    std::shared_ptr<ProcessStatsReading> statsReader;
    std::shared_ptr<RemoteScanning> remoteScanner;
    // Closes single connections; without it the window offers none.
    std::shared_ptr<ConnectionClosing> connectionCloser;
    // Stop a container through its engine's API and a service through systemd's manager, in the
    // user's own name (the engine's socket and systemd's polkit rule decide); without them the
    // quit dialogs offer neither.
    std::shared_ptr<ContainerControlling> containerControl;
    std::shared_ptr<UnitControlling> unitControl;
    // A fresh resolver for each local ports screen (its name cache starts empty).
    std::function<std::shared_ptr<HostnameResolving>()> makeHostnameResolver;
    // Makes the updater controller, started; empty: no updater, no "Check for Updates…"
    // item and no Updates tab (tests that must not reach the network). Unused in a build
    // without the updater.
    std::function<UpdaterController*(UpdaterDelegate& delegate, QObject* parent)>
        makeUpdaterController;
    // Starts the privileged helper that shows every user's processes: the launcher's
    // absolute path and its arguments. Empty: "Show All Processes…" is not offered.
    std::vector<std::string> helperCommand;
};

// The machine's own services (no updater): what the application runs on, and what tests of
// the whole application use, so none of them can leave a service out.
AppServices systemServices();

// Where the installed wharvel-helper is: beside this program's install folder, as the build
// laid them out (bin/ and libexec/wharvel/). Needs the application object.
std::string installedHelperPath();

// The objects that live as long as the process: the preferences, the two shared view
// models, the settings window, and the main windows.
class WharvelApp final : public QObject
{
    Q_OBJECT

public:
    WharvelApp(AppServices services, std::shared_ptr<Preferences> preferences,
               QObject* parent = nullptr);
    ~WharvelApp() override;

    AppContext& context() { return m_context; }
    MainWindow* newWindow();
    void showSettings();
    SettingsDialog* settingsDialog() const { return m_settings; }
    // The application's updater; null without one, always in a build without the updater.
    Updater* updater() const;

private:
#if WHARVEL_ENABLE_UPDATER
    void installUpdaterViews();
#endif
    // Shows what the preferences have to say about the settings file, once, over the newest
    // main window; waits for a window when there is none.
    void showPreferencesNotice();

    UpdaterDelegate* m_updaterDelegate = nullptr; // handed to the updater controller
    AppServices m_services;
    AppContext m_context;
    UpdaterController* m_updaterController = nullptr;
    QPointer<SettingsDialog> m_settings;
    QPointer<MainWindow> m_newestWindow;
};

} // namespace wharvel
