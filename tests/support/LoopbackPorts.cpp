// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/LoopbackPorts.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wharvel::test {

namespace {

struct Address
{
    sockaddr_storage storage{};
    socklen_t length = 0;
};

Address makeAddress(const char* text, std::uint16_t port)
{
    Address a;
    if (std::strchr(text, ':')) {
        auto& sin6 = reinterpret_cast<sockaddr_in6&>(a.storage);
        sin6.sin6_family = AF_INET6;
        sin6.sin6_port = htons(port);
        EXPECT_EQ(inet_pton(AF_INET6, text, &sin6.sin6_addr), 1) << text;
        a.length = sizeof sin6;
    } else {
        auto& sin = reinterpret_cast<sockaddr_in&>(a.storage);
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        EXPECT_EQ(inet_pton(AF_INET, text, &sin.sin_addr), 1) << text;
        a.length = sizeof sin;
    }
    return a;
}

std::uint16_t boundPort(int fd)
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0) << strerror(errno);
    if (local.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6&>(local).sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in&>(local).sin_port);
}

UniqueFd boundSocket(const char* address, std::uint16_t port, Address& where)
{
    where = makeAddress(address, port);
    UniqueFd fd(socket(where.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_GE(fd.get(), 0) << strerror(errno);
    EXPECT_EQ(bind(fd.get(), reinterpret_cast<const sockaddr*>(&where.storage), where.length), 0)
        << address << ":" << port << ": " << strerror(errno);
    return fd;
}

} // namespace

Listener::Listener(const char* address, std::uint16_t wanted, int backlog)
{
    Address where;
    fd = boundSocket(address, wanted, where);
    EXPECT_EQ(listen(fd.get(), backlog), 0) << strerror(errno);
    port = boundPort(fd.get());
}

bool Listener::hasPendingConnection() const
{
    pollfd p{fd.get(), POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

std::string Listener::acceptAndRead() const
{
    pollfd p{fd.get(), POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) {
        ADD_FAILURE() << "no connection reached port " << port;
        return {};
    }
    UniqueFd peer(accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_GE(peer.get(), 0) << strerror(errno);
    std::string received;
    char buffer[256];
    for (;;) {
        const ssize_t n = recv(peer.get(), buffer, sizeof buffer, 0);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != ECONNRESET)
            ADD_FAILURE() << "recv: " << strerror(errno);
        break;
    }
    return received;
}

RefusingPort::RefusingPort()
{
    Address where;
    fd = boundSocket("127.0.0.1", 0, where);
    port = boundPort(fd.get());
}

SilentPort::SilentPort(std::uint16_t wanted) : listener("127.0.0.1", wanted, 0), port(listener.port)
{
    // With a backlog of 0 the queue takes one connection; once it holds one, Linux
    // drops every further SYN instead of answering it.
    const Address where = makeAddress("127.0.0.1", port);
    filler = UniqueFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(
        connect(filler.get(), reinterpret_cast<const sockaddr*>(&where.storage), where.length), 0)
        << strerror(errno);
}

std::vector<int> SilentPort::unansweredAttempts() const
{
    // /proc/thread-self: the table of this thread's network namespace, which a test may
    // have made its own.
    std::ifstream table("/proc/thread-self/net/tcp");
    std::vector<int> attempts;
    std::string line;
    std::getline(table, line); // the column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits))
            continue;
        const std::size_t colon = remote.find(':');
        if (state != "02" || colon == std::string::npos ||
            std::stoul(remote.substr(colon + 1), nullptr, 16) != port)
            continue;
        attempts.push_back(static_cast<int>(std::stoul(retransmits, nullptr, 16)));
    }
    return attempts;
}

int openDescriptorCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(dir);
    return count - 1; // the directory stream itself
}

bool enterFreshNetworkNamespace()
{
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0)
        return false;
    UniqueFd control(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(control.get(), SIOCGIFFLAGS, &request) != 0)
        return false;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    return ioctl(control.get(), SIOCSIFFLAGS, &request) == 0;
}

bool setEphemeralPortRange(int low, int high)
{
    // /proc/sys/net answers for the network namespace of the thread that opens it.
    UniqueFd file(open("/proc/sys/net/ipv4/ip_local_port_range", O_WRONLY | O_CLOEXEC));
    if (file.get() < 0)
        return false;
    const std::string text = std::to_string(low) + " " + std::to_string(high) + "\n";
    return write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool runInFreshNetworkNamespace(const std::function<void()>& body)
{
    bool entered = false;
    std::thread thread([&] {
        entered = enterFreshNetworkNamespace();
        if (entered)
            body();
    });
    thread.join();
    return entered;
}

} // namespace wharvel::test
