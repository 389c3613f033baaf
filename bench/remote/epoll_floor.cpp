// SPDX-License-Identifier: GPL-3.0-or-later
// The least a connect scan can do: one non-blocking socket per port, a window of
// connect() calls in flight, epoll for the outcomes, close. No results kept beyond the
// open ports, no progress, no name resolution, no retry. What it costs per port is the
// floor the real scanner is measured against.
//
//   remote_epoll_floor IPV4 FIRST LAST WINDOW TIMEOUT_MS
// Prints the open ports, one a line.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Pending
{
    int fd;
    int port;
    Clock::time_point deadline;
    unsigned long sequence; // descriptors are reused; this tells one probe from the next
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s IPV4 FIRST LAST WINDOW TIMEOUT_MS\n", argv[0]);
        return 2;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, argv[1], &address.sin_addr) != 1) {
        std::fprintf(stderr, "not an IPv4 address: %s\n", argv[1]);
        return 2;
    }
    const int first = std::atoi(argv[2]);
    const int last = std::atoi(argv[3]);
    const int window = std::max(1, std::atoi(argv[4]));
    const auto timeout = std::chrono::milliseconds(std::atoi(argv[5]));

    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) {
        std::perror("epoll_create1");
        return 1;
    }
    // Pending probes by descriptor; deadlines only grow, so the oldest is always first.
    std::vector<Pending> byFd(65536 + 1024, Pending{-1, 0, {}, 0});
    std::deque<std::pair<int, unsigned long>> order;
    unsigned long sequence = 0;
    std::vector<int> open;
    int next = first;
    int inFlight = 0;
    epoll_event events[256];

    while (next <= last || inFlight > 0) {
        while (next <= last && inFlight < window) {
            const int port = next++;
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                std::perror("socket");
                return 1;
            }
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                errno != EINPROGRESS) {
                close(fd);
                continue;
            }
            epoll_event event{};
            event.events = EPOLLOUT;
            event.data.fd = fd;
            epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
            if (static_cast<std::size_t>(fd) >= byFd.size())
                byFd.resize(static_cast<std::size_t>(fd) + 1024, Pending{-1, 0, {}, 0});
            byFd[static_cast<std::size_t>(fd)] =
                Pending{fd, port, Clock::now() + timeout, ++sequence};
            order.emplace_back(fd, sequence);
            ++inFlight;
        }
        if (inFlight == 0)
            continue; // every probe so far ended inside connect(): nothing to wait for
        const auto live = [&](const std::pair<int, unsigned long>& entry) {
            const Pending& p = byFd[static_cast<std::size_t>(entry.first)];
            return p.fd >= 0 && p.sequence == entry.second;
        };
        int wait = -1;
        while (!order.empty() && !live(order.front()))
            order.pop_front();
        if (!order.empty()) {
            const auto left =
                byFd[static_cast<std::size_t>(order.front().first)].deadline - Clock::now();
            wait = static_cast<int>(
                std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
        const int n = epoll_wait(epoll, events, 256, wait);
        for (int i = 0; i < n; ++i) {
            Pending& p = byFd[static_cast<std::size_t>(events[i].data.fd)];
            if ((events[i].events & EPOLLOUT) && !(events[i].events & EPOLLERR)) {
                // A self-connect on loopback looks open too; the floor does not care.
                open.push_back(p.port);
            }
            close(p.fd);
            p.fd = -1;
            --inFlight;
        }
        const auto now = Clock::now();
        while (!order.empty()) {
            Pending& p = byFd[static_cast<std::size_t>(order.front().first)];
            if (live(order.front())) {
                if (p.deadline > now)
                    break;
                close(p.fd);
                p.fd = -1;
                --inFlight;
            }
            order.pop_front();
        }
    }
    for (int port : open)
        std::printf("%d\n", port);
    return 0;
}
