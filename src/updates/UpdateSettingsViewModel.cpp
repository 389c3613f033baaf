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

void UpdateSettingsViewModel::setAutomaticallyChecksForUpdates(bool value)
{
    m_updater.setAutomaticallyChecksForUpdates(value);
    if (value == m_automaticallyChecksForUpdates)
        return;
    m_automaticallyChecksForUpdates = value;
    Q_EMIT automaticallyChecksForUpdatesChanged(value);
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
