// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/widgets/StandardUpdaterUserDriver.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <algorithm>

#include "updates/widgets/UpdateOfferDialog.h"

namespace wharvel {
namespace {

// Texts here carry what servers and the feed say (reason phrases, versions, addresses), so
// every label is plain text: markup is shown as written, never rendered, followed or
// loaded. QMessageBox::setTextFormat() reaches only the main text, and its informative text
// would otherwise guess rich text and open links, hence the loop.
QMessageBox* messageBox(QMessageBox::Icon icon, const QString& text, const QString& detail)
{
    auto* box = new QMessageBox(icon, StandardUpdaterUserDriver::tr("Software Update"), text);
    box->setInformativeText(detail);
    box->setTextFormat(Qt::PlainText);
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

} // namespace

StandardUpdaterUserDriver::StandardUpdaterUserDriver() = default;

StandardUpdaterUserDriver::~StandardUpdaterUserDriver()
{
    delete m_progress;
}

void StandardUpdaterUserDriver::present(QWidget* window)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    window->activateWindow();
}

void StandardUpdaterUserDriver::showUpdatePermissionRequest(std::function<void(bool)> reply)
{
    QMessageBox* box = messageBox(QMessageBox::Question, tr("Check for updates automatically?"),
                                  tr("Should Wharvel check for updates once a day? You can always "
                                     "check for updates yourself from the application menu, and "
                                     "change this in Settings."));
    QPushButton* yes = box->addButton(tr("Check Automatically"), QMessageBox::AcceptRole);
    box->addButton(tr("Don't Check"), QMessageBox::RejectRole);
    box->setDefaultButton(yes);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, yes, reply = std::move(reply)] { reply(box->clickedButton() == yes); });
    present(box);
}

void StandardUpdaterUserDriver::showUpdateFound(const UpdateOffer& offer,
                                                std::function<void(UpdateChoice)> reply)
{
    present(new UpdateOfferDialog(offer, std::move(reply)));
}

void StandardUpdaterUserDriver::showUpToDate(const QString& currentVersion)
{
    present(messageBox(
        QMessageBox::Information, tr("You're up to date"),
        tr("Wharvel %1 is currently the newest version available.").arg(currentVersion)));
}

void StandardUpdaterUserDriver::showUpdateError(const QString& message)
{
    present(messageBox(QMessageBox::Warning, tr("Update Error"), message));
}

void StandardUpdaterUserDriver::showDownloadStarted(std::function<void()> cancel)
{
    delete m_progress;
    m_progress = new QProgressDialog(tr("Downloading update\u2026"), tr("Cancel"), 0, 1000);
    m_progress->setWindowTitle(tr("Software Update"));
    m_progress->setMinimumDuration(0);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setValue(0);
    QObject::connect(m_progress, &QProgressDialog::canceled, m_progress,
                     [cancel = std::move(cancel)] { cancel(); });
    m_progress->show();
}

void StandardUpdaterUserDriver::showDownloadProgress(qint64 received, qint64 total)
{
    if (!m_progress || total <= 0)
        return;
    m_progress->setValue(int(std::clamp<qint64>(received * 1000 / total, 0, 1000)));
}

void StandardUpdaterUserDriver::showDownloadFinished()
{
    if (!m_progress)
        return;
    // Closing a progress dialog reports a cancel; this is no cancel.
    m_progress->disconnect();
    m_progress->deleteLater();
    m_progress = nullptr;
}

void StandardUpdaterUserDriver::showInstalledAndRelaunch(const QString& displayVersion,
                                                         std::function<void(bool)> reply)
{
    QMessageBox* box =
        messageBox(QMessageBox::Information, tr("Wharvel %1 is installed").arg(displayVersion),
                   tr("Restart Wharvel to use the new version."));
    QPushButton* restart = box->addButton(tr("Restart Now"), QMessageBox::AcceptRole);
    box->addButton(tr("Later"), QMessageBox::RejectRole);
    box->setDefaultButton(restart);
    QObject::connect(box, &QMessageBox::finished, box, [box, restart, reply = std::move(reply)] {
        reply(box->clickedButton() == restart);
    });
    present(box);
}

void StandardUpdaterUserDriver::showPackageHandedOff(const QString& displayVersion,
                                                     const QString& packagePath)
{
    present(messageBox(QMessageBox::Information,
                       tr("Wharvel %1 is ready to install").arg(displayVersion),
                       tr("The verified update package was opened with your software installer. "
                          "Finish the installation there, then restart Wharvel.\n\nPackage: %1")
                           .arg(packagePath)));
}

} // namespace wharvel
