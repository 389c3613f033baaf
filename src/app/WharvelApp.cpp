// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WharvelApp.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>

#include "app/MainWindow.h"
#include "app/SettingsDialog.h"
#include "helper/ElevatedBackend.h"
#include "services/ConnectionCloser.h"
#include "services/EngineContainerControl.h"
#include "services/EngineContainerDirectory.h"
#include "services/EngineEndpoints.h"
#include "services/HostnameResolver.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"
#include "services/ProcessReader.h"
#include "services/RemoteScanner.h"
#include "services/linux/SystemdUnits.h"
#include "settings/Preferences.h"
#include "settings/SettingsKeys.h"
#if WHARVEL_ENABLE_UPDATER
#include "updates/UpdaterDelegate.h"
#include "updates/widgets/CheckForUpdatesView.h"
#include "updates/widgets/UpdaterController.h"
#include "updates/widgets/UpdatesSettingsTab.h"
#endif
#include "viewmodels/ElevationViewModel.h"
#include "viewmodels/LocalPortsViewModel.h"
#include "viewmodels/ProcessDetailViewModel.h"
#include "viewmodels/RemoteScanViewModel.h"
#include "views/Appearance.h"
#include "views/Icons.h"
#include "views/ProcessIconProvider.h"

#ifndef WHARVEL_HELPER_PATH
#define WHARVEL_HELPER_PATH "/usr/libexec/wharvel/wharvel-helper"
#endif
#ifndef WHARVEL_HELPER_FROM_BINDIR
#define WHARVEL_HELPER_FROM_BINDIR "../libexec/wharvel/wharvel-helper"
#endif
#ifndef WHARVEL_SUPPORT_SITE
#define WHARVEL_SUPPORT_SITE "https://wharvel.app"
#endif
#ifndef WHARVEL_SUPPORT_EMAIL
#define WHARVEL_SUPPORT_EMAIL "support@wharvel.app"
#endif

namespace wharvel {

std::string installedHelperPath()
{
    // The package installs under /usr and `cmake --install` wherever --prefix says, so the
    // helper is found where the build put it beside this program; the polkit action is
    // written with the same path when installing.
    const QString relative = QString::fromUtf8(WHARVEL_HELPER_FROM_BINDIR);
    const QString programDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || programDir.isEmpty())
        return WHARVEL_HELPER_PATH;
    return QDir::cleanPath(programDir + QLatin1Char('/') + relative).toStdString();
}

AppServices systemServices()
{
    auto processManager = std::make_shared<ProcessManager>();
    AppServices services;
    PortScannerOptions scannerOptions;
    scannerOptions.containers =
        std::make_shared<EngineContainerDirectory>(EngineEndpoints::fromEnvironment());
    services.portScanner = std::make_shared<PortScanner>(std::move(scannerOptions));
    services.processManager = processManager;
    services.statsReader = processManager;
    services.processReader = std::make_shared<ProcessReader>();
    services.remoteScanner = std::make_shared<RemoteScanner>();
    services.connectionCloser = std::make_shared<ConnectionCloser>();
    services.containerControl =
        std::make_shared<EngineContainerControl>(EngineEndpoints::fromEnvironment());
    services.unitControl = std::make_shared<SystemdUnits>();
    services.makeHostnameResolver = [] { return std::make_shared<HostnameResolver>(); };
    services.helperCommand = {"/usr/bin/pkexec", installedHelperPath()};
    return services;
}

