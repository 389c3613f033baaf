#include "views/ProcessKillConfirmation.h"

#include <QPushButton>

#include "views/Icons.h"

namespace wharvel {

namespace KillDialogs {

QString quitTitle(const QString& processName)
{
    return QObject::tr("Quit %1?").arg(processName);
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

namespace {

QMessageBox* makeDialog(QWidget* parent, const QString& title, const QString& message,
                        const QString& destructiveText)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* cancel = box->addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
    QPushButton* destructive = box->addButton(destructiveText, QMessageBox::DestructiveRole);
    destructive->setObjectName(QStringLiteral("destructiveButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

} // namespace

QMessageBox* makeQuitDialog(QWidget* parent, const QString& processName, int portCount,
                            const QString& portList)
{
    QMessageBox* box = makeDialog(parent, quitTitle(processName), quitMessage(portCount, portList),
                                  QObject::tr("Quit"));
    box->setObjectName(QStringLiteral("quitDialog"));
    return box;
}

QMessageBox* makeForceQuitDialog(QWidget* parent, const QString& processName)
{
    QMessageBox* box = makeDialog(parent, forceQuitTitle(processName), forceQuitMessage(),
                                  QObject::tr("Force Quit"));
    box->setObjectName(QStringLiteral("forceQuitDialog"));
    return box;
}

bool confirmed(QMessageBox* dialog)
{
    return dialog->clickedButton() &&
           dialog->clickedButton()->objectName() == QLatin1String("destructiveButton");
}

} // namespace KillDialogs

ProcessKillConfirmation::ProcessKillConfirmation(QWidget* host, pid_t pid, QString processName,
                                                 std::vector<std::uint16_t> ports,
                                                 KillAction onQuit, KillAction onForceQuit)
    : QObject(host), m_host(host), m_pid(pid), m_processName(std::move(processName)),
      m_portList(KillDialogs::portList(ports)), m_portCount(static_cast<int>(ports.size())),
      m_onQuit(std::move(onQuit)), m_onForceQuit(std::move(onForceQuit))
{}

void ProcessKillConfirmation::start()
{
    if (m_confirmation || !m_host)
        return;
    m_confirmation = KillDialogs::makeQuitDialog(m_host, m_processName, m_portCount, m_portList);
    connect(m_confirmation, &QMessageBox::finished, this, [this, dialog = m_confirmation] {
        m_confirmation.clear();
        if (!dialog || !KillDialogs::confirmed(dialog)) {
            deleteLater();
            return;
        }
        // The quit runs to its end even if the row goes away; only the follow-up dialog
        // needs this object.
        m_onQuit(m_pid).then(this, [this](ProcessKillResult result) {
            if (result == ProcessKillResult::requiresForceQuit)
                showForceQuit();
            else
                deleteLater();
        });
    });
    m_confirmation->open();
}

void ProcessKillConfirmation::showForceQuit()
{
    if (m_forceQuit || !m_host)
        return;
    m_forceQuit = KillDialogs::makeForceQuitDialog(m_host, m_processName);
    connect(m_forceQuit, &QMessageBox::finished, this, [this, dialog = m_forceQuit] {
        m_forceQuit.clear();
        if (dialog && KillDialogs::confirmed(dialog))
            m_onForceQuit(m_pid);
        deleteLater();
    });
    m_forceQuit->open();
}

} // namespace wharvel
