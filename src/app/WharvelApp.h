#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/AppContext.h"
#include "app/SettingsDialog.h"

namespace wharvel {

class HostnameResolving;
class PortScanning;
class ProcessManaging;
class ProcessStatsReading;
class RemoteScanning;

// The services the application runs on; tests and benchmarks pass others.
struct AppServices
{
    std::shared_ptr<PortScanning> portScanner;
    std::shared_ptr<ProcessManaging> processManager;
    std::shared_ptr<ProcessStatsReading> statsReader;
    std::shared_ptr<RemoteScanning> remoteScanner;
    // A fresh resolver for each local ports screen (its name cache starts empty).
    std::function<std::shared_ptr<HostnameResolving>()> makeHostnameResolver;
};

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

private:
    AppServices m_services;
    AppContext m_context;
    QPointer<SettingsDialog> m_settings;
};

} // namespace wharvel
