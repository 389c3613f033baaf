// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/RemoteScanViewModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "concurrency/BackgroundExecutor.h"
#include "settings/Preferences.h"
#include "support/FakeServices.h"
#include "support/Gate.h"
#include "support/QtPrinters.h"
#include "support/QtWait.h"

using namespace std::chrono_literals;
using testing::_;
using testing::Invoke;
using testing::NiceMock;

namespace wharvel::test {
namespace {

ScanResult result(const std::string& host, std::uint16_t port, bool open)
{
    ScanResult r;
    r.host = host;
    r.port = port;
    r.isOpen = open;
    if (open) {
        r.serviceName = "svc";
        r.latency = 1ms;
    }
    return r;
}

// Reports every probe, then returns one result per port; `open` ports are open.
auto scanReporting(std::vector<std::uint16_t> open, ScanConfiguration* seen = nullptr)
{
    return [open, seen](const ScanConfiguration& config, const ScanProgress& progress) {
        if (seen)
            *seen = config;
        std::vector<ScanResult> results;
        const auto total = static_cast<std::int64_t>(config.ports.size());
        std::int64_t done = 0;
        for (std::uint16_t port : config.ports) {
            results.push_back(
                result(config.host, port, std::find(open.begin(), open.end(), port) != open.end()));
            progress(++done, total);
        }
        return RemoteScanOutcome(std::move(results));
    };
}

class RemoteScanViewModelTest : public testing::Test
{
protected:
    RemoteScanViewModelTest() : scanner(std::make_shared<NiceMock<MockRemoteScanner>>()) {}

    QString iniPath() const { return dir.filePath(QStringLiteral("wharvel.ini")); }

    std::unique_ptr<RemoteScanViewModel> makeViewModel()
    {
        preferences = std::make_shared<Preferences>(iniPath());
        return std::make_unique<RemoteScanViewModel>(scanner, preferences);
    }

    static void scanAndWait(RemoteScanViewModel& vm)
    {
        QSignalSpy finished(&vm, &RemoteScanViewModel::scanFinished);
        vm.startScan();
        ASSERT_TRUE(vm.isScanning());
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        // Progress reports posted before the outcome have been applied by now.
        spin(20ms);
    }

