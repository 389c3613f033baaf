// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

namespace wharvel {

class Updater;

// The two update preferences of the settings window. GUI thread only.
// Every assignment writes through to the updater, even one that does not change the value;
// only a change notifies. The view model reads the updater once, when it is made.
class UpdateSettingsViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    Q_PROPERTY(bool automaticallyDownloadsUpdates READ automaticallyDownloadsUpdates WRITE
                   setAutomaticallyDownloadsUpdates NOTIFY automaticallyDownloadsUpdatesChanged)
    Q_PROPERTY(bool canChangeAutomaticDownloads READ canChangeAutomaticDownloads NOTIFY
                   canChangeAutomaticDownloadsChanged)

public:
    explicit UpdateSettingsViewModel(Updater& updater, QObject* parent = nullptr);
    UpdateSettingsViewModel(const UpdateSettingsViewModel&) = delete;
    UpdateSettingsViewModel& operator=(const UpdateSettingsViewModel&) = delete;

    Updater& updater() const { return m_updater; }

    // Why the switches do nothing in this build (it has no update key); empty when they work.
    QString unavailableReason() const;
    // What updates look like for this copy when it cannot install them (not installed from
    // the AppImage or the Debian package); empty when it can.
    QString installationNote() const;
    bool canChangeAutomaticChecks() const { return unavailableReason().isEmpty(); }
    // Downloads happen only after automatic checks, and only for a copy that can install
    // what it downloads.
    bool canChangeAutomaticDownloads() const;

    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    void setAutomaticallyChecksForUpdates(bool value);
    bool automaticallyDownloadsUpdates() const { return m_automaticallyDownloadsUpdates; }
    void setAutomaticallyDownloadsUpdates(bool value);

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged(bool value);
    void automaticallyDownloadsUpdatesChanged(bool value);
    void canChangeAutomaticDownloadsChanged(bool value);

private:
    Updater& m_updater;
    bool m_automaticallyChecksForUpdates;
    bool m_automaticallyDownloadsUpdates;
};

} // namespace wharvel
