// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/ProcFs.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <type_traits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "models/Utf8.h"

namespace wharvel::procfs {

using detail::UniqueFd;

namespace {

// The kernel stores a process name in 16 bytes including the terminating NUL.
constexpr std::size_t commLength = 15;

// The whole text as a non-negative decimal number: no sign, no blanks, no trailing bytes.
template <typename Int> std::optional<Int> parseNumber(std::string_view text)
{
    const char* end = text.data() + text.size();
    Int value{};
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    if constexpr (std::is_signed_v<Int>) {
        if (value < 0)
            return std::nullopt;
    }
    return value;
}

// "<pid>" or "<pid>/<leaf>", NUL-terminated, for paths below the proc root.
struct PidPath
{
    char text[48];

    explicit PidPath(pid_t pid, const char* leaf = nullptr)
    {
        auto [end, ec] = std::to_chars(text, text + 16, pid);
        (void)ec;
        if (leaf) {
            *end++ = '/';
            const std::size_t room = static_cast<std::size_t>(text + sizeof text - end) - 1;
            const std::size_t len = std::min(std::strlen(leaf), room);
            std::memcpy(end, leaf, len);
            end += len;
        }
        *end = '\0';
    }
};

UniqueFd openAt(int dir, const char* path, int flags)
{
    int fd;
    do {
        fd = ::openat(dir, path, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

// Calls fn(name) for every entry of the directory; false when reading it fails.
template <typename Fn> bool forEachEntry(int dir, Fn&& fn)
{
    alignas(dirent64) char buffer[32768];
    for (;;) {
        ssize_t n;
        do {
            n = ::getdents64(dir, buffer, sizeof buffer);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (ssize_t off = 0; off < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + off);
            fn(entry->d_name);
            off += entry->d_reclen;
        }
    }
}

enum class ReadUntil
{
    endOfFile,
    firstNul, // a command line: argv[0] is all we need of it
    // A read that does not fill the buffer: the files of /proc/<pid> hand over everything they
    // have in each read, so a short one is the end, and the read that would say so is a
    // system call saved per file.
    shortRead,
};

// Reads a small file whole, at most about `limit` bytes; no value when it cannot be opened or
// read. /proc files report size 0, so this reads until end of file.
std::optional<std::string> readSmallFile(int dir, const char* path, std::size_t limit,
                                         ReadUntil until = ReadUntil::endOfFile)
{
    UniqueFd fd = openAt(dir, path, O_RDONLY);
    if (!fd)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (until == ReadUntil::firstNul && std::memchr(buffer, '\0', static_cast<std::size_t>(n)))
            break;
        if (until == ReadUntil::shortRead && static_cast<std::size_t>(n) < sizeof buffer)
            break;
    }
    return text;
}

// readlinkat into a string, growing the buffer for long targets. Sets errno on failure.
std::optional<std::string> readLink(int dir, const char* path)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dir, path, target.data(), target.size());
        if (n < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        if (target.size() >= 65536) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        target.resize(target.size() * 4);
    }
}

std::string_view basename(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view nextField(std::string_view& rest)
{
    const std::size_t begin = rest.find_first_not_of(" \n");
    if (begin == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(begin);
    const std::size_t end = rest.find_first_of(" \n");
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return field;
}

UniqueFd openProcessDir(int root, pid_t pid)
{
    if (pid <= 0)
        return UniqueFd();
    return openAt(root, PidPath(pid).text, O_RDONLY | O_DIRECTORY);
}

std::optional<StatFields> readStatBelow(int processDir)
{
    const std::optional<std::string> text = readSmallFile(processDir, "stat", 64 * 1024);
    if (!text)
        return std::nullopt;
    return parseStat(*text);
}

// "Uid:\t<real>\t..." or "Tgid:\t<tgid>": the first number after the key, at a line's start.
template <typename Int>
std::optional<Int> parseStatusNumber(std::string_view text, std::string_view key)
{
    std::size_t at = 0;
    if (text.starts_with(key)) {
        at = key.size();
    } else {
        // The first match that starts a line. (Searching for "\n" + key would build a string
        // on every call, and GCC 12 at -O3 warns falsely about that concatenation.)
        std::size_t found = text.find(key);
        while (found != std::string_view::npos && text[found - 1] != '\n')
            found = text.find(key, found + 1);
        if (found == std::string_view::npos)
            return std::nullopt;
        at = found + key.size();
    }
    std::string_view rest = text.substr(at);
    const std::size_t begin = rest.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return std::nullopt;
    rest.remove_prefix(begin);
    return parseNumber<Int>(rest.substr(0, rest.find_first_of(" \t\n")));
}

// PF_KTHREAD of the kernel's include/linux/sched.h, stable since Linux 2.6.
constexpr std::uint64_t kernelThreadFlag = 0x00200000;

} // namespace

bool isDescriptorShortage(int error)
{
    return error == EMFILE || error == ENFILE;
}

void DescriptorShortage::note(int error)
{
    if (isDescriptorShortage(error))
        m_raised.store(true, std::memory_order_relaxed);
}

UniqueFd openRoot(const std::string& path)
{
    return openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY);
}

std::optional<std::vector<pid_t>> listPids(int root)
{
    // getdents64 reads from the descriptor's offset, so list through a descriptor of our own.
    UniqueFd dir = openAt(root, ".", O_RDONLY | O_DIRECTORY);
    if (!dir)
        return std::nullopt;
    std::vector<pid_t> pids;
    const bool ok = forEachEntry(dir.get(), [&](const char* name) {
        if (const auto pid = parseNumber<pid_t>(name); pid && *pid > 0)
            pids.push_back(*pid);
    });
    if (!ok)
        return std::nullopt;
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::vector<std::uint64_t> socketInodes(int root, pid_t pid, DescriptorShortage* shortage)
{
    std::vector<std::uint64_t> inodes;
    UniqueFd dir = openAt(root, PidPath(pid, "fd").text, O_RDONLY | O_DIRECTORY);
    if (!dir) {
        if (shortage)
            shortage->note(errno);
        return inodes;
    }

    std::vector<int> fds;
    if (!forEachEntry(dir.get(), [&](const char* name) {
            if (const auto fd = parseNumber<int>(name))
                fds.push_back(*fd);
        }))
        return inodes;
    // procfs lists descriptors in ascending order already; sorting makes the order a promise.
    if (!std::is_sorted(fds.begin(), fds.end()))
        std::sort(fds.begin(), fds.end());

    static constexpr std::string_view prefix = "socket:[";
    for (const int fd : fds) {
        char name[16];
        auto [end, ec] = std::to_chars(name, name + sizeof name - 1, fd);
        (void)ec;
        *end = '\0';
        char target[64];
        // One readlinkat per descriptor is all the walk does: a socket reads "socket:[<inode>]".
        const ssize_t n = ::readlinkat(dir.get(), name, target, sizeof target);
        if (n <= static_cast<ssize_t>(prefix.size()) || n >= static_cast<ssize_t>(sizeof target))
            continue;
        const std::string_view text(target, static_cast<std::size_t>(n));
        if (!text.starts_with(prefix) || text.back() != ']')
            continue;
        if (const auto inode = parseNumber<std::uint64_t>(
                text.substr(prefix.size(), text.size() - prefix.size() - 1)))
            inodes.push_back(*inode);
    }
    return inodes;
}

bool descriptorsReadable(int root, pid_t pid)
{
    if (pid <= 0)
        return true;
    const UniqueFd dir = openAt(root, PidPath(pid, "fd").text, O_RDONLY | O_DIRECTORY);
    return dir || (errno != EACCES && errno != EPERM);
}

std::string expandProcessName(const std::string& comm, const std::optional<std::string>& exePath,
                              const std::string& argv0)
{
    if (comm.size() != commLength)
        return comm;
    const auto expands = [&](std::string_view candidate) {
        return candidate.size() > comm.size() && candidate.starts_with(comm);
    };
    if (exePath) {
        std::string_view exe = basename(*exePath);
        // The kernel marks an executable that was replaced or removed on disk.
        static constexpr std::string_view deleted = " (deleted)";
        if (exe.ends_with(deleted))
            exe.remove_suffix(deleted.size());
        if (expands(exe))
            return std::string(exe);
    }
    if (const std::string_view arg = basename(argv0); expands(arg))
        return std::string(arg);
    return comm;
}

std::optional<PortProcess> readProcess(int root, pid_t pid, DescriptorShortage* shortage,
                                       StatFields* statOut)
{
    // comm (and stat) is readable for every process, so failing to read it means the process
    // is gone, unless there was no descriptor to read it with. stat holds the same name between
    // its first '(' and its last ')', so a caller that needs the stat too gets both from one
    // file: every file of /proc costs a path walk.
    std::optional<std::string> comm;
    if (statOut) {
        const std::optional<std::string> stat =
            readSmallFile(root, PidPath(pid, "stat").text, 64 * 1024, ReadUntil::shortRead);
        const std::optional<StatFields> fields = stat ? parseStat(*stat) : std::nullopt;
        if (fields) {
            *statOut = *fields;
            const std::size_t open = stat->find('(');
            comm = stat->substr(open + 1, stat->rfind(')') - open - 1);
        } else if (stat) {
            errno = ENOENT; // not the stat of a process: count it gone
        }
    } else {
        comm = readSmallFile(root, PidPath(pid, "comm").text, 64);
        if (comm && !comm->empty() && comm->back() == '\n')
            comm->pop_back();
    }
    if (!comm) {
        if (shortage)
            shortage->note(errno);
        return std::nullopt;
    }

    std::optional<std::string> path = readLink(root, PidPath(pid, "exe").text);
    // ENOENT here means the process has exited (its memory map is gone) since we read its
    // descriptors, or that it never had one: a kernel thread runs no program. Anything else,
    // such as EACCES, only hides the path.
    if (!path && (errno == ENOENT || errno == ESRCH)) {
        const std::optional<StatFields> stat = readStat(root, pid);
        if (!stat || !isKernelThread(*stat) || isExitedState(stat->state))
            return std::nullopt;
    }

    std::string argv0;
    if (comm->size() == commLength) {
        if (auto cmdline =
                readSmallFile(root, PidPath(pid, "cmdline").text, 65536, ReadUntil::firstNul))
            argv0.assign(cmdline->c_str());
    }

    PortProcess process;
    process.id = static_cast<std::int32_t>(pid);
    process.name = toValidUtf8(expandProcessName(*comm, path, argv0));
    if (path)
        process.path = toValidUtf8(*path);
    return process;
}

std::optional<StatFields> parseStat(std::string_view text)
{
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos || text.find('(') > close)
        return std::nullopt;
    std::string_view rest = text.substr(close + 1);

    // Fields are numbered from 1 (pid); 3 is the state, 4 the parent, 9 the flags, 14/15
    // utime/stime, 22 starttime.
    StatFields fields;
    for (int number = 3; number <= 22; ++number) {
        const std::string_view field = nextField(rest);
        if (field.empty())
            return std::nullopt;
        std::uint64_t* target = number == 9    ? &fields.flags
                                : number == 14 ? &fields.userTicks
                                : number == 15 ? &fields.systemTicks
                                : number == 22 ? &fields.startTicks
                                               : nullptr;
        if (number == 3) {
            if (field.size() != 1)
                return std::nullopt;
            fields.state = field[0];
        } else if (number == 4) {
            const auto parent = parseNumber<pid_t>(field);
            if (!parent)
                return std::nullopt;
            fields.parentId = *parent;
        } else if (target) {
            const auto value = parseNumber<std::uint64_t>(field);
            if (!value)
                return std::nullopt;
            *target = *value;
        }
    }
    return fields;
}

bool isExitedState(char state)
{
    return state == 'Z' || state == 'X' || state == 'x';
}

bool isKernelThread(const StatFields& stat)
{
    return (stat.flags & kernelThreadFlag) != 0;
}

std::optional<StatFields> readStat(int root, pid_t pid)
{
    const UniqueFd dir = openProcessDir(root, pid);
    if (!dir)
        return std::nullopt;
    return readStatBelow(dir.get());
}

std::optional<ProcessSample> readSample(int root, pid_t pid)
{
    const UniqueFd dir = openProcessDir(root, pid);
    if (!dir)
        return std::nullopt;
    const std::optional<StatFields> stat = readStatBelow(dir.get());
    const std::optional<std::string> statm = readSmallFile(dir.get(), "statm", 64 * 1024);
    if (!stat || !statm)
        return std::nullopt;

    // statm: size resident shared text lib data dt, in pages.
    std::string_view rest = *statm;
    nextField(rest);
    const auto resident = parseNumber<std::uint64_t>(nextField(rest));
    if (!resident)
        return std::nullopt;
    return ProcessSample{*stat, *resident};
}

std::optional<std::uint32_t> parseStatusUid(std::string_view text)
{
    // "Uid:\t<real>\t<effective>\t<saved>\t<filesystem>"
    return parseStatusNumber<std::uint32_t>(text, "Uid:");
}

std::optional<pid_t> parseStatusThreadGroupId(std::string_view text)
{
    const std::optional<pid_t> id = parseStatusNumber<pid_t>(text, "Tgid:");
    return id && *id > 0 ? id : std::nullopt;
}

std::optional<std::uint32_t> readUid(int root, pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::optional<std::string> text =
        readSmallFile(root, PidPath(pid, "status").text, 64 * 1024);
    if (!text)
        return std::nullopt;
    return parseStatusUid(*text);
}

std::optional<TaskIdentity> readIdentity(int root, pid_t pid)
{
    const UniqueFd dir = openProcessDir(root, pid);
    if (!dir)
        return std::nullopt;
    const std::optional<StatFields> stat = readStatBelow(dir.get());
    const std::optional<std::string> status = readSmallFile(dir.get(), "status", 64 * 1024);
    if (!stat || !status)
        return std::nullopt;
    const std::optional<pid_t> threadGroupId = parseStatusThreadGroupId(*status);
    const std::optional<std::uint32_t> uid = parseStatusUid(*status);
    if (!threadGroupId || !uid)
        return std::nullopt;
    return TaskIdentity{*stat, *threadGroupId, *uid};
}

std::optional<std::string> readProcessFile(int root, pid_t pid, const char* leaf)
{
    if (pid <= 0)
        return std::nullopt;
    return readSmallFile(root, PidPath(pid, leaf).text, 256 * 1024, ReadUntil::shortRead);
}

std::uint64_t ticksToNanos(std::uint64_t ticks)
{
    static const long ticksPerSecond = [] {
        const long hz = ::sysconf(_SC_CLK_TCK);
        return hz > 0 ? hz : 100;
    }();
    const auto hz = static_cast<std::uint64_t>(ticksPerSecond);
    return ticks / hz * 1'000'000'000ULL + ticks % hz * 1'000'000'000ULL / hz;
}

double bootTime()
{
    // Start times count from boot on CLOCK_BOOTTIME, which includes time spent suspended;
    // the wall clock minus that clock is the moment of boot.
    timespec real{};
    timespec boot{};
    ::clock_gettime(CLOCK_REALTIME, &real);
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    const auto seconds = [](const timespec& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    return seconds(real) - seconds(boot);
}

double startDate(std::uint64_t startTicks)
{
    return bootTime() + static_cast<double>(ticksToNanos(startTicks)) / 1e9;
}

} // namespace wharvel::procfs
