// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

#include "models/ProcessIdentity.h"
#include "models/ProcessStartTime.h"

namespace wharvel {

// One running process (or the thread or kernel thread a pid names), as the system describes it.
struct RunningProcess
{
    std::int32_t id = 0;             // the pid
    std::string name;                // the socket inventory's name; may be empty
    std::optional<std::string> path; // executable path, when it can be read
    std::uint32_t uid = 0;           // the real user id
    double startDate = 0;            // seconds since the Unix epoch
    ProcessStartTime startTime;      // what a quit checks the pid against
    // The process the id belongs to: the id itself, unless it is a thread id of another one.
    std::int32_t threadGroupId = 0;
    bool isKernelThread = false; // no program, no path, not to be signalled

    bool operator==(const RunningProcess&) const = default;
};

// Reads what the system says about one process. Synchronous, thread-safe, no side effects.
class ProcessReading
{
public:
    virtual ~ProcessReading() = default;

    // The process, named the way the socket inventory names it (the same name, the same
    // valid UTF-8). Nothing when it is gone, has exited or cannot be read. A thread id gives
    // the thread (its own name and start time, and the process it belongs to).
    virtual std::optional<RunningProcess> readProcess(pid_t pid) const = 0;

    // The id of the sandboxed application the process runs in: a Flatpak application id
    // ("org.mozilla.firefox") or a Snap's name ("firefox"). Nothing for a process outside a
    // sandbox, or one that is gone.
    virtual std::optional<std::string> sandboxAppId(pid_t pid) const = 0;

    // What stands behind the process (its unit, container, sandboxed application and role),
    // read now: for a process met by its pid rather than through a scan. Nothing when it is
    // gone or nothing could be read.
    virtual std::optional<ProcessIdentity> identity(pid_t pid) const
    {
        (void)pid;
        return std::nullopt;
    }

    // False when the system refuses this user the list of the process's descriptors, and with
    // it the process's sockets: another user's process, for anyone but root. True otherwise,
    // also for a process that is gone.
    virtual bool socketsReadable(pid_t pid) const = 0;
};

} // namespace wharvel
