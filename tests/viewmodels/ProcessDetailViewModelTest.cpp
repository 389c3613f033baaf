// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/ProcessDetailViewModel.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <atomic>
#include <chrono>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "concurrency/BackgroundExecutor.h"
#include "support/FakeServices.h"
#include "support/Gate.h"
#include "support/QtPrinters.h"
#include "support/QtWait.h"

using namespace std::chrono_literals;
using testing::_;
using testing::Invoke;
using testing::NiceMock;
using testing::Return;

namespace wharvel::test {
namespace {

constexpr std::uint64_t second = 1'000'000'000;
constexpr std::int64_t signedSecond = 1'000'000'000;

ProcessStats statsWith(std::uint64_t cpuNanos, std::uint64_t memory = 4096,
                       double startDate = 1'700'000'000.0)
{
    return ProcessStats{memory, cpuNanos, startDate};
}

class ProcessDetailViewModelTest : public testing::Test
{
protected:
    ProcessDetailViewModelTest()
        : manager(std::make_shared<NiceMock<MockProcessManager>>()),
          resolver(std::make_shared<NiceMock<MockHostnameResolver>>()),
          vm(std::make_unique<ProcessDetailViewModel>(manager, resolver))
    {
        // Samples are taken by hand unless a test wants the timer.
        vm->setSampleInterval(1h);
        vm->setClock([this] { return std::chrono::nanoseconds(now.load()); });
    }

    // Runs `action` and waits for the sample it starts to be applied.
    void sample(const std::function<void()>& action)
    {
        QSignalSpy applied(vm.get(), &ProcessDetailViewModel::sampleApplied);
        action();
        ASSERT_TRUE(waitUntil([&] { return applied.count() == 1; }));
    }

    std::shared_ptr<NiceMock<MockProcessManager>> manager;
    std::shared_ptr<NiceMock<MockHostnameResolver>> resolver;
    std::atomic<std::int64_t> now = 1'000 * static_cast<std::int64_t>(second);
    std::unique_ptr<ProcessDetailViewModel> vm;
};

TEST_F(ProcessDetailViewModelTest, SelectionFillsMemoryAndStartThenCpuFromTheSecondSample)
{
    const std::vector<PortInfo> ports = {makePort(42, "redis", 6379),
                                         makePort(42, "redis", 6380, "::")};
    EXPECT_CALL(*manager, stats(42))
        .WillOnce(Return(statsWith(5 * second, 1000, 1'700'000'000.5)))
        .WillOnce(Return(statsWith(6 * second, 2000, 1'800'000'000.0)));
    sample([&] { vm->select(42, ports); });
    EXPECT_EQ(vm->selectedPID(), 42);
    EXPECT_EQ(vm->processInfo(), ports[0].process);
    EXPECT_EQ(vm->ports(), ports);
    EXPECT_EQ(vm->memoryBytes(), 1000U);
    EXPECT_FALSE(vm->cpuPercent());
    ASSERT_TRUE(vm->startDate());
    EXPECT_EQ(vm->startDate()->toMSecsSinceEpoch(), 1'700'000'000'500LL);
    EXPECT_TRUE(vm->isTimerActive());

    now += 2 * second;
    sample([&] { vm->refreshStats(42); });
    ASSERT_TRUE(vm->cpuPercent());
    EXPECT_DOUBLE_EQ(*vm->cpuPercent(), 50.0);
    EXPECT_EQ(vm->memoryBytes(), 2000U);
    // The start date of the first sample is kept.
    EXPECT_EQ(vm->startDate()->toMSecsSinceEpoch(), 1'700'000'000'500LL);
}

TEST_F(ProcessDetailViewModelTest, CpuFigureFromTwoSamples)
{
    const struct
    {
        const char* name;
        std::uint64_t cpuBefore, cpuAfter;
        std::int64_t elapsed;
        std::optional<double> percent;
    } cases[] = {
        {"idle", 3 * second, 3 * second, 2 * second, 0.0},
        {"one processor", 0, 2 * second, 2 * second, 100.0},
        {"four processors capped", 0, 8 * second, 2 * second, 100.0},
        {"counter went back", 5 * second, 1 * second, 2 * second, 0.0},
        {"no time passed keeps the figure", 0, second, 0, std::nullopt},
        {"clock went back keeps the figure", 0, second, -signedSecond, std::nullopt},
        {"a quarter", 0, second / 2, 2 * second, 25.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CALL(*manager, stats(7))
            .WillOnce(Return(statsWith(c.cpuBefore)))
            .WillOnce(Return(statsWith(c.cpuAfter)));
        sample([&] { vm->select(7, {}); });
        EXPECT_FALSE(vm->processInfo());
        now += c.elapsed;
        sample([&] { vm->refreshStats(7); });
        EXPECT_EQ(vm->cpuPercent(), c.percent);
        vm->select(std::nullopt, {});
    }
}

TEST_F(ProcessDetailViewModelTest, ProcessThatExitsLosesFiguresButKeepsItsRecordAndStart)
{
    const std::vector<PortInfo> ports = {makePort(9, "worker", 9000)};
    EXPECT_CALL(*manager, stats(9))
        .WillOnce(Return(statsWith(0)))
        .WillOnce(Return(statsWith(second)))
        .WillRepeatedly(Return(std::nullopt));
    sample([&] { vm->select(9, ports); });
    now += 2 * second;
    sample([&] { vm->refreshStats(9); });
    ASSERT_TRUE(vm->cpuPercent());
    const auto start = vm->startDate();

    now += 2 * second;
    sample([&] { vm->refreshStats(9); });
    EXPECT_FALSE(vm->memoryBytes());
    EXPECT_FALSE(vm->cpuPercent());
    EXPECT_EQ(vm->startDate(), start);
    EXPECT_EQ(vm->processInfo(), ports[0].process);
    EXPECT_EQ(vm->ports(), ports);
}

TEST_F(ProcessDetailViewModelTest, NewSelectionResetsEverythingAndDropsTheOldSample)
{
    Gate slow;
    EXPECT_CALL(*manager, stats(1)).WillOnce(Invoke([&](pid_t) {
        slow.waitOpen();
        return std::optional(statsWith(0, 111));
    }));
    EXPECT_CALL(*manager, stats(2)).WillOnce(Return(statsWith(0, 222)));
    vm->select(1, {makePort(1, "one", 1)});
    ASSERT_TRUE(slow.waitArrivals(1));
    sample([&] { vm->select(2, {makePort(2, "two", 2)}); });
    slow.open();
    backgroundExecutor().waitForIdle();
    spin(50ms);
    EXPECT_EQ(vm->memoryBytes(), 222U);
    EXPECT_EQ(vm->processInfo()->name, "two");
}

// Sockets whose process cannot be seen: nothing to sample, but their peers are looked up;
// a sample still in flight for the process shown before is dropped.
TEST_F(ProcessDetailViewModelTest, SocketsWithoutAProcessAreShownWithoutFiguresAndNamedPeers)
{
    Gate slow;
    EXPECT_CALL(*manager, stats(1)).WillOnce(Invoke([&](pid_t) {
        slow.waitOpen();
        return std::optional(statsWith(0, 111));
    }));
    EXPECT_CALL(*resolver, resolve("10.0.0.1")).WillOnce(Return("db.example"));
    vm->select(1, {makePort(1, "one", 1)});
    ASSERT_TRUE(slow.waitArrivals(1));

    const std::vector<PortInfo> hidden = {
        makeHiddenPort(9, 0, "root", 5432, "10.0.0.2", "10.0.0.1", 40000)};
    QSignalSpy finished(vm.get(), &ProcessDetailViewModel::lookupFinished);
    vm->selectSockets(hidden);
    EXPECT_FALSE(vm->selectedPID());
    EXPECT_FALSE(vm->processInfo());
    EXPECT_EQ(vm->ports(), hidden);
    EXPECT_FALSE(vm->isTimerActive());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(vm->resolvedHostnames(),
              (QMap<QString, QString>{{QStringLiteral("10.0.0.1"), QStringLiteral("db.example")}}));
    slow.open();
    backgroundExecutor().waitForIdle();
    spin(50ms);
    EXPECT_FALSE(vm->memoryBytes());
    EXPECT_FALSE(vm->startDate());
}

TEST_F(ProcessDetailViewModelTest, ClearingAndReselectingStartsTheCpuFigureAfresh)
{
    EXPECT_CALL(*manager, stats(5)).WillRepeatedly(Return(statsWith(second)));
    sample([&] { vm->select(5, {makePort(5, "five", 5)}); });
    now += second;
    sample([&] { vm->refreshStats(5); });
    ASSERT_TRUE(vm->cpuPercent());

    QSignalSpy processSpy(vm.get(), &ProcessDetailViewModel::processInfoChanged);
    vm->select(std::nullopt, {});
    EXPECT_FALSE(vm->selectedPID());
    EXPECT_FALSE(vm->processInfo());
    EXPECT_TRUE(vm->ports().empty());
    EXPECT_FALSE(vm->memoryBytes());
    EXPECT_FALSE(vm->cpuPercent());
    EXPECT_FALSE(vm->startDate());
    EXPECT_FALSE(vm->isTimerActive());
    EXPECT_EQ(processSpy.count(), 1);

    now += second;
    sample([&] { vm->select(5, {makePort(5, "five", 5)}); });
    EXPECT_FALSE(vm->cpuPercent());
    EXPECT_TRUE(vm->memoryBytes());
}

TEST_F(ProcessDetailViewModelTest, SamplesOnTheRealTwoSecondTimer)
{
    std::atomic<std::uint64_t> cpu = 0;
    ON_CALL(*manager, stats(3)).WillByDefault(Invoke([&](pid_t) {
        cpu += second / 10;
        return std::optional(statsWith(cpu));
    }));
    vm->setClock({}); // the real monotonic clock
    vm->setSampleInterval(ProcessDetailViewModel::defaultSampleInterval);
    QElapsedTimer clock;
    clock.start();
    sample([&] { vm->select(3, {}); });
    EXPECT_FALSE(vm->cpuPercent());
    ASSERT_TRUE(waitUntil([&] { return vm->cpuPercent().has_value(); }));
    EXPECT_GE(clock.elapsed(), 1800); // coarse timers may fire up to 5% early
    EXPECT_GE(*vm->cpuPercent(), 0.0);
    EXPECT_LE(*vm->cpuPercent(), 100.0);
}

TEST_F(ProcessDetailViewModelTest, OneLookupPerAddressAndOnlyFoundNamesKept)
{
    EXPECT_CALL(*manager, stats(_)).WillRepeatedly(Return(std::nullopt));
    EXPECT_CALL(*resolver, resolve("10.0.0.1")).WillOnce(Return("db.example"));
    EXPECT_CALL(*resolver, resolve("127.0.0.1")).Times(2).WillRepeatedly(Return(std::nullopt));
    const std::vector<PortInfo> ports = {
        makePort(4, "app", 5000, "10.0.0.2", "10.0.0.1"),
        makePort(4, "app", 5001, "10.0.0.2", "10.0.0.1"),
        makePort(4, "app", 5002, "127.0.0.1", "127.0.0.1"),
        makePort(4, "app", 5003),
    };
    QSignalSpy namesSpy(vm.get(), &ProcessDetailViewModel::resolvedHostnamesChanged);
    QSignalSpy finished(vm.get(), &ProcessDetailViewModel::lookupFinished);
    vm->select(4, ports);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    EXPECT_EQ(vm->resolvedHostnames(),
              (QMap<QString, QString>{{QStringLiteral("10.0.0.1"), QStringLiteral("db.example")}}));
    EXPECT_EQ(namesSpy.count(), 1);
    EXPECT_TRUE(vm->pendingLookups().isEmpty());

    // A refresh asks again only for the address that found nothing.
    vm->setPorts(ports);
    vm->resolveHostnames(ports);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 3; }));
    backgroundExecutor().waitForIdle();
}

TEST_F(ProcessDetailViewModelTest, DroppedAddressCancelsItsLookupButKeepsFoundNames)
{
    EXPECT_CALL(*manager, stats(_)).WillRepeatedly(Return(std::nullopt));
    Gate slow;
    EXPECT_CALL(*resolver, resolve("192.0.2.1")).WillOnce(Return("found.example"));
    EXPECT_CALL(*resolver, resolve("192.0.2.2")).WillOnce(Invoke([&](const std::string&) {
        slow.waitOpen();
        return std::optional<std::string>("late.example");
    }));
    const auto a = makePort(6, "app", 1, "192.0.2.9", "192.0.2.1");
    const auto b = makePort(6, "app", 2, "192.0.2.9", "192.0.2.2");
    QSignalSpy finished(vm.get(), &ProcessDetailViewModel::lookupFinished);
    vm->select(6, {a, b});
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    ASSERT_TRUE(slow.waitArrivals(1));

    // Both connections close: the running look-up is dropped, the found name stays.
    vm->setPorts({});
    vm->resolveHostnames({});
    EXPECT_TRUE(vm->pendingLookups().isEmpty());
    slow.open();
    backgroundExecutor().waitForIdle();
    spin(50ms);
    EXPECT_EQ(vm->resolvedHostnames(), (QMap<QString, QString>{{QStringLiteral("192.0.2.1"),
                                                                QStringLiteral("found.example")}}));
}

TEST_F(ProcessDetailViewModelTest, LookupReturningAfterANewSelectionWritesNothing)
{
    EXPECT_CALL(*manager, stats(_)).WillRepeatedly(Return(std::nullopt));
    Gate slow;
    EXPECT_CALL(*resolver, resolve("198.51.100.7")).WillOnce(Invoke([&](const std::string&) {
        slow.waitOpen();
        return std::optional<std::string>("old.example");
    }));
    vm->select(1, {makePort(1, "one", 1, "198.51.100.1", "198.51.100.7")});
    ASSERT_TRUE(slow.waitArrivals(1));
    vm->select(2, {makePort(2, "two", 2)});
    QSignalSpy namesSpy(vm.get(), &ProcessDetailViewModel::resolvedHostnamesChanged);
    slow.open();
    backgroundExecutor().waitForIdle();
    spin(50ms);
    EXPECT_TRUE(vm->resolvedHostnames().isEmpty());
    EXPECT_EQ(namesSpy.count(), 0);
}

TEST_F(ProcessDetailViewModelTest, DestroyedWithWorkInFlight)
{
    Gate slow;
    EXPECT_CALL(*manager, stats(_)).WillRepeatedly(Invoke([&](pid_t) {
        slow.waitOpen();
        return std::optional(statsWith(0));
    }));
    EXPECT_CALL(*resolver, resolve(_)).WillRepeatedly(Invoke([&](const std::string&) {
        slow.waitOpen();
        return std::optional<std::string>("x");
    }));
    vm->select(1, {makePort(1, "one", 1, "203.0.113.1", "203.0.113.2")});
    ASSERT_TRUE(slow.waitArrivals(2));
    vm.reset();
    slow.open();
    backgroundExecutor().waitForIdle();
    spin(50ms);
}

} // namespace
} // namespace wharvel::test