    QTemporaryDir dir;
    std::shared_ptr<NiceMock<MockRemoteScanner>> scanner;
    std::shared_ptr<Preferences> preferences;
};

TEST(RemoteScanRules, StrideTimeoutAndCommonPorts)
{
    const std::pair<std::int64_t, std::int64_t> strides[] = {
        {0, 1}, {1, 1}, {19, 1}, {20, 1}, {39, 1}, {40, 2}, {50, 2}, {1000, 50}, {1024, 51}};
    for (auto [ports, stride] : strides)
        EXPECT_EQ(RemoteScanViewModel::progressStride(ports), stride) << ports;

    const std::pair<double, std::chrono::milliseconds> timeouts[] = {
        {0.5, 500ms},
        {2.25, 2250ms},
        {10.0, 10s},
        {0.0015, 1ms},
        {-1.0, 0ms},
        {std::nan(""), 0ms},
        {std::numeric_limits<double>::infinity(), 24h},
    };
    for (auto [seconds, duration] : timeouts)
        EXPECT_EQ(RemoteScanViewModel::timeoutDuration(seconds), duration) << seconds;

    const auto common = RemoteScanViewModel::commonPorts();
    ASSERT_EQ(common.size(), 50U);
    EXPECT_TRUE(std::is_sorted(common.begin(), common.end()));
    EXPECT_EQ(common.front(), 20);
    EXPECT_EQ(common.back(), 27018);
    EXPECT_EQ(std::count(common.begin(), common.end(), 443), 1);
}

TEST_F(RemoteScanViewModelTest, EmptyHostIsRejectedAndNothingElseChanges)
{
    EXPECT_CALL(*scanner, scan(_, _)).Times(0);
    auto vm = makeViewModel();
    for (const char* text : {"", "   ", " \t\n "}) {
        vm->setHost(QString::fromUtf8(text));
        vm->startScan();
        EXPECT_EQ(vm->errorMessage(), QStringLiteral("Enter a valid hostname or IP address"));
        EXPECT_FALSE(vm->isScanning());
        EXPECT_EQ(vm->portsTotal(), 0);
        EXPECT_FALSE(vm->statusText());
    }
}

TEST_F(RemoteScanViewModelTest, CommonPortsScanWithTrimmedHostStrideTwoAndOpenResultsOnly)
{
    ScanConfiguration seen;
    EXPECT_CALL(*scanner, scan(_, _)).WillOnce(Invoke(scanReporting({22, 443}, &seen)));
    auto vm = makeViewModel();
    vm->setHost(QStringLiteral("  host.test \n"));
    vm->setTimeout(0.5);
    vm->setMaxConcurrent(7);
    std::vector<qint64> checked;
    std::vector<std::optional<QString>> statuses;
    QObject::connect(vm.get(), &RemoteScanViewModel::portsCheckedChanged, vm.get(),
                     [&] { checked.push_back(vm->portsChecked()); });
    QObject::connect(vm.get(), &RemoteScanViewModel::statusTextChanged, vm.get(),
                     [&] { statuses.push_back(vm->statusText()); });
    scanAndWait(*vm);

    EXPECT_EQ(seen.host, "host.test");
    EXPECT_EQ(seen.ports, std::vector<std::uint16_t>(RemoteScanViewModel::commonPorts().begin(),
                                                     RemoteScanViewModel::commonPorts().end()));
    EXPECT_EQ(seen.timeout, 500ms);
    EXPECT_EQ(seen.maxConcurrent, 7);
    EXPECT_EQ(vm->portsTotal(), 50);
    std::vector<qint64> expected;
    for (qint64 n = 2; n <= 50; n += 2)
        expected.push_back(n);
    EXPECT_EQ(checked, expected);
    EXPECT_DOUBLE_EQ(vm->progress(), 1.0);

    ASSERT_EQ(vm->results().size(), 2U);
    EXPECT_EQ(vm->results()[0].port, 22);
    EXPECT_EQ(vm->results()[1].port, 443);
    EXPECT_EQ(vm->recentHosts(), QStringList{QStringLiteral("host.test")});
    // The status line shows the host as typed.
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(),
              QStringLiteral("Scanning   host.test \n \u2014 0 of 50 ports checked"));
    EXPECT_EQ(vm->statusText(), QStringLiteral("2 open ports found on   host.test \n"));
}

TEST_F(RemoteScanViewModelTest, StatusLineShowsAHostWithPercentSignsAsTyped)
{
    Gate release;
    EXPECT_CALL(*scanner, scan(_, _))
        .WillOnce(Invoke([&](const ScanConfiguration& config, const ScanProgress& progress) {
            release.waitOpen();
            return scanReporting({})(config, progress);
        }));
    auto vm = makeViewModel();
    vm->setHost(QStringLiteral("a%2b%1"));
    QSignalSpy finished(vm.get(), &RemoteScanViewModel::scanFinished);
    vm->startScan();
    EXPECT_EQ(vm->statusText(), QStringLiteral("Scanning a%2b%1 \u2014 0 of 50 ports checked"));
    release.open();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(vm->statusText(), QStringLiteral("0 open ports found on a%2b%1"));
}

TEST_F(RemoteScanViewModelTest, CustomRangesAndTheInvertedRange)
{
    ScanConfiguration seen;
    ON_CALL(*scanner, scan(_, _)).WillByDefault(Invoke(scanReporting({}, &seen)));
    auto vm = makeViewModel();
    vm->setHost(QStringLiteral("h"));
    vm->setShowAdvancedOptions(true);

    std::vector<qint64> checked;
    QObject::connect(vm.get(), &RemoteScanViewModel::portsCheckedChanged, vm.get(),
                     [&] { checked.push_back(vm->portsChecked()); });
    scanAndWait(*vm); // the default range 1 to 1024
    ASSERT_EQ(seen.ports.size(), 1024U);
    EXPECT_EQ(seen.ports.front(), 1);
    EXPECT_EQ(seen.ports.back(), 1024);
    EXPECT_EQ(checked.size(), 21U); // 20 multiples of 51, then the final 1024
    EXPECT_EQ(checked[0], 51);
    EXPECT_EQ(checked.back(), 1024);
    EXPECT_EQ(vm->statusText(), QStringLiteral("0 open ports found on h"));

    vm->setPortRangeStart(65535);
    vm->setPortRangeEnd(65535);
    scanAndWait(*vm);
    EXPECT_EQ(seen.ports, std::vector<std::uint16_t>{65535});

    // An inverted range is refused with a message; nothing is scanned or reset.
    EXPECT_CALL(*scanner, scan(_, _)).Times(0);
    vm->setPortRangeStart(100);
    vm->setPortRangeEnd(99);
    vm->startScan();
    EXPECT_FALSE(vm->isScanning());
    ASSERT_TRUE(vm->errorMessage());
    EXPECT_TRUE(vm->errorMessage()->contains(QStringLiteral("range")));
    EXPECT_EQ(vm->portsTotal(), 1);

    // With the options closed the range does not matter.
    testing::Mock::VerifyAndClearExpectations(scanner.get());
    ON_CALL(*scanner, scan(_, _)).WillByDefault(Invoke(scanReporting({}, &seen)));
    vm->setShowAdvancedOptions(false);
    scanAndWait(*vm);
    EXPECT_EQ(seen.ports.size(), 50U);
    EXPECT_FALSE(vm->errorMessage());
}

TEST_F(RemoteScanViewModelTest, RecentHostsNewestFirstAtMostTenAndStoredAtOnce)
{
    ON_CALL(*scanner, scan(_, _)).WillByDefault(Invoke(scanReporting({80})));
    auto vm = makeViewModel();
    for (int i = 1; i <= 10; ++i) {
        vm->setHost(QStringLiteral("host%1").arg(i));
        scanAndWait(*vm);
    }
    ASSERT_EQ(vm->recentHosts().size(), 10);
    EXPECT_EQ(vm->recentHosts().front(), QStringLiteral("host10"));
    EXPECT_EQ(vm->recentHosts().back(), QStringLiteral("host1"));

    // A known host keeps its place.
    QSignalSpy hostsSpy(vm.get(), &RemoteScanViewModel::recentHostsChanged);
    vm->setHost(QStringLiteral("host5"));
    scanAndWait(*vm);
    EXPECT_EQ(hostsSpy.count(), 0);
    EXPECT_EQ(vm->recentHosts()[5], QStringLiteral("host5"));

    // The eleventh drops the oldest.
    vm->setHost(QStringLiteral("host11"));
    scanAndWait(*vm);
    EXPECT_EQ(vm->recentHosts().size(), 10);
    EXPECT_EQ(vm->recentHosts().front(), QStringLiteral("host11"));
    EXPECT_FALSE(vm->recentHosts().contains(QStringLiteral("host1")));

    preferences->sync();
    EXPECT_EQ(Preferences(iniPath()).recentHosts(), vm->recentHosts());

    vm->removeRecentHost(QStringLiteral("host7"));
    vm->removeRecentHost(QStringLiteral("HOST8")); // exact comparison: nothing removed
    EXPECT_EQ(vm->recentHosts().size(), 9);
    preferences->sync();
    EXPECT_EQ(Preferences(iniPath()).recentHosts(), vm->recentHosts());

    vm->clearRecentHosts();
    preferences->sync();
    EXPECT_TRUE(vm->recentHosts().isEmpty());
    EXPECT_TRUE(Preferences(iniPath()).recentHosts().isEmpty());
}

TEST_F(RemoteScanViewModelTest, StoredHistoryOfMoreThanTenIsCutWithoutRewriting)
{
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many.append(QStringLiteral("h%1").arg(i));
    {
        Preferences writer(iniPath());
        writer.setRecentHosts(many);
    }
    auto vm = makeViewModel();
    EXPECT_EQ(vm->recentHosts(), many.mid(0, 10));
    EXPECT_EQ(preferences->recentHosts(), many);
}

// A scan that fails (the host does not resolve, or the machine ran out of descriptors) shows
// its error and nothing else: no results, no "0 open ports found", no recent host.
TEST_F(RemoteScanViewModelTest, FailedScanShowsItsErrorAndNoCount)
{
    const struct
    {
        RemoteScanError error;
        const char* message;
    } cases[] = {
        {RemoteScanError::cannotResolveHost, "Scan failed: Cannot resolve host nowhere.invalid"},
        {RemoteScanError::outOfResources,
         "Scan failed: This computer ran out of file descriptors or local ports for new "
         "connections."},
    };
    auto vm = makeViewModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_CALL(*scanner, scan(_, _))
            .WillOnce(testing::Return(RemoteScanOutcome(unexpected(c.error))))
            .WillOnce(Invoke([](const ScanConfiguration& config, const ScanProgress&) {
                return RemoteScanOutcome(std::vector<ScanResult>{result(config.host, 22, true)});
            }));
        vm->setHost(QStringLiteral(" nowhere.invalid "));
        QSignalSpy finished(vm.get(), &RemoteScanViewModel::scanFinished);
        vm->startScan();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        EXPECT_EQ(vm->errorMessage(), QString::fromUtf8(c.message));
        EXPECT_TRUE(vm->results().empty());
        EXPECT_FALSE(vm->statusText().has_value());
        EXPECT_TRUE(vm->recentHosts().isEmpty());

        // The next scan that works counts again.
        vm->setHost(QStringLiteral("somewhere.test"));
        vm->startScan();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
        EXPECT_FALSE(vm->errorMessage().has_value());
        EXPECT_EQ(vm->statusText(), QStringLiteral("1 open port found on somewhere.test"));
        vm->clearRecentHosts();
    }
}

