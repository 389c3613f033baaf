// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateSettingsViewModel.h"

#include "updates/Updater.h"

namespace wharvel {

UpdateSettingsViewModel::UpdateSettingsViewModel(Updater& updater, QObject* parent)
    : QObject(parent), m_updater(updater),
      m_automaticallyChecksForUpdates(updater.automaticallyChecksForUpdates()),
      m_automaticallyDownloadsUpdates(updater.automaticallyDownloadsUpdates())
{}

QString UpdateSettingsViewModel::unavailableReason() const
{
    return m_updater.unavailableReason();
}

QString UpdateSettingsViewModel::installationNote() const
{
    if (m_updater.installKind() != InstallKind::other)
        return {};
    return tr("This copy of Wharvel was not installed from its AppImage or its Debian package, "
              "so it cannot update itself: new versions are announced with a link to their "
              "release page, and nothing is downloaded.");
}

bool UpdateSettingsViewModel::canChangeAutomaticDownloads() const
{
    return canChangeAutomaticChecks() && m_automaticallyChecksForUpdates &&
           m_updater.installKind() != InstallKind::other;
}

void UpdateSettingsViewModel::setAutomaticallyChecksForUpdates(bool value)
{
    m_updater.setAutomaticallyChecksForUpdates(value);
    if (value == m_automaticallyChecksForUpdates)
        return;
    const bool couldChangeDownloads = canChangeAutomaticDownloads();
    m_automaticallyChecksForUpdates = value;
    Q_EMIT automaticallyChecksForUpdatesChanged(value);
    if (canChangeAutomaticDownloads() != couldChangeDownloads)
        Q_EMIT canChangeAutomaticDownloadsChanged(!couldChangeDownloads);
}

void UpdateSettingsViewModel::setAutomaticallyDownloadsUpdates(bool value)
{
    m_updater.setAutomaticallyDownloadsUpdates(value);
    if (value == m_automaticallyDownloadsUpdates)
        return;
    m_automaticallyDownloadsUpdates = value;
    Q_EMIT automaticallyDownloadsUpdatesChanged(value);
}

} // namespace wharvel
