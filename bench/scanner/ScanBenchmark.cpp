// SPDX-License-Identifier: GPL-3.0-or-later
// Google Benchmark of PortScanner::scanLocalPorts() over a socket workload of its own.
// Arguments: sockets held by the workload, reader threads, socket table source
// (0 netlink, 1 /proc/net); and, in a case of its own, identities off and on side by side.
// Run it inside a network namespace of its own (see run.sh), so that 50k loopback sockets find
// ephemeral ports and the figures are not mixed with the sockets of other programs.
#include <algorithm>
#include <memory>

#include <benchmark/benchmark.h>

#include "Workload.h"
#include "services/PortScanner.h"

namespace {

using wharvel::bench::Workload;

// One workload at a time; rebuilt when a benchmark asks for another size. About 500 sockets
// per process, at least 10 processes, unless the benchmark says how many.
Workload& workloadOf(std::size_t sockets, std::size_t processes = 0)
{
    static std::unique_ptr<Workload> current;
    static std::size_t currentSockets = 0;
    static std::size_t currentProcesses = 0;
    if (processes == 0)
        processes = std::max<std::size_t>(10, sockets / 500);
    if (!current || currentSockets != sockets || currentProcesses != processes) {
        current.reset();
        current = std::make_unique<Workload>(sockets, processes);
        currentSockets = sockets;
        currentProcesses = processes;
    }
    return *current;
}

void BM_ScanLocalPorts(benchmark::State& state)
{
    const auto sockets = static_cast<std::size_t>(state.range(0));
    workloadOf(sockets);
    wharvel::PortScannerOptions options;
    options.threads = static_cast<unsigned>(state.range(1));
    options.socketTable = state.range(2) == 0 ? wharvel::SocketTableSource::netlink
                                              : wharvel::SocketTableSource::procNet;
    wharvel::PortScanner scanner(options);
    std::size_t records = 0;
    for (auto _ : state) {
        auto outcome = scanner.scanLocalPorts();
        if (!outcome) {
            state.SkipWithError("scan failed");
            break;
        }
        records = outcome->size();
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = static_cast<double>(records);
}

BENCHMARK(BM_ScanLocalPorts)
    ->ArgNames({"sockets", "threads", "procnet"})
    ->Args({1000, 1, 0})
    ->Args({1000, 2, 0})
    ->Args({1000, 2, 1})
    ->Args({10000, 1, 0})
    ->Args({10000, 2, 0})
    ->Args({10000, 2, 1})
    ->Args({50000, 1, 0})
    ->Args({50000, 2, 0})
    ->Args({50000, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Identities side by side: off, on with one scanner refreshing (the window: each process is
// read once, later scans only check its start time), and on with a new scanner per scan (a
// one-shot `wharvel-cli list`: every process read); over 20 processes, and over 500, where
// identities cost the most for the sockets. Run with repetitions and
// --benchmark_enable_random_interleaving=true so that a load change on a shared machine hits
// the three alike. The CPU column is the whole process's (every reader thread), which a busy
// machine disturbs far less than the wall time.
void BM_ScanIdentity(benchmark::State& state)
{
    const auto sockets = static_cast<std::size_t>(state.range(0));
    const auto mode = state.range(1);
    workloadOf(sockets, static_cast<std::size_t>(state.range(2)));
    wharvel::PortScannerOptions options;
    options.threads = 2;
    options.socketTable = wharvel::SocketTableSource::netlink;
    options.identity = mode != 0;
    auto scanner = std::make_unique<wharvel::PortScanner>(options);
    // A scan takes long enough that a repetition may be one iteration: the refreshing scanner
    // has met every process before its first timed scan.
    if (mode == 1 && !scanner->scanLocalPorts())
        state.SkipWithError("scan failed");
    std::size_t records = 0;
    std::size_t identified = 0;
    for (auto _ : state) {
        if (mode == 2)
            scanner = std::make_unique<wharvel::PortScanner>(options);
        auto outcome = scanner->scanLocalPorts();
        if (!outcome) {
            state.SkipWithError("scan failed");
            break;
        }
        records = outcome->size();
        identified = static_cast<std::size_t>(
            std::count_if(outcome->begin(), outcome->end(), [](const wharvel::PortInfo& p) {
                return p.process && p.process->identity;
            }));
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["identified"] = static_cast<double>(identified);
}

BENCHMARK(BM_ScanIdentity)
    ->ArgNames({"sockets", "identity", "processes"})
    ->Args({10000, 0, 20})
    ->Args({10000, 1, 20})
    ->Args({10000, 2, 20})
    ->Args({10000, 0, 500})
    ->Args({10000, 1, 500})
    ->Args({10000, 2, 500})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
