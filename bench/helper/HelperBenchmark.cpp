// SPDX-License-Identifier: GPL-3.0-or-later
// A refresh through the privileged helper against a direct scan, side by side in one run,
// over the same socket workload (bench/scanner/Workload). The helper is started directly
// (the benchmark runs as root, as pkexec would start it): pkexec costs once per session,
// not per refresh. Besides Google Benchmark's wall time and this process's CPU time, each
// benchmark reports `helper_cpu_ms` (the helper process's CPU time per refresh) and
// `total_cpu_ms` (both processes), read from /proc/<pid>/stat, so the two ways compare
// by the whole machine's work.
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "Workload.h"
#include "helper/HelperConnection.h"
#include "helper/HelperFrames.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"

namespace {

using wharvel::bench::Workload;

Workload& workloadOf(std::size_t sockets)
{
    static std::unique_ptr<Workload> current;
    static std::size_t currentSockets = 0;
    if (!current || currentSockets != sockets) {
        current.reset();
        current = std::make_unique<Workload>(sockets, std::max<std::size_t>(10, sockets / 500));
        currentSockets = sockets;
    }
    return *current;
}

double cpuMillis(pid_t pid)
{
    const auto stats = wharvel::ProcessManager().stats(pid);
    return stats ? static_cast<double>(stats->cpuTimeNanos) / 1e6 : 0;
}

void report(benchmark::State& state, double selfCpu, double helperCpu, std::size_t records)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["records"] = static_cast<double>(records);
    state.counters["helper_cpu_ms"] = helperCpu / n;
    state.counters["total_cpu_ms"] = (selfCpu + helperCpu) / n;
}

void BM_DirectScan(benchmark::State& state)
{
    workloadOf(static_cast<std::size_t>(state.range(0)));
    wharvel::PortScanner scanner;
    std::size_t records = 0;
    const double selfBefore = cpuMillis(::getpid());
    for (auto _ : state) {
        auto outcome = scanner.scanLocalPorts();
        if (!outcome) {
            state.SkipWithError("scan failed");
            return;
        }
        records = outcome->size();
        benchmark::DoNotOptimize(records);
    }
    report(state, cpuMillis(::getpid()) - selfBefore, 0, records);
}

void BM_HelperScan(benchmark::State& state)
{
    workloadOf(static_cast<std::size_t>(state.range(0)));
    auto opened = wharvel::helper::HelperConnection::open({WHARVEL_HELPER_BINARY});
    if (!opened) {
        state.SkipWithError("the helper did not start");
        return;
    }
    wharvel::helper::HelperConnection& helper = **opened;
    // The helper's pid is the only child of this process that speaks on the pipes; its CPU
    // time is read through /proc like any process's.
    const pid_t helperPid = helper.pid();
    std::size_t records = 0;
    const double selfBefore = cpuMillis(::getpid());
    const double helperBefore = cpuMillis(helperPid);
    for (auto _ : state) {
        auto listed = helper.list();
        if (!listed || listed->scanError) {
            state.SkipWithError("the helper's list failed");
            return;
        }
        records = listed->ports.size();
        benchmark::DoNotOptimize(records);
    }
    report(state, cpuMillis(::getpid()) - selfBefore, cpuMillis(helperPid) - helperBefore, records);
}

// The window's share alone: reading 10k socket frames as the helper writes them.
void BM_ReadAnswers(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < state.range(0); ++i) {
        wharvel::PortInfo port;
        port.port = static_cast<std::uint16_t>(1024 + i % 60000);
        port.state = wharvel::SocketState::established;
        port.localAddress = "127.1." + std::to_string(i % 250) + ".7";
        port.remoteAddress = "127.1." + std::to_string(i % 250) + ".9";
        port.remotePort = static_cast<std::uint16_t>(40000 + i % 20000);
        port.uid = 1000;
        port.user = "someone";
        port.inode = 1'000'000 + static_cast<std::uint64_t>(i);
        port.process = wharvel::PortProcess{
            1000 + i / 500, "scanner_workload", "/work/build/bench/scanner/scanner_workload", {}};
        wharvel::helper::appendSocket(text, 7, port);
    }
    std::size_t records = 0;
    for (auto _ : state) {
        // As HelperConnection::list() reads them: each frame straight into its record.
        std::vector<wharvel::PortInfo> ports;
        ports.reserve(static_cast<std::size_t>(state.range(0)));
        std::size_t pos = 0;
        while (pos + 4 <= text.size()) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data() + pos);
            const std::size_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                       static_cast<std::size_t>(bytes[3]) << 24;
            const std::string_view frame = std::string_view(text).substr(pos + 4, length);
            if (!wharvel::helper::readSocketFrame(frame, ports.emplace_back()))
                ports.pop_back();
            pos += 4 + length;
        }
        records = ports.size();
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadAnswers)->ArgName("sockets")->Arg(10000)->Unit(benchmark::kMillisecond);

// Interleaved at each size, so both see the same machine.
BENCHMARK(BM_DirectScan)
    ->ArgName("sockets")
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_HelperScan)
    ->ArgName("sockets")
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
