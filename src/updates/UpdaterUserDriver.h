// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace wharvel {

// What the updater offers the user.
struct UpdateOffer
{
    QString version;        // machine version
    QString displayVersion; // as shown
    QString currentVersion; // the running version
    QString title;
    QString releaseNotes;    // plain text
    bool downloaded = false; // already downloaded and verified in the background
    // False when this copy cannot install the release (not an AppImage nor the Debian
    // package, or the feed has no package of its kind): the offer points to releasePage
    // instead, and "install" is not a choice.
    bool installable = true;
    QUrl releasePage;
};

enum class UpdateChoice
{
    install,
    skip,
    remindLater,
};

// The updater's windows. The updater calls these on the GUI thread and goes on when the
// reply callbacks are called; a driver may call them at any later time, once each.
class UpdaterUserDriver
{
public:
    virtual ~UpdaterUserDriver() = default;

    // Asked once, before the first automatic check: may the updater check by itself?
    virtual void
    showUpdatePermissionRequest(std::function<void(bool checkAutomatically)> reply) = 0;

    virtual void showUpdateFound(const UpdateOffer& offer,
                                 std::function<void(UpdateChoice)> reply) = 0;
    // Only after a check the user started.
    virtual void showUpToDate(const QString& currentVersion) = 0;
    virtual void showUpdateError(const QString& message) = 0;

    // A download the user asked for; cancel may be called until showDownloadFinished().
    virtual void showDownloadStarted(std::function<void()> cancel) = 0;
    virtual void showDownloadProgress(qint64 received, qint64 total) = 0;
    virtual void showDownloadFinished() = 0;

    // The running AppImage was replaced; reply(true) restarts the application.
    virtual void showInstalledAndRelaunch(const QString& displayVersion,
                                          std::function<void(bool restartNow)> reply) = 0;
    // The verified package was handed to the desktop's software installer.
    virtual void showPackageHandedOff(const QString& displayVersion,
                                      const QString& packagePath) = 0;
};

} // namespace wharvel
