// SPDX-License-Identifier: GPL-3.0-or-later
#include "Workload.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wharvel::bench {

namespace {

[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "workload child: %s: %s\n", what, std::strerror(errno));
    _exit(1);
}

struct Endpoint
{
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
};

// IPv4 sockets of child `index` use their own address in 127.1.0.0/16, so that the
// ephemeral ports of thousands of sockets do not all compete on one address.
Endpoint loopback(bool v6, std::size_t index, std::uint16_t port = 0)
{
    Endpoint e;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&e.address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(port);
        e.length = sizeof *a;
        e.family = AF_INET6;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&e.address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(0x7F010001 + static_cast<std::uint32_t>(index % 60000));
        a->sin_port = htons(port);
        e.length = sizeof *a;
    }
    return e;
}

std::uint16_t portOf(int fd)
{
    sockaddr_storage s{};
    socklen_t len = sizeof s;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&s), &len) != 0)
        die("getsockname");
    return ntohs(s.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&s)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&s)->sin_port);
}

int boundSocket(int type, const Endpoint& e)
{
    const int fd = socket(e.family, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        die("socket");
    if (bind(fd, reinterpret_cast<const sockaddr*>(&e.address), e.length) != 0)
        die("bind");
    return fd;
}

void connectTo(int fd, Endpoint e, std::uint16_t port)
{
    if (e.family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&e.address)->sin6_port = htons(port);
    else
        reinterpret_cast<sockaddr_in*>(&e.address)->sin_port = htons(port);
    while (connect(fd, reinterpret_cast<const sockaddr*>(&e.address), e.length) != 0) {
        if (errno != EINTR)
            die("connect");
    }
}

// Opens `count` sockets in this child: 5 % listeners, 60 % ends of established pairs,
// 20 % bound UDP, the rest connected UDP; IPv4 and IPv6 alternate.
void openSockets(std::size_t index, std::size_t count)
{
    const std::size_t listeners = std::max<std::size_t>(2, count * 5 / 100);
    const std::size_t pairs = count * 60 / 100 / 2;
    const std::size_t udpBound = std::max<std::size_t>(2, count * 20 / 100);
    const std::size_t used = listeners + 2 * pairs + udpBound;
    const std::size_t udpConnected = count > used ? count - used : 0;

    std::vector<int> listenFds;
    std::vector<std::uint16_t> listenPorts;
    for (std::size_t i = 0; i < listeners; ++i) {
        const int fd = boundSocket(SOCK_STREAM, loopback(i % 2 == 1, index));
        // The backlog never fills: every connection is accepted right after it is made.
        if (listen(fd, 64) != 0)
            die("listen");
        listenFds.push_back(fd);
        listenPorts.push_back(portOf(fd));
    }
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::size_t l = i % listeners;
        const Endpoint server = loopback(l % 2 == 1, index);
        const int client = socket(server.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0)
            die("socket");
        connectTo(client, server, listenPorts[l]);
        if (accept4(listenFds[l], nullptr, nullptr, SOCK_CLOEXEC) < 0)
            die("accept");
    }
    std::vector<std::uint16_t> udpPorts;
    for (std::size_t i = 0; i < udpBound; ++i)
        udpPorts.push_back(portOf(boundSocket(SOCK_DGRAM, loopback(i % 2 == 1, index))));
    for (std::size_t i = 0; i < udpConnected; ++i) {
        const bool v6 = i % 2 == 1;
        const int fd = boundSocket(SOCK_DGRAM, loopback(v6, index));
        // Connect to a bound UDP socket of the same family (odd indexes are IPv6).
        const std::size_t target = (i % (udpBound / 2)) * 2 + (v6 ? 1 : 0);
        connectTo(fd, loopback(v6, index), udpPorts[target]);
    }
}

} // namespace

Workload::Workload(std::size_t sockets, std::size_t processes)
{
    if (processes == 0)
        throw std::invalid_argument("processes must be at least 1");
    const std::size_t share = sockets / processes + 1;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < share + 64) {
        // Root may raise the hard limit too; others get as far as the hard limit allows.
        limit.rlim_cur = share + 64;
        if (limit.rlim_max < limit.rlim_cur)
            limit.rlim_max = limit.rlim_cur;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            throw std::runtime_error("cannot raise RLIMIT_NOFILE to " + std::to_string(share + 64));
    }

    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    for (std::size_t i = 0; i < processes; ++i) {
        const std::size_t count = sockets / processes + (i < sockets % processes ? 1 : 0);
        const pid_t pid = fork();
        if (pid < 0) {
            close(ready[0]);
            close(ready[1]);
            stop();
            throw std::runtime_error("fork failed");
        }
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(ready[0]);
            openSockets(i, count);
            const char byte = 'r';
            if (write(ready[1], &byte, 1) != 1)
                die("write");
            close(ready[1]);
            for (;;)
                pause();
        }
        m_pids.push_back(pid);
    }
    close(ready[1]);
    std::size_t readyCount = 0;
    while (readyCount < processes) {
        char buffer[256];
        const ssize_t n = read(ready[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        readyCount += static_cast<std::size_t>(n);
    }
    close(ready[0]);
    if (readyCount < processes) {
        stop();
        throw std::runtime_error("a workload child failed to open its sockets");
    }
}

Workload::~Workload()
{
    stop();
}

void Workload::stop()
{
    for (const pid_t pid : m_pids)
        kill(pid, SIGKILL);
    for (const pid_t pid : m_pids) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pids.clear();
}

} // namespace wharvel::bench
