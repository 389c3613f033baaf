#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace wharvel::procfs {

// The fields of /proc/<pid>/stat that process control needs.
struct StatFields
{
    char state = '?';              // R, S, D, Z, X, ...
    std::uint64_t userTicks = 0;   // utime, all threads, in clock ticks
    std::uint64_t systemTicks = 0; // stime, all threads
    std::uint64_t startTicks = 0;  // starttime, ticks after boot
};

// Parses the text of /proc/<pid>/stat. The command name sits in parentheses and may
// itself contain blanks and parentheses, so the fields are counted from the last ')'.
std::optional<StatFields> parseStat(std::string_view text);

// True for a process that has exited but is not reaped yet (or is being reaped).
bool isExitedState(char state);

// Reads /proc/<pid>/stat and /proc/<pid>/statm of one process; nothing when it is gone
// or unreadable. Both files are opened below one directory handle, so they describe the
// same process even if the pid is reused meanwhile.
struct ProcessSample
{
    StatFields stat;
    std::uint64_t residentPages = 0;
};
std::optional<ProcessSample> readSample(pid_t pid);

// The state letter of /proc/<pid>/stat, or nothing when the process is gone.
std::optional<char> readState(pid_t pid);

// Wall-clock time of boot in seconds since the Unix epoch, to sub-second precision.
double bootTime();

} // namespace wharvel::procfs
