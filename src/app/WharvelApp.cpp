#include "app/WharvelApp.h"

#include "app/MainWindow.h"
#include "app/SettingsDialog.h"
#include "viewmodels/LocalPortsViewModel.h"
#include "viewmodels/Preferences.h"
#include "viewmodels/ProcessDetailViewModel.h"
#include "viewmodels/RemoteScanViewModel.h"

#ifndef WHARVEL_SUPPORT_SITE
#define WHARVEL_SUPPORT_SITE "https://wharvel.app"
#endif
#ifndef WHARVEL_SUPPORT_EMAIL
#define WHARVEL_SUPPORT_EMAIL "support@wharvel.app"
#endif

namespace wharvel {

WharvelApp::WharvelApp(AppServices services, std::shared_ptr<Preferences> preferences,
                       QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    m_context.preferences = std::move(preferences);
    m_context.supportSite = QString::fromUtf8(WHARVEL_SUPPORT_SITE);
    m_context.supportEmail = QString::fromUtf8(WHARVEL_SUPPORT_EMAIL);
    m_context.localPorts = new LocalPortsViewModel(
        m_services.portScanner, m_services.processManager, m_context.preferences, this);
    m_context.remoteScan =
        new RemoteScanViewModel(m_services.remoteScanner, m_context.preferences, this);
    m_context.makeDetailViewModel = [stats = m_services.statsReader,
                                     make = m_services.makeHostnameResolver](QObject* parent) {
        return new ProcessDetailViewModel(stats, make ? make() : nullptr, parent);
    };
    m_context.showSettings = [this] { showSettings(); };
    m_context.newWindow = [this] { newWindow()->show(); };
}

WharvelApp::~WharvelApp()
{
    delete m_settings;
}

MainWindow* WharvelApp::newWindow()
{
    return new MainWindow(m_context);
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
