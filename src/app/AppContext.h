// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "views/LocalPortsView.h"

namespace wharvel {

class ElevationViewModel;
class LocalPortsViewModel;
class MainWindow;
class Preferences;
class RemoteScanViewModel;
class SettingsDialog;

// What every window of the application shares: the two view models, the stored
// preferences, the factory of inspector view models and the maker's addresses.
struct AppContext
{
    std::shared_ptr<Preferences> preferences;
    LocalPortsViewModel* localPorts = nullptr;
    RemoteScanViewModel* remoteScan = nullptr;
    // Every user's processes through the privileged helper; null without one.
    ElevationViewModel* elevation = nullptr;
    DetailViewModelFactory makeDetailViewModel;
    QString supportSite;  // "https://host", no trailing slash
    QString supportEmail; // "support@host"

    // Extension points: called once for every new main window and settings window, after
    // they are built, so other parts (the updater) can add their menu items and tabs.
    std::function<void(MainWindow&)> windowCreated;
    std::function<void(SettingsDialog&)> settingsCreated;

    // Opens (or raises) the settings window; set by the application.
    std::function<void()> showSettings;
    // Opens a further main window; set by the application.
    std::function<void()> newWindow;
};

} // namespace wharvel
