// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>

#include <sys/types.h>

#include "models/ProcessStartTime.h"

namespace wharvel {

// How a quit ended. The first four come from signalling; the last three are refusals made
// before anything is sent.
enum class ProcessKillResult
{
    terminated,        // the process is gone
    requiresForceQuit, // signalled, but still running when the watch ended
    permissionDenied,  // this user may not signal it (EPERM); nothing sent
    notFound,          // no such process (or it had already exited); nothing sent
    pidReused,         // the pid now names a process that started at another time; nothing sent
    threadId,          // the pid is a thread of a process, not a process; nothing sent
    kernelThread,      // the pid is a kernel thread; nothing sent
};

std::string_view rawValue(ProcessKillResult result);

// One resource sample of a process.
struct ProcessStats
{
    std::uint64_t memoryBytes = 0;  // resident
    std::uint64_t cpuTimeNanos = 0; // user + system, all threads
    double startDate = 0;           // seconds since the Unix epoch

    bool operator==(const ProcessStats&) const = default;
};

// Asks processes to quit. Calls block for up to the watch period (about 3 s) and are
// thread-safe; run them off the GUI thread. Requesting a stop on the token ends the watch
// early, with the result a finished watch would give.
//
// Every call names the process by its pid and its start time, as read when the user chose it:
// a pid that has since been reused by another process answers `pidReused` and nothing is
// sent. Thread ids and kernel threads are refused the same way.
class ProcessManaging
{
public:
    virtual ~ProcessManaging() = default;

    // SIGTERM, then watch whether the process goes: `terminated` or `requiresForceQuit`.
    virtual ProcessKillResult quit(pid_t pid, ProcessStartTime startTime,
                                   std::stop_token stop = {}) = 0;
    // SIGKILL, then watch: `terminated` only once the process is gone, `requiresForceQuit`
    // while it is still there (a task stuck in the kernel dies only when it leaves).
    virtual ProcessKillResult forceQuit(pid_t pid, ProcessStartTime startTime,
                                        std::stop_token stop = {}) = 0;

    // Whether a quit would be allowed, found out without sending anything and without
    // waiting: nothing when it would, otherwise what the quit would answer at once
    // (permissionDenied or notFound).
    virtual std::optional<ProcessKillResult> checkQuit(pid_t pid) const = 0;
};

// Reads one resource sample of a process. Synchronous, thread-safe, no side effects.
class ProcessStatsReading
{
public:
    virtual ~ProcessStatsReading() = default;

    // Nothing when the process is gone or cannot be read.
    virtual std::optional<ProcessStats> stats(pid_t pid) const = 0;
};

} // namespace wharvel
