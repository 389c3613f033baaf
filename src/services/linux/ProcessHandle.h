// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <sys/types.h>

#include "services/linux/UniqueFd.h"

namespace wharvel {

// One process chosen by pid, held for the length of one quit. Where the kernel has pidfds
// the handle pins the process itself, so a pid that is reused after the probe can never
// receive the signal; otherwise it falls back to plain kill(2) with the pid.
class ProcessHandle
{
public:
    // Opens a handle on `pid` (which must be above 0). With `tryPidfd` false, or when the
    // kernel refuses pidfds, the handle signals by pid and reads the process's state below
    // `procRoot` to tell a zombie from a running process.
    ProcessHandle(pid_t pid, bool tryPidfd, const std::string& procRoot);
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // 0 when the process exists, has not exited and may be signalled by this user;
    // otherwise the errno that says why not (ESRCH for a gone or exited process).
    int probe() const;

    // Sends `signal`; 0 or the errno of the failure.
    int send(int signal) const;

    // True once the process has exited, reaped or not. In the pid fallback any failing
    // probe counts as exited too, since the pid may belong to someone else by then.
    bool hasExited() const;

    bool usesPidfd() const { return static_cast<bool>(m_pidfd); }

private:
    bool isZombie() const;

    pid_t m_pid;
    detail::UniqueFd m_pidfd;
    detail::UniqueFd m_procRoot; // opened only for the pid fallback
    int m_openError = 0;         // ESRCH when pidfd_open already found no such process
};

} // namespace wharvel
