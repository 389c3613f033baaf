#include "services/linux/ProcFs.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "models/Utf8.h"

namespace wharvel::detail {

namespace {

// The kernel stores a process name in 16 bytes including the terminating NUL.
constexpr std::size_t commLength = 15;

// Parses a whole directory-entry name as a non-negative decimal number.
template <typename Int> std::optional<Int> parseNumber(const char* name)
{
    const char* end = name + std::strlen(name);
    Int value{};
    const auto [ptr, ec] = std::from_chars(name, end, value);
    if (ec != std::errc() || ptr != end || ptr == name || value < 0)
        return std::nullopt;
    return value;
}

// "<pid>/<leaf>" into buffer, NUL-terminated.
struct PidPath
{
    char text[48];

    PidPath(pid_t pid, const char* leaf)
    {
        auto [end, ec] = std::to_chars(text, text + 16, pid);
        (void)ec;
        *end++ = '/';
        const std::size_t room = static_cast<std::size_t>(text + sizeof text - end) - 1;
        const std::size_t len = std::min(std::strlen(leaf), room);
        std::memcpy(end, leaf, len);
        end[len] = '\0';
    }
};

ScanFd openAt(int dir, const char* path, int flags)
{
    int fd;
    do {
        fd = ::openat(dir, path, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return ScanFd(fd);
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

// Reads a small file whole, at most limit bytes; no value when it cannot be opened or read.
std::optional<std::string> readSmallFile(int dir, const char* path, std::size_t limit)
{
    ScanFd fd = openAt(dir, path, O_RDONLY);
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
        // argv[0] is all we need of a command line.
        if (std::memchr(buffer, '\0', static_cast<std::size_t>(n)))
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

} // namespace

ScanFd openProcRoot(const std::string& path)
{
    return openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY);
}

std::optional<std::vector<pid_t>> listPids(int procRoot)
{
    // getdents64 reads from the descriptor's offset, so list through a descriptor of our own.
    ScanFd dir = openAt(procRoot, ".", O_RDONLY | O_DIRECTORY);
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

std::vector<std::uint64_t> socketInodes(int procRoot, pid_t pid)
{
    std::vector<std::uint64_t> inodes;
    ScanFd dir = openAt(procRoot, PidPath(pid, "fd").text, O_RDONLY | O_DIRECTORY);
    if (!dir)
        return inodes;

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
        std::uint64_t inode = 0;
        const char* first = target + prefix.size();
        const char* last = target + n - 1;
        const auto [ptr, err] = std::from_chars(first, last, inode);
        if (err == std::errc() && ptr == last)
            inodes.push_back(inode);
    }
    return inodes;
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

std::optional<PortProcess> readProcess(int procRoot, pid_t pid)
{
    // comm is readable for every process, so failing to read it means the process is gone.
    auto comm = readSmallFile(procRoot, PidPath(pid, "comm").text, 64);
    if (!comm)
        return std::nullopt;
    if (!comm->empty() && comm->back() == '\n')
        comm->pop_back();

    std::optional<std::string> path = readLink(procRoot, PidPath(pid, "exe").text);
    // ENOENT here means the process has exited (its memory map is gone) since we read its
    // descriptors; anything else, such as EACCES, only hides the path.
    if (!path && (errno == ENOENT || errno == ESRCH))
        return std::nullopt;

    std::string argv0;
    if (comm->size() == commLength) {
        if (auto cmdline = readSmallFile(procRoot, PidPath(pid, "cmdline").text, 65536))
            argv0.assign(cmdline->c_str());
    }

    PortProcess process;
    process.id = static_cast<std::int32_t>(pid);
    process.name = toValidUtf8(expandProcessName(*comm, path, argv0));
    if (path)
        process.path = toValidUtf8(*path);
    return process;
}

} // namespace wharvel::detail