TEST_F(RemoteScanViewModelTest, CancelWhileStartingProbesEndsWithTheFailure)
{
    Gate cancelled;
    ON_CALL(*scanner, cancel()).WillByDefault(Invoke([&] { cancelled.open(); }));
    EXPECT_CALL(*scanner, scan(_, _))
        .WillOnce(Invoke([&](const ScanConfiguration& config, const ScanProgress& progress) {
            progress(1, static_cast<std::int64_t>(config.ports.size()));
            progress(2, static_cast<std::int64_t>(config.ports.size()));
            cancelled.waitOpen();
            return RemoteScanOutcome(unexpected(RemoteScanError::cancelled));
        }));
    auto vm = makeViewModel();
    vm->setHost(QStringLiteral("slow.test"));
    QSignalSpy finished(vm.get(), &RemoteScanViewModel::scanFinished);
    vm->startScan();
    ASSERT_TRUE(cancelled.waitArrivals(1));
    spin(20ms);
    vm->cancelScan();
    EXPECT_FALSE(vm->isScanning());
    EXPECT_TRUE(vm->scanWasCancelled());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(vm->errorMessage(), QStringLiteral("Scan failed: The scan was cancelled."));
    EXPECT_TRUE(vm->results().empty());
    EXPECT_TRUE(vm->recentHosts().isEmpty());
    EXPECT_EQ(
        vm->statusText(),
        QStringLiteral("Scan cancelled \u2014 showing partial results (2 of 50 ports checked)"));
}

