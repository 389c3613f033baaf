// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/NetworkNamespace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/linux/UniqueFd.h"

namespace wharvel::test {

using detail::UniqueFd;

namespace {

// What `ip link set lo up` does, without depending on iproute2 being installed.
std::string bringLoopbackUp()
{
    const UniqueFd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!control)
        return std::string("socket: ") + std::strerror(errno);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(control.get(), SIOCGIFFLAGS, &request) != 0)
        return std::string("SIOCGIFFLAGS: ") + std::strerror(errno);
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(control.get(), SIOCSIFFLAGS, &request) != 0)
        return std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
    return {};
}

void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string runInNetworkNamespace(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (pid == 0) {
        readEnd.reset();
        std::string failure;
        if (::unshare(CLONE_NEWNET) != 0)
            failure = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        else
            failure = bringLoopbackUp();
        if (failure.empty())
            failure = body();
        writeAll(writeEnd.get(), failure);
        std::fflush(nullptr);
        ::_exit(0);
    }
    writeEnd.reset();
    // Wait first and then read what is there: a process the body left running would keep
    // the pipe open, and its end would never come. The failure text fits the pipe's buffer.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK);
    std::string failure;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        failure.append(buffer, static_cast<std::size_t>(n));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failure +=
            "\nthe namespace's child ended abnormally (status " + std::to_string(status) + ")";
    return failure;
}

bool Failures::expect(bool condition, const std::string& message)
{
    if (!condition)
        m_text += message + "\n";
    return condition;
}

} // namespace wharvel::test
