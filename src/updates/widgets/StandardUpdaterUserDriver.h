// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QPointer>

#include "updates/UpdaterUserDriver.h"

class QProgressDialog;
class QWidget;

namespace wharvel {

// The updater's standard windows: non-modal dialogs that never block the event loop.
class StandardUpdaterUserDriver final : public UpdaterUserDriver
{
    Q_DECLARE_TR_FUNCTIONS(StandardUpdaterUserDriver)

public:
    StandardUpdaterUserDriver();
    ~StandardUpdaterUserDriver() override;

    void showUpdatePermissionRequest(std::function<void(bool)> reply) override;
    void showUpdateFound(const UpdateOffer& offer,
                         std::function<void(UpdateChoice)> reply) override;
    void showUpToDate(const QString& currentVersion) override;
    void showUpdateError(const QString& message) override;
    void showDownloadStarted(std::function<void()> cancel) override;
    void showDownloadProgress(qint64 received, qint64 total) override;
    void showDownloadFinished() override;
    void showInstalledAndRelaunch(const QString& displayVersion,
                                  std::function<void(bool restartNow)> reply) override;
    void showPackageHandedOff(const QString& displayVersion, const QString& packagePath) override;

private:
    void present(QWidget* window);

    QPointer<QProgressDialog> m_progress;
};

} // namespace wharvel