TEST_F(RemoteScanViewModelTest, CancelAfterTheLastProbeStartedShowsPartialResults)
{
    Gate cancelled;
    ON_CALL(*scanner, cancel()).WillByDefault(Invoke([&] { cancelled.open(); }));
    EXPECT_CALL(*scanner, scan(_, _))
        .WillOnce(Invoke([&](const ScanConfiguration& config, const ScanProgress& progress) {
            progress(10, 50);
            cancelled.waitOpen();
            std::vector<ScanResult> results;
            for (std::uint16_t port : config.ports)
                results.push_back(result(config.host, port, port == 22));
            return RemoteScanOutcome(std::move(results));
        }));
    auto vm = makeViewModel();
    vm->setHost(QStringLiteral("partial.test"));
    QSignalSpy finished(vm.get(), &RemoteScanViewModel::scanFinished);
    vm->startScan();
    ASSERT_TRUE(cancelled.waitArrivals(1));
    vm->cancelScan();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(vm->errorMessage());
    ASSERT_EQ(vm->results().size(), 1U);
    EXPECT_EQ(vm->recentHosts(), QStringList{QStringLiteral("partial.test")});
    EXPECT_EQ(
        vm->statusText(),
        QStringLiteral("Scan cancelled \u2014 showing partial results (10 of 50 ports checked)"));

    // A new scan clears the cancelled state.
    EXPECT_CALL(*scanner, scan(_, _)).WillOnce(Invoke(scanReporting({})));
    scanAndWait(*vm);
    EXPECT_FALSE(vm->scanWasCancelled());
    EXPECT_EQ(vm->statusText(), QStringLiteral("0 open ports found on partial.test"));
}

