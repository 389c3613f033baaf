// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ProcessQuitFlow.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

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

QString stopServiceText()
{
    return QObject::tr("Stop Service");
}

QString stopContainerText()
{
    return QObject::tr("Stop Container");
}

namespace {

QString containerName(const QuitGuidance& guidance)
{
    if (!guidance.container)
        return {};
    if (!guidance.container->name.empty())
        return QString::fromStdString(guidance.container->name);
    return QString::fromStdString(guidance.container->id.substr(0, 12));
}

QString engineName(const QuitGuidance& guidance)
{
    if (guidance.engine)
        return QString::fromUtf8(displayName(*guidance.engine));
    if (guidance.container)
        return QString::fromUtf8(displayName(guidance.container->engine));
    return QObject::tr("the container engine");
}

} // namespace

QString forwarderTitle(const QuitGuidance& guidance)
{
    if (guidance.container)
        return QObject::tr("This port belongs to the container %1").arg(containerName(guidance));
    return QObject::tr("This port belongs to a container");
}

QString guidanceMessage(const QString& processName, const QuitGuidance& guidance,
                        const std::optional<QString>& restartSetting)
{
    switch (guidance.route) {
    case QuitRoute::quitProcess:
        break;
    case QuitRoute::serviceProcess: {
        const QString unit = QString::fromStdString(guidance.unit.value_or(std::string()));
        const bool user = guidance.unitScope == UnitScope::user;
        QString text;
        if (restartSetting)
            text = user ? QObject::tr("systemd manages %1 as part of your user service %2 and "
                                      "may start it again (Restart=%3).")
                              .arg(processName, unit, *restartSetting)
                        : QObject::tr("systemd manages %1 as part of the service %2 and may "
                                      "start it again (Restart=%3).")
                              .arg(processName, unit, *restartSetting);
        else
            text = user ? QObject::tr("systemd manages %1 as part of your user service %2 and "
                                      "may start it again.")
                              .arg(processName, unit)
                        : QObject::tr("systemd manages %1 as part of the service %2 and may "
                                      "start it again.")
                              .arg(processName, unit);
        return text + QLatin1Char(' ') + QObject::tr("Stop the service to keep it stopped.");
    }
    case QuitRoute::containerProcess:
        return QObject::tr("%1 runs in the %2 container %3. Quitting it may stop the container, "
                           "or %2 may start it again.")
            .arg(processName, engineName(guidance), containerName(guidance));
    case QuitRoute::portForwarder: {
        QString text =
            guidance.container
                ? QObject::tr("%1 holds this port for the %2 container %3; quitting %1 would "
                              "break the port and leave the container running.")
                      .arg(processName, engineName(guidance), containerName(guidance))
                : QObject::tr("%1 holds this port for a %2 container; quitting %1 would break "
                              "the port and leave the container running.")
                      .arg(processName, engineName(guidance));
        if (guidance.forwardsTo)
            text += QLatin1Char(' ') + QObject::tr("Its traffic goes to %1.")
                                           .arg(QString::fromStdString(*guidance.forwardsTo));
        return text + QLatin1Char(' ') + QObject::tr("Stop the container instead.");
    }
    case QuitRoute::containerEngine:
        return QObject::tr("%1 is the %2 engine: quitting it stops every %2 container on this "
                           "machine.")
            .arg(processName, engineName(guidance));
    }
    return {};
}

bool confirmed(const QMessageBox* dialog)
{
    QAbstractButton* clicked = dialog->clickedButton();
    return clicked && dialog->buttonRole(clicked) == QMessageBox::DestructiveRole;
}

} // namespace KillDialogs

