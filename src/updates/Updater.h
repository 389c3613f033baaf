// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "concurrency/Executor.h"
#include "updates/InstallKind.h"
#include "updates/UpdateCheck.h"
#include "updates/UpdateDownloader.h"
#include "updates/UpdateError.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateInstaller.h"
#include "updates/UpdateNetwork.h"
#include "updates/UpdateSchedule.h"
#include "updates/UpdaterUserDriver.h"

namespace wharvel {

class Preferences;
class UpdaterDelegate;

struct UpdaterConfiguration
{
    QString currentVersion;
    QByteArray publicKey; // 32 raw bytes; empty: no download can be verified
    // The application's preferences, the one writer of its settings file, where the updater
    // keeps its five keys; null: a Preferences of its own on Preferences::defaultFilePath().
    std::shared_ptr<Preferences> preferences;
    QString downloadDirectory; // empty: <cache location>/updates
    QString appImagePath;      // set when this process runs from an AppImage
    // How this copy was installed; fromBuild() finds out. An AppImage needs appImagePath as
    // well. Only an AppImage and the Debian package are offered a package to install; any
    // other copy is told of a new version with its release page.
    InstallKind installKind = InstallKind::debianPackage;
    std::chrono::milliseconds checkInterval = std::chrono::hours(24);
    std::chrono::milliseconds firstCheckDelay = std::chrono::seconds(30);
    // Starts a program without a shell; by default QProcess::startDetached.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    // Ends the application after a relaunch was started; by default QCoreApplication::quit.
    std::function<void()> quitApplication;

    // The running build's version, its update key, and how it was installed.
    static UpdaterConfiguration fromBuild();
};

// Checks the update feed on a schedule or when asked, offers newer versions, downloads
// them and has the UpdateInstaller install them: the one that orchestrates the steps, keeps
// the phase and the settings, and talks to the user driver. GUI thread only, and it never
// waits there: the check (UpdateCheck) and the downloads (UpdateDownloader) run on the
// updater's one network thread (UpdateNetwork), the checks before installing on a one-thread
// Executor; UpdateSchedule says when the automatic checks run.
//
// Nothing of a feed is used unless its Ed25519 signature by the build's key is valid, and
// nothing is installed or opened unless its length and SHA-256 match that signed feed. A
// build without a key checks nothing and downloads nothing.
class Updater final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates)
    Q_PROPERTY(bool automaticallyDownloadsUpdates READ automaticallyDownloadsUpdates WRITE
                   setAutomaticallyDownloadsUpdates)

public:
    Updater(UpdaterDelegate& delegate, std::unique_ptr<UpdaterUserDriver> userDriver,
            UpdaterConfiguration configuration, QObject* parent = nullptr);
    ~Updater() override;

    // Enables checks and schedules the automatic ones.
    void start();

    // True while a check the user starts may begin: started, and no check, offer,
    // download or installation under way.
    bool canCheckForUpdates() const;

    // False when the build has no update key: then nothing is ever fetched, no automatic
    // check is scheduled, and unavailableReason() says why for the windows.
    bool isAvailable() const;
    QString unavailableReason() const; // empty when available

    // A check the user asked for: reports "up to date" and errors, and offers a skipped
    // version again. Does nothing while canCheckForUpdates() is false. Without a key, shows
    // unavailableReason() as an error and fetches nothing.
    void checkForUpdates();
    // A check as the daily schedule runs it: quiet unless there is something to offer.
    // Does nothing without a key.
    void checkForUpdatesInBackground();

    // Off until the user agrees, either in the updater's one-time question or in the settings.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool value);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool value);

    // Blocks until every setting written so far is in the file (Preferences::sync()). For
    // tests and shutdown.
    void syncSettings();

    QString skippedVersion() const;
    QDateTime lastUpdateCheckTime() const;
    QString currentVersion() const { return m_config.currentVersion; }
    // What updates this copy can install: an AppImage only with the image's path.
    InstallKind installKind() const;
    QString feedUrlString() const;

    // When the next automatic check is due to run; empty when none is scheduled.
    std::optional<std::chrono::milliseconds> nextCheckDelay() const;

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    enum class Phase
    {
        stopped,
        idle,
        checking,
        offering,
        downloading,
        installing,
    };

    void setPhase(Phase phase);
    void beginCheck(bool userInitiated);
    void onCheckFinished(quint64 session, const CheckResult& feed);
    void offer(bool downloaded);
    void onChoice(UpdateChoice choice);
    void startDownload();
    void onDownloadProgress(quint64 id, qint64 received, qint64 total);
    void onDownloadFinished(quint64 id, const DownloadResult& result);
    void install();
    void onInstalled(const QString& package);
    void fail(const UpdateError& error);
    void endSession();
    void removeDownload();
    UpdateScheduleState scheduleState() const;
    void askPermission();
    // A key of the application's preferences (one of the updater's in SettingsKeys).
    QVariant setting(const QString& key) const;
    void writeSetting(const QString& key, const QVariant& value);
    std::optional<bool> storedAutomaticallyChecks() const;
    QString downloadFolder() const;

    UpdaterDelegate& m_delegate;
    std::unique_ptr<UpdaterUserDriver> m_driver;
    UpdaterConfiguration m_config;
    // Read by the executor's thread too, during installation; never changed after
    // construction.
    const UpdateInstaller m_installer;
    // Holds every setting in memory and writes changes in the background, in order, so the
    // GUI thread never waits for the disk.
    std::shared_ptr<Preferences> m_preferences;
    bool m_launchedBefore = false; // at this start; the question waits for a second launch
    UpdateSchedule m_schedule;
    // The checks before installing. Declared after m_installer, which its jobs use: it is
    // destroyed (its running job finished) first.
    Executor m_executor{1, "wharvel-updater"};
    // The network thread, with the check and the downloader on it; its destruction stops
    // them. They report to the GUI thread through a QPointer to this updater.
    UpdateNetwork m_network;
    UpdateCheck* m_check = nullptr;           // lives on m_network's thread
    UpdateDownloader* m_downloader = nullptr; // lives on m_network's thread
    quint64 m_downloadId = 0;

    Phase m_phase = Phase::stopped;
    bool m_canCheck = false;
    bool m_userInitiated = false;
    bool m_askingPermission = false;
    bool m_downloadCancelled = false;
    bool m_visibleDownload = false; // the user asked for this download and sees its progress
    std::optional<UpdateCandidate> m_update; // what is offered, downloaded or installed
    bool m_linkOnly = false; // m_update has no package this copy can install: a link only
    QString m_downloadedPath;
    quint64 m_session = 0; // guards replies from windows of a finished session
};

} // namespace wharvel
