// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/RemoteScanner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "models/ServiceNames.h"
#include "support/ForkedChild.h"
#include "support/LoopbackPorts.h"
#include "support/Sanitizers.h"

using namespace std::chrono_literals;

namespace wharvel {
namespace {

using test::Listener;
using test::RefusingPort;
using test::SilentPort;
using Clock = std::chrono::steady_clock;

ScanConfiguration configuration(std::string host, std::vector<std::uint16_t> ports,
                                std::chrono::nanoseconds timeout, std::int64_t maxConcurrent)
{
    ScanConfiguration c;
    c.host = std::move(host);
    c.ports = std::move(ports);
    c.timeout = timeout;
    c.maxConcurrent = maxConcurrent;
    return c;
}

// Every progress report of one scan, in the order they came.
struct ProgressLog
{
    ScanProgress callback()
    {
        return [this](std::int64_t completed, std::int64_t total) {
            reports.emplace_back(completed, total);
        };
    }
    void expectCounting(std::int64_t upTo, std::int64_t total) const
    {
        ASSERT_EQ(reports.size(), static_cast<std::size_t>(upTo));
        for (std::int64_t i = 0; i < upTo; ++i) {
            EXPECT_EQ(reports[static_cast<std::size_t>(i)].first, i + 1);
            EXPECT_EQ(reports[static_cast<std::size_t>(i)].second, total);
        }
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
};

std::set<std::uint16_t> openPorts(const std::vector<ScanResult>& results)
{
    std::set<std::uint16_t> open;
    for (const auto& r : results) {
        if (r.isOpen)
            open.insert(r.port);
    }
    return open;
}

TEST(RemoteScanner, ListenersAreOpenOthersClosedAndResultsSortedByPort)
{
    const int descriptorsBefore = test::openDescriptorCount();
    const Listener listeners[3];
    const RefusingPort refusing[3];
    // Deliberately not in port order.
    std::vector<std::uint16_t> ports{refusing[1].port,  listeners[2].port, refusing[0].port,
                                     listeners[0].port, refusing[2].port,  listeners[1].port};
    std::set<std::uint16_t> expectedOpen{listeners[0].port, listeners[1].port, listeners[2].port};

    RemoteScanner scanner;
    ProgressLog progress;
    const auto outcome =
        scanner.scan(configuration("127.0.0.1", ports, 5s, 2), progress.callback());

    ASSERT_TRUE(outcome.hasValue());
    const auto& results = *outcome;
    ASSERT_EQ(results.size(), ports.size());
    EXPECT_TRUE(std::is_sorted(results.begin(), results.end(),
                               [](const auto& a, const auto& b) { return a.port < b.port; }));
    std::set<std::string> ids;
    for (const auto& r : results) {
        SCOPED_TRACE(r.port);
        ids.insert(toString(r.id));
        EXPECT_EQ(r.host, "127.0.0.1");
        EXPECT_EQ(r.isOpen, expectedOpen.count(r.port) == 1);
        if (r.isOpen) {
            ASSERT_TRUE(r.latency.has_value());
            EXPECT_GT(*r.latency, 0ns);
            EXPECT_LT(*r.latency, 5s);
            const auto name = serviceName(r.port);
            EXPECT_EQ(r.serviceName, name ? std::optional<std::string>(*name) : std::nullopt);
        } else {
            EXPECT_FALSE(r.latency.has_value());
            EXPECT_FALSE(r.serviceName.has_value());
        }
    }
    EXPECT_EQ(ids.size(), results.size());
    progress.expectCounting(6, 6);

    // Each listener saw exactly one connection, which was closed with nothing sent.
    for (const auto& listener : listeners) {
        EXPECT_EQ(listener.acceptAndRead(), "");
        EXPECT_FALSE(listener.hasPendingConnection());
    }
    EXPECT_EQ(test::openDescriptorCount(), descriptorsBefore + 6); // only the test's own
}

TEST(RemoteScanner, EmptyPortListGivesNoResultsAndNoProgress)
{
    RemoteScanner scanner;
    ProgressLog progress;
    const auto outcome = scanner.scan(configuration("127.0.0.1", {}, 1s, 10), progress.callback());
    ASSERT_TRUE(outcome.hasValue());
    EXPECT_TRUE(outcome->empty());
    EXPECT_TRUE(progress.reports.empty());
}

// With a window of one, each probe finishes before the next starts, in list order: when
// the k-th report arrives, exactly the first k listeners have been reached.
TEST(RemoteScanner, WindowOfOneProbesOneAtATimeInListOrder)
{
    for (const std::int64_t maxConcurrent : {1, 0, -3}) {
        SCOPED_TRACE(maxConcurrent);
        const Listener listeners[5];
        const std::vector<std::size_t> order{3, 0, 4, 1, 2};
        std::vector<std::uint16_t> ports;
        for (std::size_t i : order)
            ports.push_back(listeners[i].port);

        std::vector<std::string> mismatches;
        RemoteScanner scanner;
        const auto outcome =
            scanner.scan(configuration("127.0.0.1", ports, 5s, maxConcurrent),
                         [&](std::int64_t completed, std::int64_t) {
                             for (std::size_t k = 0; k < order.size(); ++k) {
                                 const bool reached = listeners[order[k]].hasPendingConnection();
                                 if (reached != (static_cast<std::int64_t>(k) < completed))
                                     mismatches.push_back("after " + std::to_string(completed) +
                                                          " probes, listener " + std::to_string(k));
                             }
                         });
        ASSERT_TRUE(outcome.hasValue());
        EXPECT_EQ(openPorts(*outcome).size(), 5u);
        EXPECT_TRUE(mismatches.empty()) << mismatches.front();
    }
}

TEST(RemoteScanner, WideWindowStartsEveryProbeBeforeTheFirstWait)
{
    for (const std::int64_t maxConcurrent : {4, 1000}) {
        SCOPED_TRACE(maxConcurrent);
        const Listener listeners[4];
        std::vector<std::uint16_t> ports;
        for (const auto& l : listeners)
            ports.push_back(l.port);
        int reachedAtFirstReport = -1;
        RemoteScanner scanner;
        const auto outcome = scanner.scan(configuration("127.0.0.1", ports, 5s, maxConcurrent),
                                          [&](std::int64_t completed, std::int64_t) {
                                              if (completed != 1)
                                                  return;
                                              reachedAtFirstReport = 0;
                                              for (const auto& l : listeners)
                                                  reachedAtFirstReport += l.hasPendingConnection();
                                          });
        ASSERT_TRUE(outcome.hasValue());
        EXPECT_EQ(reachedAtFirstReport, 4);
    }
}

TEST(RemoteScanner, PortThatNeverAnswersEndsClosedAfterTheTimeout)
{
    const int descriptorsBefore = test::openDescriptorCount();
    const SilentPort silent;
    const Listener open;
    RemoteScanner scanner;
    ProgressLog progress;
    const auto started = Clock::now();
    const auto outcome = scanner.scan(
        configuration("127.0.0.1", {silent.port, open.port}, 600ms, 10), progress.callback());
    const auto elapsed = Clock::now() - started;

    ASSERT_TRUE(outcome.hasValue());
    EXPECT_EQ(openPorts(*outcome), std::set<std::uint16_t>{open.port});
    EXPECT_GE(elapsed, 600ms);
    EXPECT_LT(elapsed, 10s);
    progress.expectCounting(2, 2);
    // The silent probe's socket is gone: only the test's own three remain.
    EXPECT_EQ(test::openDescriptorCount(), descriptorsBefore + 3);
}

TEST(RemoteScanner, CancelWhileStartingProbesFailsTheScan)
{
    const int descriptorsBefore = test::openDescriptorCount();
    const SilentPort silent;
    RemoteScanner scanner;
    ProgressLog progress;
    std::atomic<bool> done = false;
    std::thread canceller([&] {
        // Once a probe waits on the silent port the scan has begun, with four ports to start.
        const auto deadline = Clock::now() + 20s;
        while (!done && silent.unansweredAttempts().empty() && Clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        scanner.cancel();
    });
    const auto started = Clock::now();
    const auto outcome =
        scanner.scan(configuration("127.0.0.1", std::vector<std::uint16_t>(6, silent.port), 30s, 2),
                     progress.callback());
    const auto elapsed = Clock::now() - started;
    done = true;
    canceller.join();

    ASSERT_FALSE(outcome.hasValue());
    EXPECT_EQ(outcome.error(), RemoteScanError::cancelled);
    EXPECT_EQ(description(outcome.error()), "The scan was cancelled.");
    EXPECT_LT(elapsed, 15s);
    EXPECT_TRUE(progress.reports.empty());
    EXPECT_EQ(test::openDescriptorCount(), descriptorsBefore + 2);
}

TEST(RemoteScanner, CancelAfterEveryProbeStartedReturnsAllResults)
{
    const SilentPort silent;
    const Listener first, second;
    RemoteScanner scanner;
    std::vector<std::int64_t> reports;
    const auto started = Clock::now();
    const auto outcome = scanner.scan(
        configuration("127.0.0.1", {first.port, silent.port, second.port}, 30s, 10),
        [&](std::int64_t completed, std::int64_t total) {
            reports.push_back(completed);
            EXPECT_EQ(total, 3);
            if (completed == 2)
                scanner.cancel(); // both listeners answered; the silent probe is unfinished
        });
    ASSERT_TRUE(outcome.hasValue());
    EXPECT_LT(Clock::now() - started, 15s);
    ASSERT_EQ(outcome->size(), 3u);
    EXPECT_EQ(openPorts(*outcome), (std::set<std::uint16_t>{first.port, second.port}));
    EXPECT_EQ(reports, (std::vector<std::int64_t>{1, 2, 3}));
}

// A time-out too long to add to the clock must not wrap into the past and end the
// probe at once.
TEST(RemoteScanner, HugeTimeoutWaitsInsteadOfExpiringAtOnce)
{
    const SilentPort silent;
    RemoteScanner scanner;
    std::atomic<bool> done = false;
    std::atomic<bool> waitedForTheResend = false;
    std::thread canceller([&] {
        // The kernel sends the SYN again after a second without an answer: a probe still
        // waiting then did not expire at once. A bound ends the wait if it never comes.
        const auto deadline = Clock::now() + 20s;
        while (!done && Clock::now() < deadline) {
            const std::vector<int> attempts = silent.unansweredAttempts();
            if (attempts.size() == 1 && attempts[0] > 0) {
                waitedForTheResend = true;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        scanner.cancel();
    });
    const auto outcome = scanner.scan(
        configuration("127.0.0.1", {silent.port}, std::chrono::nanoseconds::max(), 1), {});
    done = true;
    canceller.join();
    EXPECT_TRUE(waitedForTheResend);
    ASSERT_TRUE(outcome.hasValue()); // cancelled after its only probe had started
    EXPECT_FALSE(outcome->front().isOpen);
}

// A second scan cancels the first, in whichever phase the first one is.
TEST(RemoteScanner, NewScanCancelsTheRunningOne)
{
    const struct
    {
        const char* phase;
        std::int64_t maxConcurrent;
        bool firstFails;
    } cases[] = {{"launch", 1, true}, {"drain", 100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        const SilentPort silent;
        const Listener listener, other;
        RemoteScanner scanner;
        std::promise<void> firstReported;
        std::atomic<bool> reported = false;
        auto first = std::async(std::launch::async, [&] {
            return scanner.scan(
                configuration("127.0.0.1", {listener.port, silent.port, silent.port, silent.port},
                              30s, c.maxConcurrent),
                [&](std::int64_t, std::int64_t) {
                    if (!reported.exchange(true))
                        firstReported.set_value();
                });
        });
        ASSERT_EQ(firstReported.get_future().wait_for(20s), std::future_status::ready);
        const auto second = scanner.scan(configuration("127.0.0.1", {other.port}, 5s, 10), {});
        ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
        const auto firstOutcome = first.get();

        ASSERT_TRUE(second.hasValue());
        EXPECT_EQ(openPorts(*second), std::set<std::uint16_t>{other.port});
        EXPECT_EQ(firstOutcome.hasValue(), !c.firstFails);
        if (firstOutcome.hasValue()) {
            EXPECT_EQ(firstOutcome->size(), 4u);
            EXPECT_EQ(openPorts(*firstOutcome), std::set<std::uint16_t>{listener.port});
        }
    }
}

TEST(RemoteScanner, DestroyingTheScannerCancelsItsRunningScan)
{
    const SilentPort silent;
    const Listener listener;
    auto scanner = std::make_unique<RemoteScanner>();
    std::promise<void> firstReported;
    std::atomic<bool> reported = false;
    auto scan = std::async(std::launch::async, [&, raw = scanner.get()] {
        return raw->scan(
            configuration("127.0.0.1", {listener.port, silent.port, silent.port}, 30s, 1),
            [&](std::int64_t, std::int64_t) {
                if (!reported.exchange(true))
                    firstReported.set_value();
            });
    });
    ASSERT_EQ(firstReported.get_future().wait_for(20s), std::future_status::ready);
    scanner.reset();
    ASSERT_EQ(scan.wait_for(20s), std::future_status::ready);
    const auto outcome = scan.get();
    ASSERT_FALSE(outcome.hasValue());
    EXPECT_EQ(outcome.error(), RemoteScanError::cancelled);
}

TEST(RemoteScanner, ResolvesNamesAndAddressLiterals)
{
    const Listener v4("127.0.0.1");
    const Listener v6("::1");
    const RefusingPort refusing;
    const struct
    {
        const char* host;
        std::uint16_t port;
        bool open;
    } cases[] = {
        {"localhost", v4.port, true}, {"127.0.0.1", v4.port, true},
        {"::1", v6.port, true},       {"127.0.0.1", refusing.port, false},
        {"127.0.0.1", 0, false},      {"0:0:0:0:0:0:0:1", v6.port, true},
    };
    RemoteScanner scanner;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " port " + std::to_string(c.port));
        const auto outcome = scanner.scan(configuration(c.host, {c.port}, 5s, 10), {});
        ASSERT_TRUE(outcome.hasValue());
        ASSERT_EQ(outcome->size(), 1u);
        EXPECT_EQ(outcome->front().isOpen, c.open);
        EXPECT_EQ(outcome->front().host, c.host);
    }
}

// A family choice keeps only that family's addresses: a literal of the other family has none.
// Scanning each address gives one result per port and address, naming the address.
TEST(RemoteScanner, FamilyChoiceAndOneResultPerAddress)
{
    const Listener v4("127.0.0.1");
    const RefusingPort refusing;
    RemoteScanner scanner;
    struct Case
    {
        const char* host;
        AddressFamily family;
        bool resolves;
    };
    for (const Case& c :
         {Case{"127.0.0.1", AddressFamily::ipv4, true},
          Case{"127.0.0.1", AddressFamily::ipv6, false}, Case{"::1", AddressFamily::ipv4, false},
          Case{"::1", AddressFamily::ipv6, true}, Case{"::1", AddressFamily::any, true}}) {
        SCOPED_TRACE(std::string(c.host) + " family " + std::to_string(int(c.family)));
        ScanConfiguration config = configuration(c.host, {v4.port}, 5s, 10);
        config.family = c.family;
        const auto outcome = scanner.scan(config, {});
        if (!c.resolves) {
            ASSERT_FALSE(outcome.hasValue());
            EXPECT_EQ(outcome.error(), RemoteScanError::cannotResolveHost);
            continue;
        }
        ASSERT_TRUE(outcome.hasValue());
        EXPECT_EQ(outcome->front().address, "");
    }

    ScanConfiguration each = configuration("127.0.0.1", {refusing.port, v4.port}, 5s, 10);
    each.eachAddress = true;
    std::vector<std::int64_t> totals;
    const auto outcome =
        scanner.scan(each, [&](std::int64_t, std::int64_t total) { totals.push_back(total); });
    ASSERT_TRUE(outcome.hasValue());
    ASSERT_EQ(outcome->size(), 2u);
    for (const ScanResult& r : *outcome) {
        EXPECT_EQ(r.address, "127.0.0.1");
        EXPECT_EQ(r.isOpen, r.port == v4.port);
    }
    EXPECT_EQ(totals, (std::vector<std::int64_t>{2, 2}));
}

// The tests below build their own network namespace: every port is free there, so
// well-known ports can be listened on, and nothing a name look-up sends can leave.

TEST(RemoteScannerInNamespace, OpenWellKnownPortsCarryTheirServiceNames)
{
    const bool ran = test::runInFreshNetworkNamespace([] {
        const Listener ssh("127.0.0.1", 22), dev("127.0.0.1", 3000), unnamed("127.0.0.1", 81);
        RemoteScanner scanner;
        const auto outcome =
            scanner.scan(configuration("127.0.0.1", {3000, 81, 23, 22}, 5s, 100), {});
        ASSERT_TRUE(outcome.hasValue());
        const auto& r = *outcome;
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(r[0].port, 22);
        EXPECT_EQ(r[0].serviceName, "SSH");
        EXPECT_EQ(r[1].port, 23); // refused: no name even though the table has one
        EXPECT_FALSE(r[1].isOpen);
        EXPECT_FALSE(r[1].serviceName.has_value());
        EXPECT_EQ(r[2].port, 81);
        EXPECT_TRUE(r[2].isOpen);
        EXPECT_FALSE(r[2].serviceName.has_value());
        EXPECT_EQ(r[3].port, 3000);
        EXPECT_EQ(r[3].serviceName, "Dev Server");
    });
    if (!ran)
        GTEST_SKIP() << "needs root for a network namespace";
}

// A host that gives no address is an error of its own, not a host whose ports are all closed:
// nothing is probed and no progress is reported.
TEST(RemoteScannerInNamespace, UnresolvableOrEmptyHostIsAnError)
{
    const bool ran = test::runInFreshNetworkNamespace([] {
        const Listener listener("127.0.0.1", 8080);
        for (const char* host :
             {"no-such-host.invalid", "", "300.1.2.3", "999.1.1.1", "bad host\n"}) {
            SCOPED_TRACE(host);
            RemoteScanner scanner;
            ProgressLog progress;
            const auto outcome =
                scanner.scan(configuration(host, {8080, 22, 1}, 5s, 10), progress.callback());
            ASSERT_FALSE(outcome.hasValue());
            EXPECT_EQ(outcome.error(), RemoteScanError::cannotResolveHost);
            EXPECT_EQ(description(outcome.error(), host),
                      "Cannot resolve host " + std::string(host));
            EXPECT_TRUE(progress.reports.empty());
        }
    });
    if (!ran)
        GTEST_SKIP() << "needs root for a network namespace";
}

// With a single ephemeral port, the kernel must pick the probed port itself as the
// source port, and the SYN meets its own socket. That connection is not a listener.
TEST(RemoteScannerInNamespace, SelfConnectIsClosed)
{
    const bool ran = test::runInFreshNetworkNamespace([] {
        ASSERT_TRUE(test::setEphemeralPortRange(40000, 40000));
        const Listener listener("127.0.0.1", 5000);
        RemoteScanner scanner;
        const auto outcome = scanner.scan(configuration("127.0.0.1", {40000, 5000}, 5s, 1), {});
        ASSERT_TRUE(outcome.hasValue());
        EXPECT_EQ(openPorts(*outcome), std::set<std::uint16_t>{5000});
    });
    if (!ran)
        GTEST_SKIP() << "needs root for a network namespace";
}

// Far more probes in flight than descriptors: the scan waits for descriptors to free up
// and retries, rather than reporting open ports as closed.
TEST(RemoteScannerInNamespace, LowDescriptorLimitStillGivesCorrectResults)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a network namespace";
    const std::string failure = test::runInChildProcess([]() -> std::string {
        if (!test::enterFreshNetworkNamespace())
            return "could not enter a network namespace";
        const std::vector<std::uint16_t> listening{7, 100, 101, 250, 333, 480, 599, 600};
        std::vector<Listener> listeners;
        for (std::uint16_t port : listening)
            listeners.emplace_back("127.0.0.1", port);
        const rlimit limit{64, 64};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return "setrlimit failed";
        std::vector<std::uint16_t> ports(600);
        for (std::size_t i = 0; i < ports.size(); ++i)
            ports[i] = static_cast<std::uint16_t>(i + 1);

        RemoteScanner scanner;
        std::int64_t reports = 0;
        const auto outcome = scanner.scan(configuration("127.0.0.1", ports, 5s, 500),
                                          [&](std::int64_t, std::int64_t) { ++reports; });
        if (!outcome.hasValue())
            return "the scan failed";
        if (outcome->size() != ports.size() || reports != 600)
            return "missing results or reports";
        const auto open = openPorts(*outcome);
        if (open != std::set<std::uint16_t>(listening.begin(), listening.end()))
            return "wrong open set: " + std::to_string(open.size()) + " open ports";
        return {};
    });
    EXPECT_EQ(failure, "");
}

// Out of descriptors with no probe of its own in flight, a scan cannot wait for one to free
// up: the ports it could not probe are not "closed", the scan fails.
TEST(RemoteScanner, DescriptorShortageThatCannotBeWaitedOutFailsTheScan)
{
    WHARVEL_SKIP_WITHOUT_SPARE_DESCRIPTORS();
    const Listener listener;
    const std::string failure = test::runInChildProcess([port = listener.port]() -> std::string {
        RemoteScanner scanner;
        const rlimit limit{64, 64};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return "setrlimit failed";
        std::vector<int> taken;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            taken.push_back(fd);
        // Room for the scan's wake-up descriptor and its epoll instance, not for a socket.
        for (int i = 0; i < 2 && !taken.empty(); ++i) {
            ::close(taken.back());
            taken.pop_back();
        }
        std::int64_t reports = 0;
        const auto outcome = scanner.scan(configuration("127.0.0.1", {port, 1, 2}, 5s, 10),
                                          [&](std::int64_t, std::int64_t) { ++reports; });
        if (outcome.hasValue())
            return "the scan gave " + std::to_string(openPorts(*outcome).size()) + " open ports";
        if (outcome.error() != RemoteScanError::outOfResources)
            return "wrong error: " + std::string(description(outcome.error()));
        return reports == 0 ? "" : "progress was reported";
    });
    EXPECT_EQ(failure, "");
}

// With three free ephemeral ports towards a silent port, the later probes to it cannot
// even start (EADDRNOTAVAIL). They wait for the earlier ones instead of giving up, so the
// scan takes several time-outs, and every probe still gets its outcome.
TEST(RemoteScannerInNamespace, EphemeralPortShortageMakesProbesWait)
{
    const bool ran = test::runInFreshNetworkNamespace([] {
        ASSERT_TRUE(test::setEphemeralPortRange(40000, 40003));
        const SilentPort silent(6000); // its filler connection holds one of the four
        RemoteScanner scanner;
        ProgressLog progress;
        const auto started = Clock::now();
        const auto outcome = scanner.scan(
            configuration("127.0.0.1", std::vector<std::uint16_t>(7, 6000), 400ms, 100),
            progress.callback());
        const auto elapsed = Clock::now() - started;
        ASSERT_TRUE(outcome.hasValue());
        EXPECT_EQ(outcome->size(), 7u);
        EXPECT_TRUE(openPorts(*outcome).empty());
        progress.expectCounting(7, 7);
        EXPECT_GE(elapsed, 1200ms); // three rounds of at most three probes
    });
    if (!ran)
        GTEST_SKIP() << "needs root for a network namespace";
}

} // namespace
} // namespace wharvel