TEST_F(RemoteScanViewModelTest, OutcomeOfAReplacedScanIsDropped)
{
    Gate firstCancelled;
    Gate secondRelease;
    ON_CALL(*scanner, cancel()).WillByDefault(Invoke([&] { firstCancelled.open(); }));
    EXPECT_CALL(*scanner, scan(_, _))
        .WillOnce(Invoke([&](const ScanConfiguration& config, const ScanProgress& progress) {
            firstCancelled.waitOpen();
            secondRelease.waitArrivals(1); // return while the second scan runs
            progress(50, 50);
            return RemoteScanOutcome(std::vector<ScanResult>{result(config.host, 22, true)});
        }))
        .WillOnce(Invoke([&](const ScanConfiguration& config, const ScanProgress& progress) {
            progress(4, 50);
            secondRelease.waitOpen();
            return RemoteScanOutcome(std::vector<ScanResult>{result(config.host, 80, true)});
        }));
    auto vm = makeViewModel();
    vm->setHost(QStringLiteral("first.test"));
    QSignalSpy finished(vm.get(), &RemoteScanViewModel::scanFinished);
    vm->startScan();
    ASSERT_TRUE(firstCancelled.waitArrivals(1));
    vm->cancelScan();
    vm->setHost(QStringLiteral("second.test"));
    vm->startScan();
    ASSERT_TRUE(vm->isScanning());

    // The first scan returns now; the second is still running.
    spin(300ms);
    spin(100ms);
    EXPECT_TRUE(vm->isScanning());
    EXPECT_TRUE(vm->results().empty());
    EXPECT_EQ(vm->portsChecked(), 4);
    EXPECT_TRUE(vm->recentHosts().isEmpty());
    EXPECT_EQ(finished.count(), 0);

    secondRelease.open();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    ASSERT_EQ(vm->results().size(), 1U);
    EXPECT_EQ(vm->results()[0].port, 80);
    EXPECT_EQ(vm->recentHosts(), QStringList{QStringLiteral("second.test")});
}

TEST_F(RemoteScanViewModelTest, DestroyedDuringAScanCancelsIt)
{
    Gate cancelled;
    EXPECT_CALL(*scanner, cancel()).WillOnce(Invoke([&] { cancelled.open(); }));
    EXPECT_CALL(*scanner, scan(_, _))
        .WillOnce(Invoke([&](const ScanConfiguration&, const ScanProgress& progress) {
            cancelled.waitOpen();
            progress(50, 50);
            return RemoteScanOutcome(unexpected(RemoteScanError::cancelled));
        }));
    auto vm = makeViewModel();
    vm->setHost(QStringLiteral("gone.test"));
    vm->startScan();
    ASSERT_TRUE(cancelled.waitArrivals(1));
    vm.reset();
    backgroundExecutor().waitForIdle();
    spin(50ms);
}

} // namespace
} // namespace wharvel::test
