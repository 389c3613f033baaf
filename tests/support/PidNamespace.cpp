// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PidNamespace.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "support/ForkedChild.h"

namespace wharvel::test {

namespace {

constexpr const char* rerunMarker = "WHARVEL_TEST_PID_NAMESPACE";

// Forks a child that enters a fresh pid and mount namespace; its first child, init there,
// mounts a /proc of that namespace and runs `init`. Returns init's exit code.
int forkIntoPidNamespace(const std::function<int()>& init)
{
    return runInChild([&] {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
            return 100;
        return runInChild([&] {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", 0, nullptr) != 0)
                return 102;
            return init();
        });
    });
}

} // namespace

int runInPidNamespace(const std::function<int()>& body)
{
    return forkIntoPidNamespace([&] { return body(); });
}

int rerunInPidNamespace(const std::string& filter)
{
    // Read before forking: /proc/self is the new namespace's by the time init runs.
    std::vector<char> self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0)
        return -1;
    const std::string program(self.data(), static_cast<std::size_t>(length));
    const std::string filterArgument = "--gtest_filter=" + filter;
    return forkIntoPidNamespace([&] {
        ::setenv(rerunMarker, "1", 1);
        char* const arguments[] = {const_cast<char*>(program.c_str()),
                                   const_cast<char*>(filterArgument.c_str()), nullptr};
        ::execv(program.c_str(), arguments);
        return 103;
    });
}

bool inPidNamespaceRerun()
{
    return std::getenv(rerunMarker) != nullptr;
}

bool claimNextPid(pid_t pid)
{
    const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::string previous = std::to_string(pid - 1);
    const bool written =
        ::write(fd, previous.data(), previous.size()) == static_cast<ssize_t>(previous.size());
    ::close(fd);
    return written;
}

void waitForNextStartTick()
{
    // The kernel counts a start time from the boot-time clock, cut to whole ticks: wait until
    // that clock has passed into the next tick.
    const long hz = ::sysconf(_SC_CLK_TCK);
    const long long tickNs = 1'000'000'000LL / (hz > 0 ? hz : 100);
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const long long next = ((now.tv_sec * 1'000'000'000LL + now.tv_nsec) / tickNs + 1) * tickNs;
    const timespec until{static_cast<time_t>(next / 1'000'000'000LL),
                         static_cast<long>(next % 1'000'000'000LL)};
    while (::clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

} // namespace wharvel::test
