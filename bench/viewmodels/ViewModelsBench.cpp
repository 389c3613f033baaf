// SPDX-License-Identifier: GPL-3.0-or-later
// Filtering and grouping over 50,000 synthetic socket records, and the GUI-thread cost of
// one refresh of LocalPortsViewModel.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <time.h>

#include "models/PortFiltering.h"
#include "services/PortScanning.h"
#include "services/ProcessManaging.h"
#include "settings/Preferences.h"
#include "viewmodels/LocalPortsViewModel.h"

namespace {

using wharvel::PortInfo;

constexpr std::size_t recordCount = 50'000;

// About 600 processes with a realistic mix of listeners and connections.
std::vector<PortInfo> syntheticRecords(std::size_t count, unsigned seed = 42)
{
    static const char* const names[] = {"nginx",
                                        "sshd",
                                        "postgres",
                                        "node",
                                        "firefox",
                                        "Chrome Helper",
                                        "redis-server",
                                        "java",
                                        "python3",
                                        "systemd-resolved",
                                        "",
                                        "Ünïcode-app"};
    std::mt19937 random(seed);
    std::vector<PortInfo> records;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        PortInfo p;
        const auto pid = static_cast<std::int32_t>(100 + random() % 600);
        const std::string name = names[static_cast<std::size_t>(pid) % std::size(names)];
        p.process = wharvel::PortProcess{pid, name, "/usr/bin/" + name, std::nullopt};
        p.port = static_cast<std::uint16_t>(1 + random() % 65535);
        p.transportProtocol =
            random() % 4 == 0 ? wharvel::TransportProtocol::udp : wharvel::TransportProtocol::tcp;
        const bool v6 = random() % 3 == 0;
        p.localAddress = v6 ? "::" : (random() % 2 ? "0.0.0.0" : "127.0.0.1");
        if (random() % 2) {
            p.state = wharvel::SocketState::established;
            p.remoteAddress = v6 ? "fe80::" + std::to_string(random() % 65536)
                                 : "192.168." + std::to_string(random() % 256) + "." +
                                       std::to_string(random() % 256);
        } else {
            p.state = wharvel::SocketState::listen;
        }
        records.push_back(std::move(p));
    }
    return records;
}

const std::vector<PortInfo>& records()
{
    static const auto list = syntheticRecords(recordCount);
    return list;
}

void BM_FilterPorts(benchmark::State& state, const char* text)
{
    const auto& list = records();
    std::size_t matches = 0;
    for (auto _ : state) {
        auto filtered = wharvel::filterPorts(list, text);
        matches = filtered.size();
        benchmark::DoNotOptimize(filtered.data());
    }
    state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK_CAPTURE(BM_FilterPorts, port_80, "80")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterPorts, name_ssh, "SSH")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterPorts, address_fe80, "fe80::1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterPorts, nothing, "zzz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterPorts, everything, "1")->Unit(benchmark::kMillisecond);

void BM_GroupPorts(benchmark::State& state)
{
    const auto& list = records();
    std::size_t groups = 0;
    for (auto _ : state) {
        auto grouped = wharvel::groupPorts(list);
        groups = grouped.size();
        benchmark::DoNotOptimize(grouped.data());
    }
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_GroupPorts)->Unit(benchmark::kMillisecond);

// The element-wise comparison of two equal lists: the worst case of "did the scan change?".
// It runs on the scanning worker, next to the scan.
void BM_CompareEqualLists(benchmark::State& state)
{
    const auto& a = records();
    const auto b = a;
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_CompareEqualLists)->Unit(benchmark::kMillisecond);

// A scanner that alternates between two lists differing only in their last record, or
// always returns the same list.
class AlternatingScanner : public wharvel::PortScanning
{
public:
    explicit AlternatingScanner(bool alternate) : m_alternate(alternate)
    {
        m_lists[0] = std::make_shared<std::vector<PortInfo>>(records());
        m_lists[1] = std::make_shared<std::vector<PortInfo>>(records());
        m_lists[1]->back().port ^= 1;
    }

    wharvel::PortScanOutcome scanLocalPorts() override
    {
        const std::size_t i = m_alternate ? (m_next++ % 2) : 0;
        return *m_lists[i];
    }

private:
    bool m_alternate;
    std::atomic<std::size_t> m_next = 0;
    std::shared_ptr<std::vector<PortInfo>> m_lists[2];
};

class NoProcessManager : public wharvel::ProcessManaging
{
public:
    wharvel::ProcessKillResult quit(pid_t, wharvel::ProcessStartTime, std::stop_token) override
    {
        return wharvel::ProcessKillResult::notFound;
    }
    wharvel::ProcessKillResult forceQuit(pid_t, wharvel::ProcessStartTime, std::stop_token) override
    {
        return wharvel::ProcessKillResult::notFound;
    }
    std::optional<wharvel::ProcessKillResult> checkQuit(pid_t) const override
    {
        return wharvel::ProcessKillResult::notFound;
    }
};

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU time the GUI thread spends per refresh of 50,000 records: starting the scan,
// receiving the result, the assignment, the notifications and (with no search text) the
// filtered copy. The scan itself and the comparison run on a worker and are not counted.
void BM_RefreshGuiThreadCpu(benchmark::State& state)
{
    const bool changing = state.range(0) != 0;
    QTemporaryDir dir;
    auto preferences =
        std::make_shared<wharvel::Preferences>(dir.filePath(QStringLiteral("wharvel.ini")));
    wharvel::LocalPortsViewModel vm(std::make_shared<AlternatingScanner>(changing),
                                    std::make_shared<NoProcessManager>(), nullptr, preferences);
    QEventLoop loop;
    QObject::connect(&vm, &wharvel::LocalPortsViewModel::refreshFinished, &loop, &QEventLoop::quit);
    vm.refresh(); // the first list
    loop.exec();
    for (auto _ : state) {
        const double before = threadCpuSeconds();
        vm.refresh();
        loop.exec(); // sleeps in the event loop while the worker scans and compares
        state.SetIterationTime(threadCpuSeconds() - before);
    }
    state.counters["ports"] = static_cast<double>(vm.ports().size());
}
BENCHMARK(BM_RefreshGuiThreadCpu)
    ->ArgName("changed")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200) // each iteration waits for a real scan cycle on the worker
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
