// SPDX-License-Identifier: GPL-3.0-or-later
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "services/HostnameResolver.h"
#include "services/ProcessManager.h"

namespace {

// One inspector sample of this process: /proc/<pid>/stat and statm.
void statsOfSelf(benchmark::State& state)
{
    const wharvel::ProcessManager manager;
    const pid_t self = ::getpid();
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.stats(self));
}
BENCHMARK(statsOfSelf);

// The same for a pid that does not exist: the answer an exited process gets.
void statsOfMissingProcess(benchmark::State& state)
{
    const wharvel::ProcessManager manager;
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.stats(0x3fffffff));
}
BENCHMARK(statsOfMissingProcess);

// A name already found: the cache, no look-up.
void resolveCached(benchmark::State& state)
{
    wharvel::HostnameResolver resolver(
        [](const std::string&) { return std::optional<std::string>("peer.example"); });
    resolver.resolve("192.0.2.10");
    for (auto _ : state)
        benchmark::DoNotOptimize(resolver.resolve("192.0.2.10"));
}
BENCHMARK(resolveCached);

} // namespace

BENCHMARK_MAIN();
