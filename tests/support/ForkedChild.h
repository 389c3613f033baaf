// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include <sys/types.h>

#include "services/linux/UniqueFd.h"

namespace wharvel::test {

// A forked child of the test process that reports to the test through a pipe: the first
// report is the handshake that says it is ready (or what it found), later ones what it saw.
// Killed through a pidfd (once reaped, its pid may already name another process) and
// reaped when the object goes. Every child a test forks is one of these.
class ForkedChild
{
public:
    // Runs `body` in the child with the write end of the report pipe; the child exits with
    // what it returns. Only async-signal-safe calls are safe in the body when the test has
    // other threads, but for malloc, which glibc makes safe across fork().
    explicit ForkedChild(const std::function<int(int reportFd)>& body);
    ~ForkedChild();
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    pid_t pid() const { return m_pid; }

    // Reads exactly `size` bytes of the child's reports, waiting for them. False when the
    // child closes its end first or `bound` passes (a hang guard, not a timing claim).
    bool receive(void* data, std::size_t size,
                 std::chrono::milliseconds bound = std::chrono::seconds(20));

    // Everything the child reports until it closes its end of the pipe (usually: exits).
    std::string receiveAll(std::chrono::milliseconds bound = std::chrono::seconds(60));

    // What the child has reported and nobody has received yet; never waits.
    std::string receiveAvailable();

    // Waits until a report can be read or the child has exited; false if `bound` passes.
    bool waitForReportOrExit(std::chrono::milliseconds bound = std::chrono::seconds(20));

    // Sends a signal through the pidfd: never to a process that took the pid over.
    bool signal(int signal) const;

    // True while the child has not exited. Never reaps.
    bool alive() const;

    // Blocks until the child has exited, leaving it unreaped (a zombie).
    bool waitUntilExited();

    // Blocks until the child exits and reaps it; returns the wait status.
    int wait();

    // Reaps the child on a thread as soon as it exits, so it never lingers as a zombie.
    void reapInBackground();

private:
    pid_t m_pid = -1;
    detail::UniqueFd m_pidfd;
    detail::UniqueFd m_reports; // read end of the child's report pipe
    bool m_reaped = false;
    std::thread m_reaper;
};

// Runs `body` in a forked child and returns its exit code (or 128 + the signal that ended it).
int runInChild(const std::function<int()>& body);

// Runs `body` in a forked child and returns what it reported: empty for success, otherwise
// its failure text (or what ended the child).
std::string runInChildProcess(const std::function<std::string()>& body);

// Writes all of `text` to `fd`; false when the pipe or file will not take it.
bool writeAll(int fd, const std::string& text);

} // namespace wharvel::test
