// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <sys/types.h>

#include "support/ForkedChild.h"

namespace wharvel::test {

// A forked child of the test process that behaves in one simple way and reports the signals
// it catches through a pipe. Killed and reaped when the object goes.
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
    // Runs in the child, after it has dropped to `uid` and before it reports ready: what it
    // returns reaches the test as setUpReport(). A set-up that throws ends the child.
    using SetUp = std::function<std::string()>;

    // `uid`: drop to this uid (and gid) before reporting ready.
    explicit ChildProcess(OnTerm onTerm = OnTerm::exit, Then then = Then::sleep,
                          std::optional<uid_t> uid = std::nullopt, const SetUp& setUp = {});

    pid_t pid() const { return m_child.pid(); }

    // What the set-up step returned in the child.
    const std::string& setUpReport() const { return m_setUpReport; }

    // The signals the child has caught so far ('T' per SIGTERM); does not block.
    std::string caughtSignals();

    // The signals caught from everything sent to the child before this call: a marker
    // signal goes out after them, and the kernel hands a process its pending signals
    // lowest number first, so once the child has reported the marker (or has died of
    // what it was sent), nothing sent earlier is still on its way.
    std::string caughtSignalsByNow();

    // Waits until the child has caught `signals` (as caughtSignals() spells them); false
    // when it exits first or `bound` passes.
    bool waitForCaught(const std::string& signals,
                       std::chrono::milliseconds bound = std::chrono::seconds(20));

    // True while the child has not exited. Never reaps.
    bool alive() const { return m_child.alive(); }

    // Blocks until the child exits and reaps it; returns the wait status.
    int wait() { return m_child.wait(); }

    // Reaps the child on a thread as soon as it exits, so it never lingers as a zombie.
    void reapInBackground() { m_child.reapInBackground(); }

    // Blocks until the child has exited, leaving it unreaped (a zombie).
    bool waitUntilExited() { return m_child.waitUntilExited(); }

private:
    // Drains the pipe into m_reports; the caller holds m_mutex.
    void collect();

    ForkedChild m_child;
    std::string m_setUpReport;
    std::mutex m_mutex; // tests may wait for a signal on one thread while another sends it
    std::string m_reports;
};

// A child whose second thread waits beside the first; its thread id is the set-up report.
ChildProcess::SetUp startSecondThread();

} // namespace wharvel::test
