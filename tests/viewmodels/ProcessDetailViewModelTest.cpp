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
#include "viewmodels/LocalPortsViewModel.h"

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

// A socket as the scan sees it: held by `pid` when the scan can read that process, or, with
// no pid, as a locked socket of `user`. Its inode stays whichever the scan sees.
PortInfo socketRecord(std::uint64_t inode, std::optional<std::int32_t> pid, const std::string& name,
                      std::uint32_t uid, const std::string& user, std::uint16_t port)
{
    PortInfo record = pid ? makePort(*pid, name, port) : makeHiddenPort(inode, uid, user, port);
    record.inode = inode;
    record.uid = uid;
    record.user = user;
    return record;
}

using Records = std::shared_ptr<const std::vector<PortInfo>>;

Records records(std::vector<PortInfo> list)
{
    return std::make_shared<const std::vector<PortInfo>>(std::move(list));
}

// The subject is found in every record of the scan, not in the rows a search leaves: a
// search that hides nginx's rows says nothing about nginx. When authentication is dropped
// ("Show Only My Processes") the scan sees nginx's sockets but no longer its process: nginx
// runs on, so the inspector follows its row to the locked socket instead of calling it
// exited.
TEST_F(ProcessDetailViewModelTest, ASearchOrALostSightOfTheProcessIsNoExit)
{
    EXPECT_CALL(*manager, stats(100)).WillRepeatedly(Return(statsWith(second, 4096)));
    auto scanner = std::make_shared<NiceMock<MockPortScanner>>();
    const PortInfo nginx = socketRecord(501, 100, "nginx", 0, "root", 80);
    const PortInfo nginxTls = socketRecord(502, 100, "nginx", 0, "root", 443);
    const PortInfo sshd = socketRecord(503, 300, "sshd", 0, "root", 22);
    ON_CALL(*scanner, scanLocalPorts())
        .WillByDefault(Return(PortScanOutcome(std::vector<PortInfo>{nginx, nginxTls, sshd})));
    LocalPortsViewModel list(scanner, manager, std::make_shared<NiceMock<MockProcessReader>>(),
                             nullptr);
    list.setDebounceInterval(0ms);
    const auto refresh = [&] {
        QSignalSpy finished(&list, &LocalPortsViewModel::refreshFinished);
        list.refresh();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    };
    refresh();
    vm->setRecords(list.portsShared());
    sample([&] { vm->inspectRow(nginx.id()); });
    EXPECT_EQ(vm->selectedPID(), 100);
    EXPECT_EQ(vm->subjectRowID(), nginx.id());
    EXPECT_EQ(vm->ports(), (std::vector<PortInfo>{nginx, nginxTls}));

    // Filtered down to sshd, and scanned again.
    QSignalSpy filtered(&list, &LocalPortsViewModel::filteredPortsRecomputed);
    list.setSearchText(QStringLiteral("sshd"));
    ASSERT_TRUE(waitUntil([&] { return filtered.count() == 1; }));
    ASSERT_EQ(list.filteredPorts(), std::vector<PortInfo>{sshd});
    ON_CALL(*scanner, scanLocalPorts())
        .WillByDefault(Return(PortScanOutcome(std::vector<PortInfo>{sshd, nginxTls, nginx})));
    refresh();
    vm->setRecords(list.portsShared());
    EXPECT_FALSE(vm->exitedAt());
    EXPECT_EQ(vm->selectedPID(), 100);
    EXPECT_EQ(vm->ports(), (std::vector<PortInfo>{nginxTls, nginx}));

    // Authentication dropped: the same sockets, locked.
    const PortInfo lockedNginx = socketRecord(501, std::nullopt, "", 0, "root", 80);
    const PortInfo lockedTls = socketRecord(502, std::nullopt, "", 0, "root", 443);
    QSignalSpy subjectChanges(vm.get(), &ProcessDetailViewModel::subjectChanged);
    vm->setRecords(records({lockedTls, lockedNginx}));
    EXPECT_FALSE(vm->exitedAt());
    EXPECT_FALSE(vm->selectedPID());
    EXPECT_EQ(vm->hiddenOwner(), (SocketOwner{0, "root"}));
    EXPECT_FALSE(vm->showsWholeOwner());
    EXPECT_EQ(vm->subjectRowID(), lockedNginx.id());
    EXPECT_EQ(vm->ports(), std::vector<PortInfo>{lockedNginx});
    EXPECT_FALSE(vm->isTimerActive());
    EXPECT_GE(subjectChanges.count(), 1);
}

