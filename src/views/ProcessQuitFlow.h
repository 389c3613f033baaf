// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

#include "models/QuitGuidance.h"

namespace wharvel {

// A list's quit command: asks the screen to quit the process holding the row with this id.
// The screen's view model decides whether it may, and its one quit flow shows the dialogs.
using QuitRequest = std::function<void(const QString& rowID)>;

// Whether another listed process has the same name as the one the pid names.
using NameSharedQuery = std::function<bool(pid_t)>;

// What the quit flow tells its host; the host passes the view model's operations.
struct QuitActions
{
    // The user answered the quit dialog (true: with "Quit") or the force-quit dialog.
    std::function<void(bool confirmed)> answerQuit;
    std::function<void(bool confirmed)> answerForceQuit;
    // The quit dialog's other answers: "Stop Service" and "Stop Container".
    std::function<void()> stopService;
    std::function<void()> stopContainer;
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
// The quit dialog's buttons beside "Quit" and "Cancel".
QString stopServiceText();
QString stopContainerText();

// What the quit dialog says before the ports when quitting is not all there is to it: the
// service that may start the process again, the container it runs in, the container a
// forwarder publishes the port for, or the containers an engine runs. Empty for an ordinary
// process. `restartSetting` is the service's Restart=, when known.
QString guidanceMessage(const QString& processName, const QuitGuidance& guidance,
                        const std::optional<QString>& restartSetting);
// The title of the dialog for a forwarder's port, which offers no quit.
QString forwarderTitle(const QuitGuidance& guidance);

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
    // What quitting the process really does, and what else may be offered (the quit
    // dialog only): a forwarder is never offered "Quit", a service's process "Stop
    // Service" beside it, a container's process "Stop Container".
    QuitGuidance guidance{};
    std::optional<QString> restartSetting{}; // the service's Restart=, once read
    bool canStopService = false;
    bool canStopContainer = false;

    bool operator==(const QuitSubject&) const = default;
};

// The dialogs of the quit flow: confirm a quit (or, where quitting is not what the user
// wants, offer to stop the service or container instead), and offer a force quit when the
// process ignores the polite request. It renders the view model's pending quit and force quit (the
// screen's one flow, whichever command asked: the Delete key, the table's or the grouped
// view's context menu) and passes the user's answer back; which process an answer reaches,
// and whether a force quit follows, is the view model's to decide. Each dialog is shown
// while its subject is present, as a window-modal message box with "Cancel" (also Escape)
// and a destructive button; its texts are the subject's, so they stay while the list changes
// under the open dialog.
class ProcessQuitFlow final : public QObject
{
    Q_OBJECT

public:
    ProcessQuitFlow(QWidget* host, QuitActions actions);

    const std::optional<QuitSubject>& pendingQuit() const { return m_pendingQuit; }
    const std::optional<QuitSubject>& pendingForceQuit() const { return m_pendingForceQuit; }

    // A subject opens the dialog, or, while it is open, makes it ask about this subject
    // instead; none closes it as "Cancel" would, without an answer.
    void setPendingQuit(std::optional<QuitSubject> subject);
    void setPendingForceQuit(std::optional<QuitSubject> subject);

    QMessageBox* quitDialog() const { return m_quitDialog; }
    QMessageBox* forceQuitDialog() const { return m_forceQuitDialog; }

private:
    enum class Step
    {
        quit,
        forceQuit
    };

    std::optional<QuitSubject>& pending(Step step);
    QPointer<QMessageBox>& dialog(Step step);
    void setPending(Step step, std::optional<QuitSubject> subject);
    void present(Step step);
    void answered(Step step, QMessageBox* box);
    // The quit dialog's buttons for its subject, besides "Cancel".
    void setQuitButtons(QMessageBox* box, const QuitSubject& subject);

    QPointer<QWidget> m_host;
    QuitActions m_actions;
    std::optional<QuitSubject> m_pendingQuit;
    std::optional<QuitSubject> m_pendingForceQuit;
    QPointer<QMessageBox> m_quitDialog;
    QPointer<QMessageBox> m_forceQuitDialog;
};

} // namespace wharvel
