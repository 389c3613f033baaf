#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>

namespace wharvel {

enum class ProcessKillResult { terminated, requiresForceQuit, permissionDenied, notFound };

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
class ProcessManaging
{
public:
    virtual ~ProcessManaging() = default;

    // SIGTERM, then watch whether the process goes.
    virtual ProcessKillResult quit(pid_t pid, std::stop_token stop = {}) = 0;
    // SIGKILL, then watch.
    virtual ProcessKillResult forceQuit(pid_t pid, std::stop_token stop = {}) = 0;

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
