// SPDX-License-Identifier: GPL-3.0-or-later
// Holds a socket workload until SIGTERM, SIGINT or SIGHUP:
//   scanner_workload SOCKETS PROCESSES
// Prints "ready" once every socket is open.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <signal.h>

#include "Workload.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOCKETS PROCESSES\n", argv[0]);
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopSignals, s);
    // Blocked before the children are forked, so they inherit the mask and stay quiet too.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        wharvel::bench::Workload workload(std::strtoul(argv[1], nullptr, 10),
                                          std::strtoul(argv[2], nullptr, 10));
        std::printf("ready %zu processes\n", workload.pids().size());
        std::fflush(stdout);
        int received = 0;
        sigwait(&stopSignals, &received);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scanner_workload: %s\n", e.what());
        return 1;
    }
    return 0;
}