WharvelApp::WharvelApp(AppServices services, std::shared_ptr<Preferences> preferences,
                       QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    m_context.preferences = std::move(preferences);
    // Before any window exists: faded texts take their colours once, from this palette.
    if (m_context.preferences)
        applyAppearance(appearanceFromText(
            m_context.preferences->value(SettingsKeys::appearance()).toString()));
    m_context.supportSite = QString::fromUtf8(WHARVEL_SUPPORT_SITE);
    m_context.supportEmail = QString::fromUtf8(WHARVEL_SUPPORT_EMAIL);
    std::shared_ptr<PortScanning> portScanner = m_services.portScanner;
    std::shared_ptr<ProcessManaging> processManager = m_services.processManager;
    std::shared_ptr<helper::ElevatedBackend> elevatedBackend;
    if (!m_services.helperCommand.empty()) {
        // The local ports screen runs on the user's own services or, once they authenticate,
        // on root's through the helper; it cannot tell which.
        elevatedBackend = std::make_shared<helper::ElevatedBackend>(portScanner, processManager,
                                                                    m_services.connectionCloser);
        portScanner = elevatedBackend;
        processManager = elevatedBackend;
    }
    // The inspector names sandboxed applications by what the process reader finds in /proc;
    // weakly held, as the icon provider outlives this application object.
    ProcessIconProvider::instance().setSandboxAppIdLookup(
        [reader = std::weak_ptr<ProcessReading>(m_services.processReader)](int pid) {
            const std::shared_ptr<ProcessReading> alive = reader.lock();
            return alive ? alive->sandboxAppId(pid) : std::nullopt;
        });
    m_context.localPorts = new LocalPortsViewModel(
        portScanner, processManager, m_services.processReader, m_context.preferences, this);
    // Closing connections needs CAP_NET_ADMIN: this process's own, or root's through the
    // helper while the window shows all processes. Without either the window says why.
    m_context.localPorts->setConnectionCloser(m_services.connectionCloser);
    // Containers stop through their engine's API and services through systemd, both in the
    // user's own name whatever the window shows: the engine's socket and systemd's polkit
    // rule decide, and the desktop's agent asks. Never a signal instead.
    m_context.localPorts->setContainerControl(m_services.containerControl);
    m_context.localPorts->setUnitControl(m_services.unitControl);
    if (elevatedBackend) {
        m_context.elevation =
            new ElevationViewModel(elevatedBackend, m_services.helperCommand, this);
        connect(m_context.elevation, &ElevationViewModel::sourceChanged, this,
                [this, elevatedBackend] {
                    LocalPortsViewModel* ports = m_context.localPorts;
                    // Closes follow the source; the item's state is read as the menu opens.
                    if (m_context.elevation->isElevated())
                        ports->setConnectionCloser(elevatedBackend);
                    else
                        ports->setConnectionCloser(m_services.connectionCloser);
                    // A scan in flight was taken from the other source: the next one starts
                    // once it ends.
                    if (!ports->isRefreshing()) {
                        ports->refresh();
                        return;
                    }
                    connect(ports, &LocalPortsViewModel::refreshFinished, ports,
                            &LocalPortsViewModel::refresh, Qt::SingleShotConnection);
                });
    }
    m_context.remoteScan =
        new RemoteScanViewModel(m_services.remoteScanner, m_context.preferences, this);
    m_context.makeDetailViewModel = [stats = m_services.statsReader,
                                     make = m_services.makeHostnameResolver](QObject* parent) {
        return new ProcessDetailViewModel(stats, make ? make() : nullptr, parent);
    };
    // The updater comes last and starts at once.
#if WHARVEL_ENABLE_UPDATER
    if (m_services.makeUpdaterController) {
        m_updaterDelegate = new UpdaterDelegate(this);
        m_updaterController = m_services.makeUpdaterController(*m_updaterDelegate, this);
        installUpdaterViews();
    }
#endif
    m_context.showSettings = [this] { showSettings(); };
    m_context.newWindow = [this] { newWindow()->show(); };
    if (m_context.preferences) {
        connect(m_context.preferences.get(), &Preferences::noticeChanged, this,
                &WharvelApp::showPreferencesNotice);
    }
}

WharvelApp::~WharvelApp()
{
    delete m_settings;
    // Windows keep their sizes and columns as they close; those writes reach the file
    // before the application ends, even while a window outlives this object.
    if (m_context.preferences)
        m_context.preferences->sync();
}

Updater* WharvelApp::updater() const
{
#if WHARVEL_ENABLE_UPDATER
    return m_updaterController ? &m_updaterController->updater() : nullptr;
#else
    return nullptr;
#endif
}

#if WHARVEL_ENABLE_UPDATER
void WharvelApp::installUpdaterViews()
{
    Updater& updater = m_updaterController->updater();
    // "Check for Updates…" goes right after "About Wharvel"; each window owns its item.
    m_context.windowCreated = [&updater, previous = m_context.windowCreated](MainWindow& window) {
        if (previous)
            previous(window);
        auto* item = new CheckForUpdatesView(updater, &window);
        QMenu* menu = window.helpMenu();
        const QList<QAction*> actions = menu->actions();
        const qsizetype about = actions.indexOf(window.aboutAction());
        if (about >= 0 && about + 1 < actions.size())
            menu->insertAction(actions[about + 1], item->action());
        else
            menu->addAction(item->action());
    };
    m_context.settingsCreated = [&updater,
                                 previous = m_context.settingsCreated](SettingsDialog& dialog) {
        if (previous)
            previous(dialog);
        dialog.addTab(new UpdatesSettingsTab(updater), symbolIcon(Symbol::updates),
                      UpdatesSettingsTab::tr("Updates"));
    };
}
#endif

MainWindow* WharvelApp::newWindow()
{
    auto* window = new MainWindow(m_context);
    m_newestWindow = window;
    // Through the event loop, so the box comes up after the window it belongs to is shown.
    QMetaObject::invokeMethod(this, &WharvelApp::showPreferencesNotice, Qt::QueuedConnection);
    return window;
}

void WharvelApp::showPreferencesNotice()
{
    if (!m_context.preferences || !m_newestWindow || m_context.preferences->notice().isEmpty())
        return;
    auto* box =
        new QMessageBox(QMessageBox::Warning, tr("Settings"), m_context.preferences->takeNotice(),
                        QMessageBox::Ok, m_newestWindow);
    box->setObjectName(QStringLiteral("settingsNotice"));
    // The notice names files and system error texts: plain text, never markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void WharvelApp::showSettings()
{
    if (!m_settings) {
        m_settings =
            new SettingsDialog(m_context.preferences, m_context.remoteScan, m_context.supportEmail);
        if (m_context.settingsCreated)
            m_context.settingsCreated(*m_settings);
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

} // namespace wharvel
