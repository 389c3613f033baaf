// SPDX-License-Identifier: GPL-3.0-or-later
// The least work any scanner of this kind must do, and nothing else: one NETLINK_SOCK_DIAG
// dump of the TCP and UDP tables in every state (sockets counted, nothing kept), and a bare
// walk of /proc/*/fd with one readlinkat per descriptor. The dump runs on one of the threads while
// the others walk.
//   scanner_floor [--threads N] [--phase all|dump|walk]
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<std::size_t> tableSockets{0};

int onMessage(const nlmsghdr* header, void*)
{
    if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        mnl_nlmsg_get_payload_len(header) >= sizeof(inet_diag_msg))
        tableSockets.fetch_add(1, std::memory_order_relaxed);
    return MNL_CB_OK;
}

void dump()
{
    mnl_socket* nl = mnl_socket_open2(NETLINK_SOCK_DIAG, SOCK_CLOEXEC);
    if (!nl || mnl_socket_bind(nl, 0, MNL_SOCKET_AUTOPID) < 0) {
        std::perror("netlink");
        std::exit(1);
    }
    std::vector<char> buffer(32768);
    unsigned seq = 0;
    for (const int family : {AF_INET, AF_INET6}) {
        for (const int protocol : {IPPROTO_TCP, IPPROTO_UDP}) {
            alignas(nlmsghdr) char request[128];
            nlmsghdr* h = mnl_nlmsg_put_header(request);
            h->nlmsg_type = SOCK_DIAG_BY_FAMILY;
            h->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
            h->nlmsg_seq = ++seq;
            auto* r = static_cast<inet_diag_req_v2*>(
                mnl_nlmsg_put_extra_header(h, sizeof(inet_diag_req_v2)));
            r->sdiag_family = static_cast<__u8>(family);
            r->sdiag_protocol = static_cast<__u8>(protocol);
            r->idiag_states = ~0U; // TIME_WAIT and pending requests too, as the scanner lists them
            if (mnl_socket_sendto(nl, h, h->nlmsg_len) < 0) {
                std::perror("sendto");
                std::exit(1);
            }
            for (;;) {
                const ssize_t n = mnl_socket_recvfrom(nl, buffer.data(), buffer.size());
                if (n < 0) {
                    std::perror("recv");
                    std::exit(1);
                }
                const int rc = mnl_cb_run(buffer.data(), static_cast<size_t>(n), seq,
                                          mnl_socket_get_portid(nl), onMessage, nullptr);
                if (rc <= MNL_CB_STOP)
                    break;
            }
        }
    }
    mnl_socket_close(nl);
}

template <typename Fn> void forEachEntry(int dir, Fn&& fn)
{
    alignas(dirent64) char buffer[32768];
    ssize_t n;
    while ((n = getdents64(dir, buffer, sizeof buffer)) > 0) {
        for (ssize_t off = 0; off < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + off);
            fn(e->d_name);
            off += e->d_reclen;
        }
    }
}

std::atomic<std::size_t> descriptors{0};
std::atomic<std::size_t> socketDescriptors{0};

void walk(int proc, const char* pid)
{
    const std::string path = std::string(pid) + "/fd";
    const int dir = openat(proc, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    std::size_t fds = 0, sockets = 0;
    forEachEntry(dir, [&](const char* name) {
        if (name[0] == '.')
            return;
        char target[64];
        const ssize_t n = readlinkat(dir, name, target, sizeof target);
        ++fds;
        if (n > 8 && std::memcmp(target, "socket:[", 8) == 0)
            ++sockets;
    });
    close(dir);
    descriptors.fetch_add(fds, std::memory_order_relaxed);
    socketDescriptors.fetch_add(sockets, std::memory_order_relaxed);
}

} // namespace

int main(int argc, char** argv)
{
    unsigned threads = 2;
    std::string phase = "all";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--threads") == 0)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
        else if (std::strcmp(argv[i], "--phase") == 0)
            phase = argv[i + 1];
    }
    const bool doDump = phase != "walk";
    const bool doWalk = phase != "dump";

    std::vector<std::string> pids;
    const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) {
        std::perror("/proc");
        return 1;
    }
    if (doWalk) {
        const int list = openat(proc, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        forEachEntry(list, [&](const char* name) {
            if (name[0] >= '1' && name[0] <= '9')
                pids.emplace_back(name);
        });
        close(list);
    }

    // Task 0 is the dump, task i + 1 the walk of pid i; threads take the next task in turn.
    std::atomic<std::size_t> next{doDump ? 0U : 1U};
    const std::size_t tasks = pids.size() + 1;
    const auto work = [&] {
        for (std::size_t t; (t = next.fetch_add(1)) < tasks;) {
            if (t == 0)
                dump();
            else
                walk(proc, pids[t - 1].c_str());
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (auto& t : pool)
        t.join();
    std::printf("table %zu sockets, %zu processes, %zu descriptors, %zu of them sockets\n",
                tableSockets.load(), pids.size(), descriptors.load(), socketDescriptors.load());
    return 0;
}