// Authentication given: the locked redis row now shows redis-server. The inspector follows
// the row's socket to the process it learns of, and samples it.
TEST_F(ProcessDetailViewModelTest, ALockedRowWhoseProcessBecomesKnownShowsThatProcess)
{
    EXPECT_CALL(*manager, stats(42)).WillRepeatedly(Return(statsWith(second, 8192)));
    const PortInfo locked = socketRecord(700, std::nullopt, "", 999, "redis", 6379);
    const PortInfo other = socketRecord(701, 7, "cupsd", 0, "root", 631);
    vm->setRecords(records({other, locked}));
    vm->inspectRow(locked.id());
    EXPECT_EQ(vm->hiddenOwner(), (SocketOwner{999, "redis"}));
    EXPECT_FALSE(vm->processInfo());
    EXPECT_EQ(vm->subjectRowID(), locked.id());

    const PortInfo known = socketRecord(700, 42, "redis-server", 999, "redis", 6379);
    const PortInfo knownPeer = socketRecord(702, 42, "redis-server", 999, "redis", 16379);
    QSignalSpy subjectChanges(vm.get(), &ProcessDetailViewModel::subjectChanged);
    sample([&] { vm->setRecords(records({other, known, knownPeer})); });
    EXPECT_FALSE(vm->hiddenOwner());
    EXPECT_EQ(vm->selectedPID(), 42);
    ASSERT_TRUE(vm->processInfo());
    EXPECT_EQ(vm->processInfo()->name, "redis-server");
    EXPECT_EQ(vm->ports(), (std::vector<PortInfo>{known, knownPeer}));
    // The row keeps its place under its new id: the screen selects it again.
    EXPECT_EQ(vm->subjectRowID(), known.id());
    EXPECT_GE(subjectChanges.count(), 1);
    EXPECT_EQ(vm->memoryBytes(), 8192U);
    EXPECT_TRUE(vm->isTimerActive());

    // Choosing the same row again, as the screen does when it selects it, keeps the figures.
    QSignalSpy memory(vm.get(), &ProcessDetailViewModel::memoryBytesChanged);
    vm->inspectRow(known.id());
    vm->inspectProcess(42);
    EXPECT_EQ(memory.count(), 0);
    EXPECT_EQ(vm->memoryBytes(), 8192U);
}

// Gone from the list with every socket: exited. Its last figures stay, also after a sample
// that finds nothing; no more samples are taken; listed again, it runs again.
TEST_F(ProcessDetailViewModelTest, AProcessGoneFromTheListHasExitedWithItsLastFigures)
{
    const PortInfo worker = socketRecord(900, 9, "worker", 1000, "me", 9000);
    const PortInfo bystander = socketRecord(901, 8, "other", 1000, "me", 8000);
    EXPECT_CALL(*manager, stats(9))
        .WillOnce(Return(statsWith(0, 1000)))
        .WillOnce(Return(statsWith(second, 2000)))
        .WillOnce(Return(std::nullopt))
        .WillRepeatedly(Return(statsWith(2 * second, 3000)));
    vm->setRecords(records({worker, bystander}));
    sample([&] { vm->inspectProcess(9); });
    EXPECT_EQ(vm->subjectRowID(), "");
    now += 2 * second;
    sample([&] { vm->refreshStats(9); });
    ASSERT_EQ(vm->cpuPercent(), 50.0);
    // The sample that finds it gone comes before the scan that does.
    now += 2 * second;
    sample([&] { vm->refreshStats(9); });
    EXPECT_FALSE(vm->memoryBytes());

    // A scan that found nothing at all tells nothing.
    vm->setRecords(records({}));
    EXPECT_FALSE(vm->exitedAt());
    QSignalSpy exited(vm.get(), &ProcessDetailViewModel::exitedAtChanged);
    vm->setRecords(records({bystander}));
    ASSERT_TRUE(vm->exitedAt());
    EXPECT_EQ(exited.count(), 1);
    EXPECT_EQ(vm->memoryBytes(), 2000U);
    EXPECT_EQ(vm->cpuPercent(), 50.0);
    EXPECT_TRUE(vm->startDate());
    EXPECT_TRUE(vm->ports().empty());
    EXPECT_EQ(vm->selectedPID(), 9);
    EXPECT_FALSE(vm->isTimerActive());
    // Seen gone again: still the first time it was.
    const QDateTime at = *vm->exitedAt();
    vm->setRecords(records({bystander}));
    EXPECT_EQ(vm->exitedAt(), at);

    // Listed again (a scan in between missed it): it runs, and is sampled again.
    sample([&] { vm->setRecords(records({worker, bystander})); });
    EXPECT_FALSE(vm->exitedAt());
    EXPECT_EQ(vm->memoryBytes(), 3000U);
    EXPECT_TRUE(vm->isTimerActive());
    EXPECT_EQ(vm->ports(), std::vector<PortInfo>{worker});
}

// An owner's locked sockets follow the scan; choosing nothing closes the inspector.
TEST_F(ProcessDetailViewModelTest, AnOwnersSocketsFollowTheScanUntilTheSubjectIsCleared)
{
    const PortInfo first = socketRecord(11, std::nullopt, "", 26, "postgres", 5432);
    const PortInfo later = socketRecord(12, std::nullopt, "", 26, "postgres", 5433);
    const PortInfo notTheirs = socketRecord(13, std::nullopt, "", 0, "root", 25);
    vm->setRecords(records({first, notTheirs}));
    vm->inspectOwner(SocketOwner{26, "postgres"});
    EXPECT_TRUE(vm->hasSubject());
    EXPECT_TRUE(vm->showsWholeOwner());
    EXPECT_EQ(vm->ports(), std::vector<PortInfo>{first});
    vm->setRecords(records({first, notTheirs, later}));
    EXPECT_EQ(vm->ports(), (std::vector<PortInfo>{first, later}));

    QSignalSpy subjectChanges(vm.get(), &ProcessDetailViewModel::subjectChanged);
    vm->clearSubject();
    EXPECT_FALSE(vm->hasSubject());
    EXPECT_FALSE(vm->hiddenOwner());
    EXPECT_TRUE(vm->ports().empty());
    EXPECT_EQ(subjectChanges.count(), 1);
    vm->setRecords(records({first}));
    EXPECT_TRUE(vm->ports().empty());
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
