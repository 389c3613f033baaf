// SPDX-License-Identifier: GPL-3.0-or-later
// Side by side in one run: PortScanner::scanLocalPorts() with the kernel's tcp_info asked for
// (every TCP record carries bytes and RTT) and without, over the same workload, the two taking
// turns scan by scan so that a load change hits both alike. Prints medians of the wall time
// and of the process's CPU time (user + system over every thread), and their ratios.
//
//   scanner_traffic_compare [--rounds N] [SOCKETS...]      (default: 10000 50000, 15 rounds)
//
// Run it in a network namespace of its own, as scanner_benchmark (see README.md).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Workload.h"
#include "services/PortScanner.h"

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
        std::fprintf(stderr, "scanner_traffic_compare: the scan failed\n");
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

} // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10)));
    }
    if (sizes.empty())
        sizes = {10000, 50000};

    std::printf("| sockets | records | wall with | wall without | wall ratio | cpu with | cpu "
                "without | cpu ratio |\n|---|---|---|---|---|---|---|---|\n");
    for (const std::size_t sockets : sizes) {
        wharvel::bench::Workload workload(sockets, std::max<std::size_t>(10, sockets / 500));
        wharvel::PortScannerOptions withOptions;
        wharvel::PortScannerOptions withoutOptions;
        withoutOptions.traffic = false;
        wharvel::PortScanner with(withOptions);
        wharvel::PortScanner without(withoutOptions);
        std::size_t records = 0;
        timeScan(with, records);
        timeScan(without, records);
        std::vector<double> wallWith, wallWithout, cpuWith, cpuWithout;
        for (int round = 0; round < rounds; ++round) {
            // Alternate which goes first: the second of a pair finds warmer caches.
            for (const bool traffic : {round % 2 == 0, round % 2 != 0}) {
                const Sample s = timeScan(traffic ? with : without, records);
                (traffic ? wallWith : wallWithout).push_back(s.wallMs);
                (traffic ? cpuWith : cpuWithout).push_back(s.cpuMs);
            }
        }
        const double ww = median(wallWith), wo = median(wallWithout);
        const double cw = median(cpuWith), co = median(cpuWithout);
        std::printf("| %zu | %zu | %.1f | %.1f | %.3fx | %.1f | %.1f | %.3fx |\n", sockets, records,
                    ww, wo, ww / wo, cw, co, cw / co);
        std::fflush(stdout);
    }
    return 0;
}
