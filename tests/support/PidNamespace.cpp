// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PidNamespace.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wharvel::test {

namespace {

constexpr const char* rerunMarker = "WHARVEL_TEST_PID_NAMESPACE";

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return exitCodeOf(status);
}

// Forks a child that enters a fresh pid and mount namespace; its first child, init there,
// mounts a /proc of that namespace and runs `init`. Returns init's exit code.
template <typename Init> int forkIntoPidNamespace(Init init)
{
    const pid_t outer = ::fork();
    if (outer < 0)
        return -1;
    if (outer == 0) {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
            ::_exit(100);
        const pid_t first = ::fork();
        if (first < 0)
            ::_exit(101);
        if (first == 0) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", 0, nullptr) != 0)
                ::_exit(102);
            ::_exit(init());
        }
        ::_exit(waitFor(first));
    }
    return waitFor(outer);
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
    const long hz = ::sysconf(_SC_CLK_TCK);
    ::usleep(static_cast<useconds_t>(2'000'000 / (hz > 0 ? hz : 100)));
}

} // namespace wharvel::test
