// SPDX-License-Identifier: GPL-3.0-or-later
// What listing every network namespace costs: PortScanner::scanLocalPorts() with
// allNamespaces and without, taking turns scan by scan, while N other namespaces exist, each
// held by a child with a few loopback sockets. Prints medians of the wall time and of the
// process's CPU time (user + system over every thread), the difference, and the difference
// per namespace: one sock_diag dump of each namespace's four tables, on a thread that enters it.
// Namespaces the machine had already (containers) count too: the "other" column has them all.
//
//   scanner_namespaces_compare [--rounds N] [--sockets PER_NAMESPACE] [NAMESPACES...]
//                                                     (default: 1 4 16 64, 8 sockets, 15 rounds)
//
// Needs root (unshare and setns). The namespaces are the program's own children's and end
// with it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/PortScanner.h"
#include "services/linux/NetworkNamespaces.h"
#include "services/linux/ProcFs.h"

namespace {

struct Sample
{
    double wallMs = 0;
    double cpuMs = 0;
};

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Sample timeScan(wharvel::PortScanner& scanner, std::size_t& records)
{
    const double cpu = cpuNow();
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = scanner.scanLocalPorts();
    const auto end = std::chrono::steady_clock::now();
    const double cpuEnd = cpuNow();
    if (!outcome) {
        std::fprintf(stderr, "scanner_namespaces_compare: the scan failed\n");
        std::exit(1);
    }
    records = outcome->size();
    return {std::chrono::duration<double, std::milli>(end - start).count(), cpuEnd - cpu};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A child in a new network namespace, loopback up, holding `sockets` TCP listeners on it;
// it writes one byte when ready and stays until killed.
pid_t startNamespace(int sockets)
{
    int ready[2];
    if (::pipe(ready) != 0)
        std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        if (::unshare(CLONE_NEWNET) != 0)
            ::_exit(1);
        const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        ::ioctl(control, SIOCGIFFLAGS, &request);
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        ::ioctl(control, SIOCSIFFLAGS, &request);
        for (int i = 0; i < sockets; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(20000 + i));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(fd, 4) != 0)
                ::_exit(1);
        }
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    if (pid < 0 || ::read(ready[0], &byte, 1) != 1) {
        std::fprintf(stderr, "scanner_namespaces_compare: a namespace could not be made "
                             "(root is needed)\n");
        std::exit(1);
    }
    ::close(ready[0]);
    return pid;
}

// The other namespaces the machine has right now, the program's own children's included.
std::size_t otherNamespaces()
{
    const auto root = wharvel::procfs::openRoot("/proc");
    const auto pids = wharvel::procfs::listPids(root.get());
    return pids ? wharvel::detail::otherNetworkNamespaces(root.get(), *pids, "/run/netns").size()
                : 0;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    int sockets = 8;
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--sockets" && i + 1 < argc)
            sockets = std::max(0, std::atoi(argv[++i]));
        else
            counts.push_back(static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10)));
    }
    if (counts.empty())
        counts = {1, 4, 16, 64};

    std::printf("| made | other | records with | wall with | wall without | wall per namespace | "
                "cpu with | cpu without | cpu per namespace |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
    std::vector<pid_t> children;
    for (const std::size_t count : counts) {
        while (children.size() < count)
            children.push_back(startNamespace(sockets));
        wharvel::PortScannerOptions withOptions;
        withOptions.allNamespaces = true;
        wharvel::PortScanner with(withOptions);
        wharvel::PortScanner without;
        std::size_t records = 0;
        std::size_t recordsWith = 0;
        timeScan(with, recordsWith);
        timeScan(without, records);
        std::vector<double> wallWith, wallWithout, cpuWith, cpuWithout;
        for (int round = 0; round < rounds; ++round) {
            // Alternate which goes first: the second of a pair finds warmer caches.
            for (const bool all : {round % 2 == 0, round % 2 != 0}) {
                const Sample s = timeScan(all ? with : without, all ? recordsWith : records);
                (all ? wallWith : wallWithout).push_back(s.wallMs);
                (all ? cpuWith : cpuWithout).push_back(s.cpuMs);
            }
        }
        const double ww = median(wallWith), wo = median(wallWithout);
        const double cw = median(cpuWith), co = median(cpuWithout);
        const std::size_t others = otherNamespaces();
        const auto n = static_cast<double>(std::max<std::size_t>(1, others));
        std::printf("| %zu | %zu | %zu | %.2f | %.2f | %.3f | %.2f | %.2f | %.3f |\n", count,
                    others, recordsWith, ww, wo, (ww - wo) / n, cw, co, (cw - co) / n);
        std::fflush(stdout);
    }
    for (const pid_t child : children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return 0;
}
