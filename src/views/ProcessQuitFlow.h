// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFuture>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

#include "models/ProcessStartTime.h"
#include "services/ProcessManaging.h"

namespace wharvel {

// What a confirmed quit is sent to: the pid, and the start time of the process it named when
// the dialog opened (none when it named no process the list shows any more).
struct QuitTarget
{
    pid_t pid = 0;
    std::optional<ProcessStartTime> startTime;
};

// An asynchronous quit or force quit; the future finishes on the GUI thread's terms (callers
// attach continuations with a context object).
using KillAction = std::function<QFuture<ProcessKillResult>(const QuitTarget&)>;
// Reads the start time of the process a pid names, off the GUI thread.
using IdentifyAction = std::function<QFuture<std::optional<ProcessStartTime>>(pid_t)>;

// Whether another listed process has the same name as the one the pid names.
using NameSharedQuery = std::function<bool(pid_t)>;

// What the quit flow acts through; every host passes the view model's operations.
struct QuitActions
{
    KillAction quit;
    KillAction forceQuit;
    IdentifyAction identify;
    // When it answers yes, the dialogs name the process by its pid too, so the user can
    // tell which of three "nginx" is meant.
    NameSharedQuery nameShared;
};

// The texts and dialogs of the quit flow, so every quit command shows the same ones.
namespace KillDialogs {

QString quitTitle(const QString& processName);
// With the pid, for a name that more than one listed process has.
QString quitTitle(const QString& processName, pid_t pid);
// Singular "port" for exactly one port, plural otherwise (also for none).
QString quitMessage(int portCount, const QString& portList);
QString forceQuitTitle(const QString& processName);
QString forceQuitTitle(const QString& processName, pid_t pid);
QString forceQuitMessage();
// "80, 443": decimal, in order, duplicates kept.
QString portList(const std::vector<std::uint16_t>& ports);
// The label of the context-menu command that starts the flow.
QString quitCommandText();

// True when the dialog was closed with its destructive button.
bool confirmed(const QMessageBox* dialog);

} // namespace KillDialogs

// The process a quit dialog asks about, with the texts it shows. Entry points fill it in
// when the user asks, so a dialog keeps its texts while the port list changes under it.
struct QuitSubject
{
    pid_t pid = 0;
    QString name;                     // as shown in the titles
    std::vector<std::uint16_t> ports; // as listed in the message, in this order

    bool operator==(const QuitSubject&) const = default;
};

// Confirm, quit, and offer a force quit when the process ignores the polite request: the
// one flow behind the Delete key, the table's context menu and the grouped view's context
// menu. Each dialog is shown while its pending subject is present, as a window-modal
// message box with "Cancel" (also Escape) and a destructive button. Answering a dialog
// clears its subject; "Quit" then runs the quit action and, when the answer is
// requiresForceQuit, makes the same subject pending for the force-quit dialog. Every other
// result is the caller's to report. Running actions are never cancelled; only the
// follow-up dialog needs this object, which lives as long as its host.
//
// A dialog that opens for a pid reads which process that pid names (its start time) at once,
// and the quit it confirms is sent to that process only, however long the user takes. The
// force-quit dialog that follows a quit keeps the quit's process.
class ProcessQuitFlow final : public QObject
{
    Q_OBJECT

public:
    ProcessQuitFlow(QWidget* host, QuitActions actions);

    const std::optional<QuitSubject>& pendingQuit() const { return m_pendingQuit; }
    const std::optional<QuitSubject>& pendingForceQuit() const { return m_pendingForceQuit; }

    // A subject opens the dialog, or, while it is open, makes it ask about this subject
    // instead; none closes it as "Cancel" would.
    void setPendingQuit(std::optional<QuitSubject> subject);
    void setPendingForceQuit(std::optional<QuitSubject> subject);

    QMessageBox* quitDialog() const { return m_quitDialog; }
    QMessageBox* forceQuitDialog() const { return m_forceQuitDialog; }

Q_SIGNALS:
    void pendingQuitChanged();
    void pendingForceQuitChanged();

private:
    enum class Step
    {
        quit,
        forceQuit
    };

    // The process a dialog's pid named when the dialog opened.
    struct Identity
    {
        pid_t pid = 0;
        QFuture<std::optional<ProcessStartTime>> startTime;
    };

    std::optional<QuitSubject>& pending(Step step);
    std::optional<Identity>& identity(Step step);
    QPointer<QMessageBox>& dialog(Step step);
    void setPending(Step step, std::optional<QuitSubject> subject);
    void present(Step step);
    void answered(Step step, QMessageBox* box);
    void send(Step step, const QuitSubject& subject, std::optional<ProcessStartTime> startTime);

    QPointer<QWidget> m_host;
    QuitActions m_actions;
    std::optional<QuitSubject> m_pendingQuit;
    std::optional<QuitSubject> m_pendingForceQuit;
    std::optional<Identity> m_quitIdentity;
    std::optional<Identity> m_forceQuitIdentity;
    QPointer<QMessageBox> m_quitDialog;
    QPointer<QMessageBox> m_forceQuitDialog;
};

} // namespace wharvel
