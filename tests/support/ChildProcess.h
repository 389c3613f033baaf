// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <sys/types.h>

#include "services/linux/UniqueFd.h"

namespace wharvel::test {

// A forked child of the test process that behaves in one simple way, reports the signals
// it catches through a pipe, and is killed and reaped when the object goes.
class ChildProcess
{
public:
    enum class OnTerm
    {
        exit,   // default action: SIGTERM ends it
        ignore, // SIG_IGN
        record, // a handler notes 'T' and the child keeps running
    };
    enum class Then
    {
        sleep,      // wait for signals
        spin,       // busy loop
        exitAtOnce, // exit right after reporting ready
    };

    // `uid`: drop to this uid (and gid) before reporting ready.
    explicit ChildProcess(OnTerm onTerm = OnTerm::exit, Then then = Then::sleep,
                          std::optional<uid_t> uid = std::nullopt);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // The signals the child has caught so far ('T' per SIGTERM); does not block.
    std::string caughtSignals();

    // True while the child has not exited. Never reaps.
    bool alive() const;

    // Blocks until the child exits and reaps it; returns the wait status.
    int wait();

    // Reaps the child on a thread as soon as it exits, so it never lingers as a zombie.
    void reapInBackground();

    // Blocks until the child has exited, leaving it unreaped (a zombie).
    bool waitUntilExited();

private:
    pid_t m_pid = -1;
    detail::UniqueFd m_pidfd;
    detail::UniqueFd m_events; // read end of the child's report pipe
    bool m_reaped = false;
    std::thread m_reaper;
};

// Runs `body` in a forked child and returns its exit code (or 128 + signal).
int runInChild(const std::function<int()>& body);

} // namespace wharvel::test
