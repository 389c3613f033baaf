// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/NetworkNamespace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/linux/UniqueFd.h"
#include "support/ForkedChild.h"

namespace wharvel::test {

using detail::UniqueFd;

// Without depending on iproute2 being installed.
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

std::string runInNetworkNamespace(const std::function<std::string()>& body)
{
    ForkedChild child([&body](int report) {
        std::string failure;
        if (::unshare(CLONE_NEWNET) != 0)
            failure = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        else
            failure = bringLoopbackUp();
        if (failure.empty())
            failure = body();
        writeAll(report, failure);
        std::fflush(nullptr);
        return 0;
    });
    // Wait first and then read what is there: a process the body left running would keep
    // the pipe open, and its end would never come. The failure text fits the pipe's buffer.
    const int status = child.wait();
    std::string failure = child.receiveAvailable();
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
