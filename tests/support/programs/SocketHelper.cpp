// SPDX-License-Identifier: GPL-3.0-or-later
// A child process for tests that need sockets of another process. Each argument pair opens sockets
// or changes the process; the helper prints one line per step ("<step> <port>..."), then "ready",
// and holds everything open until its standard input closes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "socket_helper: %s: %s\n", what, std::strerror(errno));
    std::exit(3);
}

struct Address
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
};

Address parseAddress(const char* text, std::uint16_t port = 0)
{
    Address a;
    if (std::strchr(text, ':')) {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(port);
        if (inet_pton(AF_INET6, text, &sin6->sin6_addr) != 1)
            fail("bad address");
        a.length = sizeof *sin6;
        a.family = AF_INET6;
    } else {
        auto* sin = reinterpret_cast<sockaddr_in*>(&a.storage);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(port);
        if (inet_pton(AF_INET, text, &sin->sin_addr) != 1)
            fail("bad address");
        a.length = sizeof *sin;
    }
    return a;
}

std::uint16_t localPort(int fd)
{
    sockaddr_storage s{};
    socklen_t len = sizeof s;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&s), &len) != 0)
        fail("getsockname");
    return ntohs(s.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&s)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&s)->sin_port);
}

int newSocket(int family, int type, bool v6only = true)
{
    const int fd = socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket");
    if (family == AF_INET6) {
        const int on = v6only ? 1 : 0;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0)
            fail("IPV6_V6ONLY");
    }
    return fd;
}

int bound(const Address& a, int type, bool v6only = true)
{
    const int fd = newSocket(a.family, type, v6only);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) != 0)
        fail("bind");
    return fd;
}

int listening(const Address& a, bool v6only = true)
{
    const int fd = bound(a, SOCK_STREAM, v6only);
    if (listen(fd, 16) != 0)
        fail("listen");
    return fd;
}

void connectTo(int fd, const char* address, std::uint16_t port)
{
    const Address peer = parseAddress(address, port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer.storage), peer.length) != 0)
        fail("connect");
}

// Listener, client and accepted end, in that descriptor order.
void tcpPair(const char* address, int& listener, int& client, int& server)
{
    listener = listening(parseAddress(address));
    client = newSocket(parseAddress(address).family, SOCK_STREAM);
    connectTo(client, address, localPort(listener));
    server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (server < 0)
        fail("accept");
}

