#pragma once

#include <QFuture>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include <sys/types.h>

#include "services/ProcessManaging.h"

namespace wharvel {

// An asynchronous quit or force quit of a pid; the future finishes on the GUI thread's
// terms (callers attach continuations with a context object).
using KillAction = std::function<QFuture<ProcessKillResult>(pid_t)>;

// The dialogs of the quit flow, shared by the table, the grouped view and the screen so
// their texts and buttons agree.
namespace KillDialogs {

QString quitTitle(const QString& processName);
// Singular "port" for exactly one port, plural otherwise (also for none).
QString quitMessage(int portCount, const QString& portList);
QString forceQuitTitle(const QString& processName);
QString forceQuitMessage();
// "80, 443": decimal, in order, duplicates kept.
QString portList(const std::vector<std::uint16_t>& ports);
// The label of the context-menu command that starts the flow.
QString quitCommandText();

// Window-modal dialogs with "Cancel" (also Escape) and a destructive button ("Quit" or
// "Force Quit"); they delete themselves when closed. Call open() to show one.
QMessageBox* makeQuitDialog(QWidget* parent, const QString& processName, int portCount,
                            const QString& portList);
QMessageBox* makeForceQuitDialog(QWidget* parent, const QString& processName);
// True when the dialog was closed with its destructive button.
bool confirmed(QMessageBox* dialog);

} // namespace KillDialogs

// The quit flow attached to a row: quit confirmation, then a force-quit offer when the
// process ignores the polite request. Texts are fixed when it is made.
class ProcessKillConfirmation final : public QObject
{
    Q_OBJECT

public:
    ProcessKillConfirmation(QWidget* host, pid_t pid, QString processName,
                            std::vector<std::uint16_t> ports, KillAction onQuit,
                            KillAction onForceQuit);

    const QString& portListText() const { return m_portList; }
    int portCount() const { return m_portCount; }

    // Opens the confirmation dialog.
    void start();

    QMessageBox* confirmationDialog() const { return m_confirmation; }
    QMessageBox* forceQuitDialog() const { return m_forceQuit; }

private:
    void showForceQuit();

    QPointer<QWidget> m_host;
    pid_t m_pid;
    QString m_processName;
    QString m_portList;
    int m_portCount;
    KillAction m_onQuit;
    KillAction m_onForceQuit;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QMessageBox> m_forceQuit;
};

} // namespace wharvel
