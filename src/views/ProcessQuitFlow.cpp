// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ProcessQuitFlow.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace wharvel {

namespace KillDialogs {

QString quitTitle(const QString& processName)
{
    return QObject::tr("Quit %1?").arg(processName);
}

QString quitTitle(const QString& processName, pid_t pid)
{
    return QObject::tr("Quit %1 (PID %2)?").arg(processName).arg(pid);
}

QString quitMessage(int portCount, const QString& portList)
{
    return portCount == 1
               ? QObject::tr("This will close all connections on port %1.").arg(portList)
               : QObject::tr("This will close all connections on ports %1.").arg(portList);
}

QString forceQuitTitle(const QString& processName)
{
    return QObject::tr("%1 didn't respond").arg(processName);
}

QString forceQuitTitle(const QString& processName, pid_t pid)
{
    return QObject::tr("%1 (PID %2) didn't respond").arg(processName).arg(pid);
}

QString forceQuitMessage()
{
    return QObject::tr("Would you like to force quit this process?");
}

QString portList(const std::vector<std::uint16_t>& ports)
{
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(ports.size()));
    for (std::uint16_t p : ports)
        parts << QString::number(p);
    return parts.join(QStringLiteral(", "));
}

QString quitCommandText()
{
    return QObject::tr("Quit Process");
}

bool confirmed(const QMessageBox* dialog)
{
    QAbstractButton* clicked = dialog->clickedButton();
    return clicked && dialog->buttonRole(clicked) == QMessageBox::DestructiveRole;
}

} // namespace KillDialogs

namespace {

QMessageBox* makeDialog(QWidget* parent, const QString& destructiveText)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* cancel = box->addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    box->addButton(destructiveText, QMessageBox::DestructiveRole);
    // A stray Return must not quit anything.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

void setTexts(QMessageBox* box, const QString& title, const QString& message)
{
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    // The text format covers the main text only; the informative label Qt makes on demand
    // guesses rich text and opens links.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setOpenExternalLinks(false);
    }
}

} // namespace

ProcessQuitFlow::ProcessQuitFlow(QWidget* host, QuitActions actions)
    : QObject(host), m_host(host), m_actions(std::move(actions))
{}

std::optional<QuitSubject>& ProcessQuitFlow::pending(Step step)
{
    return step == Step::quit ? m_pendingQuit : m_pendingForceQuit;
}

QPointer<QMessageBox>& ProcessQuitFlow::dialog(Step step)
{
    return step == Step::quit ? m_quitDialog : m_forceQuitDialog;
}

void ProcessQuitFlow::setPendingQuit(std::optional<QuitSubject> subject)
{
    setPending(Step::quit, std::move(subject));
}

void ProcessQuitFlow::setPendingForceQuit(std::optional<QuitSubject> subject)
{
    setPending(Step::forceQuit, std::move(subject));
}

void ProcessQuitFlow::setPending(Step step, std::optional<QuitSubject> subject)
{
    if (pending(step) == subject)
        return;
    pending(step) = std::move(subject);
    if (pending(step))
        present(step);
    else if (dialog(step))
        dialog(step)->close(); // answered() sees no subject and says nothing
}

void ProcessQuitFlow::present(Step step)
{
    if (!m_host)
        return;
    const QuitSubject& subject = *pending(step);
    QPointer<QMessageBox>& box = dialog(step);
    const bool opening = !box;
    if (opening) {
        box = makeDialog(m_host,
                         step == Step::quit ? QObject::tr("Quit") : QObject::tr("Force Quit"));
        box->setObjectName(step == Step::quit ? QStringLiteral("quitDialog")
                                              : QStringLiteral("forceQuitDialog"));
        connect(box, &QMessageBox::finished, this,
                [this, step, answeredBox = box.data()] { answered(step, answeredBox); });
    }
    // An open dialog always names the process its button acts on; by pid too when the
    // name alone would not tell which.
    const bool withPid = m_actions.nameShared && m_actions.nameShared(subject.pid);
    if (step == Step::quit)
        setTexts(box,
                 withPid ? KillDialogs::quitTitle(subject.name, subject.pid)
                         : KillDialogs::quitTitle(subject.name),
                 KillDialogs::quitMessage(static_cast<int>(subject.ports.size()),
                                          KillDialogs::portList(subject.ports)));
    else
        setTexts(box,
                 withPid ? KillDialogs::forceQuitTitle(subject.name, subject.pid)
                         : KillDialogs::forceQuitTitle(subject.name),
                 KillDialogs::forceQuitMessage());
    if (opening)
        box->open();
}

void ProcessQuitFlow::answered(Step step, QMessageBox* box)
{
    // The dialog deletes itself later; a new request may open the next one at once.
    dialog(step).clear();
    if (!pending(step))
        return; // taken back by the host: nothing was answered
    const bool confirmed = KillDialogs::confirmed(box);
    pending(step).reset();
    const auto& answer = step == Step::quit ? m_actions.answerQuit : m_actions.answerForceQuit;
    if (answer)
        answer(confirmed);
}

} // namespace wharvel