std::string fromHex(const char* hex)
{
    std::string bytes;
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    int last = -1;
    bool exitWhenReady = false;
    int lingerMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const char* arg = i + 1 < argc ? argv[i + 1] : "";
        if (step == "name") {
            const std::string name = fromHex(arg);
            if (prctl(PR_SET_NAME, name.c_str()) != 0)
                fail("PR_SET_NAME");
            ++i;
        } else if (step == "tcp-listen") {
            last = listening(parseAddress(arg));
            std::printf("%s %u\n", step.c_str(), localPort(last));
            ++i;
        } else if (step == "dual-listen") {
            // IPv6 wildcard first, then IPv4 wildcard on the same port.
            for (int attempt = 0;; ++attempt) {
                const int v6 = listening(parseAddress("::"));
                const std::uint16_t port = localPort(v6);
                const Address v4addr = parseAddress("0.0.0.0", port);
                const int v4 = newSocket(AF_INET, SOCK_STREAM);
                if (bind(v4, reinterpret_cast<const sockaddr*>(&v4addr.storage), v4addr.length) ==
                        0 &&
                    listen(v4, 16) == 0) {
                    std::printf("%s %u\n", step.c_str(), port);
                    last = v4;
                    break;
                }
                close(v4);
                close(v6);
                if (attempt == 50)
                    fail("dual-listen");
            }
        } else if (step == "tcp-pair" || step == "tcp-half-close") {
            int listener, client, server;
            tcpPair(arg, listener, client, server);
            if (step == "tcp-half-close" && shutdown(client, SHUT_WR) != 0)
                fail("shutdown");
            std::printf("%s %u %u\n", step.c_str(), localPort(listener), localPort(client));
            last = server;
            ++i;
        } else if (step == "tcp-accept-two" || step == "tcp-accept-two-hangup") {
            // Two clients of one listener, then both accepted ends: the accepted ends differ
            // only in their peer port. With "-hangup" the first client then closes, so its
            // accepted end sits in CLOSE_WAIT beside the established one, and the client's
            // own end lingers in FIN_WAIT2 held by no descriptor.
            const int listener = listening(parseAddress(arg));
            const int first = newSocket(parseAddress(arg).family, SOCK_STREAM);
            const int second = newSocket(parseAddress(arg).family, SOCK_STREAM);
            connectTo(first, arg, localPort(listener));
            connectTo(second, arg, localPort(listener));
            for (int k = 0; k < 2; ++k) {
                last = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (last < 0)
                    fail("accept");
            }
            std::printf("%s %u %u %u\n", step.c_str(), localPort(listener), localPort(first),
                        localPort(second));
            if (step == "tcp-accept-two-hangup")
                close(first);
            ++i;
        } else if (step == "tcp-pending") {
            // With TCP_DEFER_ACCEPT the server ignores the handshake's last ACK until data
            // comes: the connection stays a pending request (NEW_SYN_RECV) that no descriptor
            // and no user holds, while the client's end is established.
            const Address address = parseAddress(arg);
            const int listener = newSocket(address.family, SOCK_STREAM);
            const int seconds = 30;
            if (setsockopt(listener, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) !=
                    0 ||
                bind(listener, reinterpret_cast<const sockaddr*>(&address.storage),
                     address.length) != 0 ||
                listen(listener, 16) != 0)
                fail("tcp-pending listener");
            const int client = newSocket(address.family, SOCK_STREAM);
            connectTo(client, arg, localPort(listener));
            std::printf("%s %u %u\n", step.c_str(), localPort(listener), localPort(client));
            last = client;
            ++i;
        } else if (step == "tcp-time-wait") {
            // The client closes first and the server answers with its own close: the client's
            // end goes to TIME_WAIT, a socket the kernel keeps for no process and no user.
            int listener, client, server;
            tcpPair(arg, listener, client, server);
            std::printf("%s %u %u\n", step.c_str(), localPort(listener), localPort(client));
            close(client);
            char byte;
            if (read(server, &byte, 1) != 0)
                fail("read end of stream");
            close(server);
            last = listener;
            ++i;
        } else if (step == "tcp-pair-mapped") {
            // A dual-stack IPv6 listener accepting an IPv4 client: the accepted end has
            // IPv4-mapped IPv6 addresses.
            const int listener = listening(parseAddress("::"), false);
            const int client = newSocket(AF_INET, SOCK_STREAM);
            connectTo(client, "127.0.0.1", localPort(listener));
            last = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (last < 0)
                fail("accept");
            std::printf("%s %u %u\n", step.c_str(), localPort(listener), localPort(client));
        } else if (step == "udp-bind") {
            last = bound(parseAddress(arg), SOCK_DGRAM);
            std::printf("%s %u\n", step.c_str(), localPort(last));
            ++i;
        } else if (step == "udp-connect") {
            const int a = bound(parseAddress(arg), SOCK_DGRAM);
            last = bound(parseAddress(arg), SOCK_DGRAM);
            connectTo(last, arg, localPort(a));
            std::printf("%s %u %u\n", step.c_str(), localPort(a), localPort(last));
            ++i;
        } else if (step == "tcp-unbound" || step == "udp-unbound") {
            last = newSocket(AF_INET, step == "tcp-unbound" ? SOCK_STREAM : SOCK_DGRAM);
            std::printf("%s\n", step.c_str());
        } else if (step == "dup") {
            const int copy = fcntl(last, F_DUPFD_CLOEXEC, 0);
            if (copy < 0)
                fail("dup");
            std::printf("dup %d\n", copy);
        } else if (step == "fork") {
            std::fflush(stdout);
            const pid_t child = fork();
            if (child < 0)
                fail("fork");
            if (child == 0) {
                // The child shares every socket and lives exactly as long as its parent.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (;;)
                    pause();
            }
            std::printf("fork %d\n", child);
        } else if (step == "exit") {
            exitWhenReady = true;
        } else if (step == "linger") {
            // Exit on its own after the given milliseconds, whatever the parent does.
            lingerMs = std::atoi(arg);
            exitWhenReady = true;
            ++i;
        } else if (step.size() > 1 && step[0] == '-') {
            // "-flag value": the command line of a program the helper stands in for (run
            // through a link of that program's name), which a scanner may read.
            ++i;
        } else {
            errno = EINVAL;
            fail(step.c_str());
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (exitWhenReady) {
        if (lingerMs > 0)
            usleep(static_cast<useconds_t>(lingerMs) * 1000);
        return 0;
    }
    char buffer[64];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR))
            break;
    }
    return 0;
}
