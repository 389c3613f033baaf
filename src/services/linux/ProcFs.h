// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "models/PortProcess.h"
#include "services/linux/UniqueFd.h"

// Everything the services read from /proc. Every call reads below a root descriptor from
// openRoot(), never from "/proc" itself, so a service and its tests can point it at a folder
// laid out like /proc.
namespace wharvel::procfs {

// True for the errors that say this process (EMFILE) or the whole system (ENFILE) has run out
// of file descriptors: a read that fails so says nothing about the file it wanted.
bool isDescriptorShortage(int error);

// Raised by the readers below, from any thread, when a file could not be opened for want of
// descriptors. Their empty or missing answer then means "could not look", not "nothing there".
class DescriptorShortage
{
public:
    // Raises the flag when `error` is a descriptor shortage.
    void note(int error);
    bool raised() const { return m_raised.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_raised{false};
};

// Opens the proc root (normally "/proc") as a directory; an invalid descriptor on failure.
detail::UniqueFd openRoot(const std::string& path);

// The numeric entries of the proc root, ascending. No value when it cannot be listed.
std::optional<std::vector<pid_t>> listPids(int root);

// The socket inodes behind the descriptors of pid, in ascending descriptor order (one entry
// per descriptor, so a socket held twice appears twice). Empty when the table cannot be read.
std::vector<std::uint64_t> socketInodes(int root, pid_t pid,
                                        DescriptorShortage* shortage = nullptr);

// False only when opening /proc/<pid>/fd is refused for lack of permission.
bool descriptorsReadable(int root, pid_t pid);

// Name and executable path of pid. No value when the process has vanished. A kernel thread has
// no executable and comes back without a path. With `stat`, the name comes from
// /proc/<pid>/stat instead of comm, and its fields are stored there.
struct StatFields;
std::optional<PortProcess> readProcess(int root, pid_t pid, DescriptorShortage* shortage = nullptr,
                                       StatFields* stat = nullptr);

// The name rule: a 15-byte comm (the kernel cuts names there) is expanded to the basename of
// the executable or of argv[0] when that basename starts with it. Raw bytes in, raw bytes out.
std::string expandProcessName(const std::string& comm, const std::optional<std::string>& exePath,
                              const std::string& argv0);

// The fields of /proc/<pid>/stat that process control needs.
struct StatFields
{
    char state = '?';              // R, S, D, Z, X, ...
    pid_t parentId = 0;            // ppid
    std::uint64_t flags = 0;       // the kernel's PF_* flags of the task
    std::uint64_t userTicks = 0;   // utime, all threads, in clock ticks
    std::uint64_t systemTicks = 0; // stime, all threads
    std::uint64_t startTicks = 0;  // starttime, ticks after boot
};

// Parses the text of /proc/<pid>/stat. The command name sits in parentheses and may
// itself contain blanks and parentheses, so the fields are counted from the last ')'.
std::optional<StatFields> parseStat(std::string_view text);

// True for a process that has exited but is not reaped yet (or is being reaped).
bool isExitedState(char state);

// True for a kernel thread (PF_KTHREAD): it runs no program, has no executable and takes no
// signal from user space that would end it.
bool isKernelThread(const StatFields& stat);

// /proc/<pid>/stat of one process; nothing when it is gone or unreadable.
std::optional<StatFields> readStat(int root, pid_t pid);

// /proc/<pid>/stat and /proc/<pid>/statm of one process; nothing when it is gone or
// unreadable. Both files are opened below one directory handle, so they describe the same
// process even if the pid is reused meanwhile.
struct ProcessSample
{
    StatFields stat;
    std::uint64_t residentPages = 0;
};
std::optional<ProcessSample> readSample(int root, pid_t pid);

// The real user id on the "Uid:" line of /proc/<pid>/status.
std::optional<std::uint32_t> parseStatusUid(std::string_view text);
std::optional<std::uint32_t> readUid(int root, pid_t pid);

// The thread group (the process) a task belongs to, on the "Tgid:" line of
// /proc/<pid>/status. /proc/<tid> answers for a thread id too, though no listing shows it: a
// task whose thread group id differs from its own id is a thread of another process.
std::optional<pid_t> parseStatusThreadGroupId(std::string_view text);

// What tells one task from every other: its stat (start time, flags, state), its thread
// group and its owner. stat and status are read below one directory handle, so they describe
// the same task even if the pid is reused meanwhile.
struct TaskIdentity
{
    StatFields stat;
    pid_t threadGroupId = 0;
    std::uint32_t uid = 0;
};
std::optional<TaskIdentity> readIdentity(int root, pid_t pid);

// The whole text of /proc/<pid>/<leaf> ("cgroup", "environ", "cmdline"), at most 256 KiB;
// nothing when the process is gone or the file is not readable by the caller.
std::optional<std::string> readProcessFile(int root, pid_t pid, const char* leaf);

// Clock ticks (the unit of the times in /proc/<pid>/stat) as nanoseconds.
std::uint64_t ticksToNanos(std::uint64_t ticks);

// Wall-clock time of boot in seconds since the Unix epoch, to sub-second precision.
double bootTime();

// The start of a process (its stat starttime) in seconds since the Unix epoch.
double startDate(std::uint64_t startTicks);

} // namespace wharvel::procfs
