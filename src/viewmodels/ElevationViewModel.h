// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace wharvel {

namespace helper {
class ElevatedBackend;
struct HelperError;
} // namespace helper

// Whether the window shows every user's processes (through the privileged helper) or only
// what this user may see, and the way between the two: authentication, then the helper; any
// failure on the way or later is a message and the user's own view again. Lives on the GUI
// thread; starting the helper (which waits for the user to authenticate) runs on a worker.
class ElevationViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isElevated READ isElevated NOTIFY isElevatedChanged)
    Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY isAuthenticatingChanged)
    Q_PROPERTY(std::optional<QString> failureMessage READ failureMessage WRITE setFailureMessage
                   NOTIFY failureMessageChanged)

public:
    // `helperCommand` starts the helper: the launcher's absolute path and its arguments
    // (pkexec and the installed helper). Empty: showing all processes is not offered.
    ElevationViewModel(std::shared_ptr<helper::ElevatedBackend> backend,
                       std::vector<std::string> helperCommand, QObject* parent = nullptr);
    ~ElevationViewModel() override;
    ElevationViewModel(const ElevationViewModel&) = delete;
    ElevationViewModel& operator=(const ElevationViewModel&) = delete;

    bool isAvailable() const { return !m_helperCommand.empty(); }
    bool isElevated() const { return m_isElevated; }
    bool isAuthenticating() const { return m_isAuthenticating; }
    // Why the last attempt failed or the helper was lost; cleared by a new attempt.
    std::optional<QString> failureMessage() const { return m_failureMessage; }
    void setFailureMessage(const std::optional<QString>& message);

    // Starts the helper, which asks the user to authenticate. Nothing while already elevated
    // or authenticating.
    void showAllProcesses();
    // Back to this user's own view; also abandons an authentication in progress.
    void showOwnProcessesOnly();

Q_SIGNALS:
    void isElevatedChanged();
    void isAuthenticatingChanged();
    void failureMessageChanged();
    // The services behind the local ports changed hands: a refresh shows the difference.
    void sourceChanged();

private:
    void setElevated(bool elevated);
    void setAuthenticating(bool authenticating);
    void helperLost(const QString& why);

    std::shared_ptr<helper::ElevatedBackend> m_backend;
    std::vector<std::string> m_helperCommand;
    bool m_isElevated = false;
    bool m_isAuthenticating = false;
    std::optional<QString> m_failureMessage;
    std::stop_source m_opening;
    std::uint64_t m_generation = 0; // an attempt's result applies only if still current
};

} // namespace wharvel