namespace {

const QString quitButtonName = QStringLiteral("quitButton");
const QString stopServiceButtonName = QStringLiteral("stopServiceButton");
const QString stopContainerButtonName = QStringLiteral("stopContainerButton");

QMessageBox* makeDialog(QWidget* parent, const std::optional<QString>& destructiveText)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* cancel = box->addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    if (destructiveText)
        box->addButton(*destructiveText, QMessageBox::DestructiveRole);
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
        // The quit dialog's buttons depend on its subject, and are set below.
        box = makeDialog(m_host, step == Step::quit ? std::nullopt
                                                    : std::optional(QObject::tr("Force Quit")));
        box->setObjectName(step == Step::quit ? QStringLiteral("quitDialog")
                                              : QStringLiteral("forceQuitDialog"));
        connect(box, &QMessageBox::finished, this,
                [this, step, answeredBox = box.data()] { answered(step, answeredBox); });
    }
    // An open dialog always names the process its button acts on; by pid too when the
    // name alone would not tell which.
    const bool withPid = m_actions.nameShared && m_actions.nameShared(subject.pid);
    if (step == Step::quit) {
        const QuitGuidance& guidance = subject.guidance;
        const QString ports = KillDialogs::quitMessage(static_cast<int>(subject.ports.size()),
                                                       KillDialogs::portList(subject.ports));
        const QString why =
            KillDialogs::guidanceMessage(subject.name, guidance, subject.restartSetting);
        // A forwarder is not quit, so no port would close: the dialog is about the container.
        const bool forwarder = guidance.route == QuitRoute::portForwarder;
        setTexts(box,
                 forwarder ? KillDialogs::forwarderTitle(guidance)
                 : withPid ? KillDialogs::quitTitle(subject.name, subject.pid)
                           : KillDialogs::quitTitle(subject.name),
                 forwarder       ? why
                 : why.isEmpty() ? ports
                                 : why + QStringLiteral("\n\n") + ports);
        setQuitButtons(box, subject);
    } else
        setTexts(box,
                 withPid ? KillDialogs::forceQuitTitle(subject.name, subject.pid)
                         : KillDialogs::forceQuitTitle(subject.name),
                 KillDialogs::forceQuitMessage());
    if (opening)
        box->open();
}

void ProcessQuitFlow::setQuitButtons(QMessageBox* box, const QuitSubject& subject)
{
    const QuitGuidance& guidance = subject.guidance;
    struct Wanted
    {
        QString name;
        QString text;
        QString description;
        QMessageBox::ButtonRole role;
    };
    std::vector<Wanted> wanted;
    if (guidance.route != QuitRoute::portForwarder)
        wanted.push_back({quitButtonName, QObject::tr("Quit"),
                          QObject::tr("Sends %1 the request to quit").arg(subject.name),
                          QMessageBox::DestructiveRole});
    if (guidance.route == QuitRoute::serviceProcess && guidance.unit && subject.canStopService)
        wanted.push_back(
            {stopServiceButtonName, KillDialogs::stopServiceText(),
             QObject::tr("Asks systemd to stop %1").arg(QString::fromStdString(*guidance.unit)),
             QMessageBox::AcceptRole});
    if ((guidance.route == QuitRoute::containerProcess ||
         guidance.route == QuitRoute::portForwarder) &&
        guidance.container && subject.canStopContainer)
        wanted.push_back({stopContainerButtonName, KillDialogs::stopContainerText(),
                          QObject::tr("Asks %1 to stop the container %2")
                              .arg(QString::fromUtf8(displayName(guidance.container->engine)),
                                   QString::fromStdString(guidance.container->name.empty()
                                                              ? guidance.container->id.substr(0, 12)
                                                              : guidance.container->name)),
                          QMessageBox::AcceptRole});
    // The subject may change while the dialog is open: its buttons follow, and stay the same
    // buttons while the same ones are wanted (focus and hover are not lost).
    QList<QAbstractButton*> present;
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) != QMessageBox::RejectRole)
            present.append(button);
    }
    const bool same = std::equal(
        present.begin(), present.end(), wanted.begin(), wanted.end(),
        [](const QAbstractButton* b, const Wanted& w) { return b->objectName() == w.name; });
    if (!same) {
        for (QAbstractButton* button : present) {
            box->removeButton(button);
            delete button;
        }
        present.clear();
        for (const Wanted& w : wanted) {
            QPushButton* button = box->addButton(w.text, w.role);
            button->setObjectName(w.name);
            present.append(button);
        }
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        QAbstractButton* button = present[static_cast<qsizetype>(i)];
        button->setAccessibleName(wanted[i].text);
        button->setAccessibleDescription(wanted[i].description);
    }
}

void ProcessQuitFlow::answered(Step step, QMessageBox* box)
{
    // The dialog deletes itself later; a new request may open the next one at once.
    dialog(step).clear();
    if (!pending(step))
        return; // taken back by the host: nothing was answered
    const bool confirmed = KillDialogs::confirmed(box);
    const QString clicked = box->clickedButton() ? box->clickedButton()->objectName() : QString();
    pending(step).reset();
    if (step == Step::quit && clicked == stopServiceButtonName && m_actions.stopService) {
        m_actions.stopService();
        return;
    }
    if (step == Step::quit && clicked == stopContainerButtonName && m_actions.stopContainer) {
        m_actions.stopContainer();
        return;
    }
    const auto& answer = step == Step::quit ? m_actions.answerQuit : m_actions.answerForceQuit;
    if (answer)
        answer(confirmed);
}

} // namespace wharvel
