#include "services/linux/ProcessFiles.h"

#include <cerrno>
#include <charconv>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "services/linux/ScanFd.h"

namespace wharvel::procfs {

namespace {

using FileDescriptor = detail::ScanFd;

int openRetrying(int dirfd, const char* path, int flags)
{
    int fd;
    do {
        fd = ::openat(dirfd, path, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads a small /proc file whole. /proc files report size 0, so read until end of file.
std::optional<std::string> readSmallFile(int dirfd, const char* path)
{
    FileDescriptor fd(openRetrying(dirfd, path, O_RDONLY));
    if (!fd)
        return std::nullopt;
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > 64 * 1024) // no stat file is this long
            return std::nullopt;
    }
    return text;
}

std::string pidDirectory(pid_t pid)
{
    return "/proc/" + std::to_string(pid);
}

FileDescriptor openPidDirectory(pid_t pid)
{
    if (pid <= 0)
        return FileDescriptor(-1);
    return FileDescriptor(
        openRetrying(AT_FDCWD, pidDirectory(pid).c_str(), O_RDONLY | O_DIRECTORY));
}

bool parseNumber(std::string_view field, std::uint64_t& out)
{
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
    return ec == std::errc() && end == field.data() + field.size();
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

} // namespace

std::optional<StatFields> parseStat(std::string_view text)
{
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos || text.find('(') > close)
        return std::nullopt;
    std::string_view rest = text.substr(close + 1);

    // Fields are numbered from 1 (pid); 3 is the state, 14/15 utime/stime, 22 starttime.
    StatFields fields;
    for (int number = 3; number <= 22; ++number) {
        const std::string_view field = nextField(rest);
        if (field.empty())
            return std::nullopt;
        if (number == 3) {
            if (field.size() != 1)
                return std::nullopt;
            fields.state = field[0];
        } else if (number == 14 && !parseNumber(field, fields.userTicks)) {
            return std::nullopt;
        } else if (number == 15 && !parseNumber(field, fields.systemTicks)) {
            return std::nullopt;
        } else if (number == 22 && !parseNumber(field, fields.startTicks)) {
            return std::nullopt;
        }
    }
    return fields;
}

bool isExitedState(char state)
{
    return state == 'Z' || state == 'X' || state == 'x';
}

std::optional<ProcessSample> readSample(pid_t pid)
{
    const FileDescriptor dir = openPidDirectory(pid);
    if (!dir)
        return std::nullopt;
    const std::optional<std::string> statText = readSmallFile(dir.get(), "stat");
    const std::optional<std::string> statmText = readSmallFile(dir.get(), "statm");
    if (!statText || !statmText)
        return std::nullopt;
    const std::optional<StatFields> stat = parseStat(*statText);
    if (!stat)
        return std::nullopt;

    // statm: size resident shared text lib data dt, in pages.
    std::string_view rest = *statmText;
    nextField(rest);
    std::uint64_t resident = 0;
    if (!parseNumber(nextField(rest), resident))
        return std::nullopt;
    return ProcessSample{*stat, resident};
}

std::optional<char> readState(pid_t pid)
{
    const FileDescriptor dir = openPidDirectory(pid);
    if (!dir)
        return std::nullopt;
    const std::optional<std::string> text = readSmallFile(dir.get(), "stat");
    if (!text)
        return std::nullopt;
    const std::optional<StatFields> stat = parseStat(*text);
    if (!stat)
        return std::nullopt;
    return stat->state;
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

} // namespace wharvel::procfs
