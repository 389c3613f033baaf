// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/LocalPortsViewModel.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "concurrency/BackgroundExecutor.h"
#include "services/ProcessManager.h"
#include "services/ProcessReader.h"
#include "settings/Preferences.h"
#include "support/ChildProcess.h"
#include "support/FakeServices.h"
#include "support/Gate.h"
#include "support/IdentityRecords.h"
#include "support/PidNamespace.h"
#include "support/QtPrinters.h"
#include "support/QtWait.h"
#include "viewmodels/SocketOwnerTexts.h"

using namespace std::chrono_literals;
using testing::_;
using testing::Invoke;
using testing::NiceMock;
using testing::Return;

namespace wharvel::test {
namespace {

using PortList = std::vector<PortInfo>;

class LocalPortsViewModelTest : public testing::Test
{
protected:
    LocalPortsViewModelTest()
        : scanner(std::make_shared<NiceMock<MockPortScanner>>()),
          manager(std::make_shared<NiceMock<MockProcessManager>>()),
          reader(std::make_shared<NiceMock<MockProcessReader>>()),
          preferences(std::make_shared<Preferences>(dir.filePath(QStringLiteral("wharvel.ini"))))
    {
        ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(PortList{})));
    }
    // A scan started by a view model the test destroyed may still run on the shared
    // executor, holding the mocks; they must be released before gMock checks them at exit.
    ~LocalPortsViewModelTest() override { backgroundExecutor().waitForIdle(); }

    std::unique_ptr<LocalPortsViewModel> makeViewModel()
    {
        auto vm = std::make_unique<LocalPortsViewModel>(scanner, manager, reader, preferences);
        vm->setDebounceInterval(0ms);
        return vm;
    }

    // Runs one refresh to its end.
    static void refreshAndWait(LocalPortsViewModel& vm)
    {
        QSignalSpy finished(&vm, &LocalPortsViewModel::refreshFinished);
        vm.refresh();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    }

    // Waits until the background filter and grouping have settled.
    static void settle(LocalPortsViewModel&)
    {
        backgroundExecutor().waitForIdle();
        spin(50ms);
    }

    QTemporaryDir dir;
    std::shared_ptr<NiceMock<MockPortScanner>> scanner;
    std::shared_ptr<NiceMock<MockProcessManager>> manager;
    std::shared_ptr<NiceMock<MockProcessReader>> reader;
    std::shared_ptr<Preferences> preferences;
};

const PortList sampleList = {
    makePort(300, "sshd", 22), makePort(100, "nginx", 8080), makePort(100, "nginx", 80, "::"),
    makePort(200, "", 5353, "0.0.0.0", std::nullopt, TransportProtocol::udp)};

TEST_F(LocalPortsViewModelTest, ConstructionStartsNothing)
{
    EXPECT_CALL(*scanner, scanLocalPorts()).Times(0);
    auto vm = makeViewModel();
    spin(100ms);
    EXPECT_FALSE(vm->isTimerActive());
    EXPECT_TRUE(vm->ports().empty());
    EXPECT_EQ(vm->openPortCount(), 0);
    EXPECT_FALSE(vm->errorMessage());
}

TEST_F(LocalPortsViewModelTest, RefreshIntervalFromPreferencesWithDefaultsAndClamp)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        std::optional<double> stored;
        std::chrono::milliseconds period;
    } cases[] = {
        {std::nullopt, 3s}, {0.5, 500ms},   {-1.0, 3s},     {0.0, 3s},  {std::nan(""), 3s},
        {10.0, 10s},        {inf, 24h},     {1e300, 24h},   {-inf, 3s}, {1e-9, 500ms},
        {0.000001, 500ms},  {0.499, 500ms}, {0.501, 501ms},
    };
    auto vm = makeViewModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : std::string("absent"));
        EXPECT_EQ(LocalPortsViewModel::refreshPeriod(c.stored), c.period);
        if (c.stored) {
            preferences->setRefreshInterval(*c.stored);
            vm->startTimer();
            EXPECT_TRUE(vm->isTimerActive());
            EXPECT_EQ(vm->refreshTimerInterval(), c.period);
        }
    }
    vm->stopTimer();
    EXPECT_FALSE(vm->isTimerActive());
}

TEST_F(LocalPortsViewModelTest, TimerRefreshesAtOnceThenEveryInterval)
{
    std::atomic<int> scans = 0;
    ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Invoke([&] {
        ++scans;
        return PortScanOutcome(sampleList);
    }));

    // Default interval: only the immediate refresh within the first second and a half.
    {
        auto vm = makeViewModel();
        vm->startTimer();
        ASSERT_TRUE(waitUntil([&] { return scans == 1; }));
        spin(1500ms);
        EXPECT_EQ(scans, 1);
    }

    scans = 0;
    preferences->setRefreshInterval(0.5);
    auto vm = makeViewModel();
    QElapsedTimer clock;
    clock.start();
    vm->startTimer();
    ASSERT_TRUE(waitUntil([&] { return scans >= 3; }));
    // Two ticks of half a second (coarse timers may fire up to 5% early).
    EXPECT_GE(clock.elapsed(), 900);
}

TEST_F(LocalPortsViewModelTest, OverlappingRefreshesAreDroppedAndPauseGatesOnlyTheStart)
{
    Gate gate;
    EXPECT_CALL(*scanner, scanLocalPorts()).Times(2).WillRepeatedly(Invoke([&] {
        gate.waitOpen();
        return PortScanOutcome(sampleList);
    }));
    auto vm = makeViewModel();
    QSignalSpy finished(vm.get(), &LocalPortsViewModel::refreshFinished);

    vm->refresh();
    ASSERT_TRUE(gate.waitArrivals(1));
    EXPECT_TRUE(vm->isRefreshing());
    vm->refresh();    // in flight: dropped
    vm->startTimer(); // its immediate refresh is dropped too
    vm->stopTimer();
    vm->setPaused(true);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    // Paused after the start: the result still lands.
    EXPECT_EQ(vm->ports(), sampleList);
    EXPECT_FALSE(vm->isRefreshing());

    vm->refresh(); // paused: nothing
    spin(100ms);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(vm->isRefreshing());

    vm->setPaused(false);
    refreshAndWait(*vm);
    EXPECT_EQ(finished.count(), 2);
}

TEST_F(LocalPortsViewModelTest, FailureKeepsTheListAndTheErrorUntilTheNextSuccess)
{
    EXPECT_CALL(*scanner, scanLocalPorts())
        .WillOnce(Return(PortScanOutcome(sampleList)))
        .WillOnce(Return(PortScanOutcome(unexpected(PortScanError::failedToListPIDs))))
        .WillOnce(Return(PortScanOutcome(unexpected(PortScanError::failedToListPIDs))))
        .WillOnce(Return(PortScanOutcome(PortList{sampleList[0]})));
    auto vm = makeViewModel();
    vm->setSearchText(QStringLiteral("nginx"));
    refreshAndWait(*vm);
    settle(*vm);
    const PortList filtered = vm->filteredPorts();
    ASSERT_EQ(filtered.size(), 2U);

    QSignalSpy portsSpy(vm.get(), &LocalPortsViewModel::portsChanged);
    QSignalSpy errorSpy(vm.get(), &LocalPortsViewModel::errorMessageChanged);
    refreshAndWait(*vm);
    EXPECT_EQ(vm->errorMessage(), QStringLiteral("Unable to read process information"));
    EXPECT_EQ(vm->ports(), sampleList);
    EXPECT_EQ(vm->filteredPorts(), filtered);
    EXPECT_EQ(vm->openPortCount(), 4);

    refreshAndWait(*vm); // the same error again: no new notification
    EXPECT_EQ(errorSpy.count(), 1);
    EXPECT_EQ(portsSpy.count(), 0);

    refreshAndWait(*vm);
    EXPECT_FALSE(vm->errorMessage());
    EXPECT_EQ(vm->openPortCount(), 1);
    EXPECT_EQ(errorSpy.count(), 2);
}

TEST_F(LocalPortsViewModelTest, IdenticalScanNotifiesNothingAndRecomputesNothing)
{
    ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(sampleList)));
    auto vm = makeViewModel();
    QSignalSpy countSpy(vm.get(), &LocalPortsViewModel::openPortCountChanged);
    refreshAndWait(*vm);
    settle(*vm);
    EXPECT_EQ(vm->openPortCount(), 4);
    EXPECT_EQ(vm->filteredPorts(), sampleList);
    EXPECT_EQ(countSpy.count(), 1);

    QSignalSpy portsSpy(vm.get(), &LocalPortsViewModel::portsChanged);
    QSignalSpy recomputed(vm.get(), &LocalPortsViewModel::filteredPortsRecomputed);
    QSignalSpy filteredSpy(vm.get(), &LocalPortsViewModel::filteredPortsChanged);
    refreshAndWait(*vm);
    settle(*vm);
    EXPECT_EQ(portsSpy.count(), 0);
    EXPECT_EQ(countSpy.count(), 1);
    EXPECT_EQ(recomputed.count(), 0);
    EXPECT_EQ(filteredSpy.count(), 0);
}

TEST_F(LocalPortsViewModelTest, FilteredListNotifiesOnlyWhenItsContentChanges)
{
    const PortList a = {makePort(1, "web", 80), makePort(1, "web", 443)};
    const PortList b = {makePort(1, "web", 80), makePort(1, "web", 8443)};
    EXPECT_CALL(*scanner, scanLocalPorts())
        .WillOnce(Return(PortScanOutcome(a)))
        .WillOnce(Return(PortScanOutcome(a)))
        .WillOnce(Return(PortScanOutcome(b)))
        .WillOnce(Return(PortScanOutcome(a)));
    auto vm = makeViewModel();
    QSignalSpy filteredSpy(vm.get(), &LocalPortsViewModel::filteredPortsChanged);
    const auto step = [&](auto action, int expectedNotifications, const PortList& expected) {
        action();
        settle(*vm);
        EXPECT_EQ(filteredSpy.count(), expectedNotifications);
        EXPECT_EQ(vm->filteredPorts(), expected);
    };
    step([&] { refreshAndWait(*vm); }, 1, a);
    step([&] { refreshAndWait(*vm); }, 1, a); // same scan
    step([&] { refreshAndWait(*vm); }, 2, b);
    // A search that keeps every record (already in port order) changes nothing visible,
    // and neither does clearing it.
    step([&] { vm->setSearchText(QStringLiteral("web")); }, 2, b);
    step([&] { vm->setSearchText(QString()); }, 2, b);
    step([&] { vm->setSearchText(QStringLiteral("84")); }, 3, PortList{b[1]});
    step([&] { vm->setSearchText(QString()); }, 4, b);
    step([&] { refreshAndWait(*vm); }, 5, a);
}

TEST_F(LocalPortsViewModelTest, QuitAndForceQuitToastTexts)
{
    using R = ProcessKillResult;
    const std::optional<QString> previous = QStringLiteral("previous");
    const struct
    {
        bool force;
        qint32 pid;
        R result;
        std::optional<QString> toast;
    } cases[] = {
        {false, 100, R::terminated, QStringLiteral("nginx quit successfully")},
        {false, 999, R::terminated, QStringLiteral("Process quit successfully")},
        {false, 200, R::terminated, QStringLiteral("Unknown Process quit successfully")},
        {false, 100, R::permissionDenied,
         QStringLiteral("Permission denied \u2014 cannot quit this process")},
        {false, 100, R::notFound, std::nullopt},
        {false, 100, R::requiresForceQuit, previous},
        {true, 100, R::terminated, QStringLiteral("nginx force quit successfully")},
        {true, 999, R::terminated, QStringLiteral("Process force quit successfully")},
        {true, 200, R::terminated, QStringLiteral("Unknown Process force quit successfully")},
        {true, 100, R::permissionDenied, previous},
        {true, 100, R::notFound, previous},
        // The pid changed hands: named as the list showed it when the quit was asked for.
        {false, 100, R::pidReused, QStringLiteral("nginx is no longer running")},
        {true, 100, R::pidReused, QStringLiteral("nginx is no longer running")},
        {false, 100, R::threadId, QStringLiteral("nginx is not a process that can be quit")},
    };
    ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(sampleList)));
    auto vm = makeViewModel();
    refreshAndWait(*vm);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.force ? "force " : "quit ") << c.pid << " " << rawValue(c.result));
        vm->setToastMessage(previous);
        const ProcessStartTime start = fakeStartTime(c.pid);
        if (c.force)
            EXPECT_CALL(*manager, forceQuit(c.pid, start, _)).WillOnce(Return(c.result));
        else
            EXPECT_CALL(*manager, quit(c.pid, start, _)).WillOnce(Return(c.result));
        QFuture<ProcessKillResult> future =
            c.force ? vm->forceQuitProcess(c.pid, start) : vm->quitProcess(c.pid, start);
        ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
        ASSERT_FALSE(future.isCanceled());
        EXPECT_EQ(future.result(), c.result);
        EXPECT_EQ(vm->toastMessage(), c.toast);
    }
}

// What a pid names when a quit is about to be confirmed decides what the quit may reach.
TEST_F(LocalPortsViewModelTest, IdentifyGivesTheStartTimeOfTheListedProcessOnly)
{
    const auto thread = [] {
        RunningProcess task = fakeRunningProcess(100, "nginx");
        task.threadGroupId = 99;
        return task;
    }();
    const auto kernel = [] {
        RunningProcess task = fakeRunningProcess(100, "nginx");
        task.isKernelThread = true;
        return task;
    }();
    const struct
    {
        const char* what;
        qint32 pid;
        std::optional<RunningProcess> reads;
        std::optional<ProcessStartTime> startTime;
    } cases[] = {
        {"the listed process", 100, fakeRunningProcess(100, "nginx"), fakeStartTime(100)},
        {"unnamed, as listed", 200, fakeRunningProcess(200, ""), fakeStartTime(200)},
        {"a pid the list does not show", 999, fakeRunningProcess(999, "any"), fakeStartTime(999)},
        {"gone", 100, std::nullopt, std::nullopt},
        {"reused by another program", 100, fakeRunningProcess(100, "python3"), std::nullopt},
        {"a thread id", 100, thread, std::nullopt},
        {"a kernel thread", 100, kernel, std::nullopt},
    };
    ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(sampleList)));
    auto vm = makeViewModel();
    refreshAndWait(*vm);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_CALL(*reader, readProcess(c.pid)).WillOnce(Return(c.reads));
        QFuture<std::optional<ProcessStartTime>> future = vm->identifyProcess(c.pid);
        ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
        ASSERT_FALSE(future.isCanceled());
        EXPECT_EQ(future.result(), c.startTime);
    }
}

// One pending quit, whichever command asked. A pid made pending is looked at once, then; the
// answer acts on what was seen, and a force quit that follows a quit reaches the quit's
// process without looking again.
TEST_F(LocalPortsViewModelTest, AnAnswerReachesTheProcessThePendingPidNamedWhenAsked)
{
    ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(sampleList)));
    // Each look at a pid sees it started later than the look at that pid before: pid 300's
    // first look sees 3001. (Looks run side by side on the shared executor, so only the
    // order of the looks at one pid is fixed, not the order of all of them.)
    std::mutex lookMutex;
    std::vector<pid_t> looks;
    ON_CALL(*reader, readProcess(_)).WillByDefault(Invoke([&](pid_t pid) {
        std::lock_guard lock(lookMutex);
        looks.push_back(pid);
        RunningProcess process = fakeRunningProcess(pid, pid == 100 ? "nginx" : "sshd");
        const auto seen = static_cast<std::uint64_t>(std::count(looks.begin(), looks.end(), pid));
        process.startTime = ProcessStartTime{static_cast<std::uint64_t>(pid) * 10 + seen};
        return std::optional(process);
    }));
    const auto lookCount = [&] {
        std::lock_guard lock(lookMutex);
        return looks.size();
    };
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    EXPECT_CALL(*manager, forceQuit(_, _, _)).Times(0);
    auto vm = makeViewModel();
    refreshAndWait(*vm);

    // Taken back and asked again: looked at again. Replaced: the new pid is looked at.
    QSignalSpy pendingChanges(vm.get(), &LocalPortsViewModel::pendingKillPIDChanged);
    vm->setPendingKillPID(100);
    vm->setPendingKillPID(std::nullopt);
    vm->setPendingKillPID(100);
    vm->setPendingKillPID(100); // no change, no look
    vm->setPendingKillPID(300);
    EXPECT_EQ(pendingChanges.count(), 4);
    ASSERT_TRUE(waitUntil([&] { return lookCount() == 3; }));
    {
        std::lock_guard lock(lookMutex);
        std::vector<pid_t> sorted = looks;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<pid_t>{100, 100, 300}));
    }

    // Confirmed: the quit goes to what the look at 300 saw; ignored, it becomes the pending
    // force quit of that same process.
    EXPECT_CALL(*manager, quit(300, ProcessStartTime{3001}, _))
        .WillOnce(Return(ProcessKillResult::requiresForceQuit));
    vm->answerPendingQuit(true);
    EXPECT_FALSE(vm->pendingKillPID());
    ASSERT_TRUE(waitUntil([&] { return vm->pendingForceQuitPID() == 300; }));
    EXPECT_CALL(*manager, forceQuit(300, ProcessStartTime{3001}, _))
        .WillOnce(Return(ProcessKillResult::terminated));
    vm->answerPendingForceQuit(true);
    EXPECT_FALSE(vm->pendingForceQuitPID());
    ASSERT_TRUE(waitUntil(
        [&] { return vm->toastMessage() == QStringLiteral("sshd force quit successfully"); }));
    EXPECT_EQ(lookCount(), 3U);
    ::testing::Mock::VerifyAndClearExpectations(manager.get());

    // Declined: nothing is sent. A force quit asked for on its own looks for itself.
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    EXPECT_CALL(*manager, forceQuit(_, _, _)).Times(0);
    vm->setPendingKillPID(100);
    vm->answerPendingQuit(false);
    EXPECT_FALSE(vm->pendingKillPID());
    vm->setPendingForceQuitPID(100);
    ASSERT_TRUE(waitUntil([&] { return lookCount() == 5; }));
    vm->answerPendingForceQuit(false);
    EXPECT_FALSE(vm->pendingForceQuitPID());
}

TEST_F(LocalPortsViewModelTest, QuitWithoutAnIdentitySendsNothing)
{
    ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(sampleList)));
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    EXPECT_CALL(*manager, forceQuit(_, _, _)).Times(0);
    auto vm = makeViewModel();
    refreshAndWait(*vm);
    for (const bool force : {false, true}) {
        vm->setToastMessage(std::nullopt);
        QFuture<ProcessKillResult> future =
            force ? vm->forceQuitProcess(100, std::nullopt) : vm->quitProcess(100, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
        EXPECT_EQ(future.result(), ProcessKillResult::pidReused);
        EXPECT_EQ(vm->toastMessage(), QStringLiteral("nginx is no longer running"));
    }
}

// The real services under the view model. The process a confirmation was opened for goes, and
// a new one takes its pid before the user confirms; the quit reaches nobody. The reuse is
// forced in a pid namespace of its own, in a fresh run of this program (a fork would leave
// the worker threads behind).
TEST_F(LocalPortsViewModelTest, PidReusedBeforeTheConfirmationSendsNothing)
{
    if (!inPidNamespaceRerun()) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root for a pid namespace";
        EXPECT_EQ(rerunInPidNamespace(
                      "LocalPortsViewModelTest.PidReusedBeforeTheConfirmationSendsNothing"),
                  0);
        return;
    }
    std::optional<ChildProcess> shown(std::in_place);
    const pid_t pid = shown->pid();
    const auto process = ProcessReader().readProcess(pid);
    ASSERT_TRUE(process.has_value());
    ON_CALL(*scanner, scanLocalPorts())
        .WillByDefault(Return(PortScanOutcome(PortList{makePort(pid, process->name, 8080)})));
    LocalPortsViewModel vm(scanner, std::make_shared<ProcessManager>(20ms, 5),
                           std::make_shared<ProcessReader>(), nullptr);
    refreshAndWait(vm);

    // The dialog opens: the pid's process is looked at.
    QFuture<std::optional<ProcessStartTime>> identity = vm.identifyProcess(pid);
    ASSERT_TRUE(waitUntil([&] { return identity.isFinished(); }));
    ASSERT_EQ(identity.result(), process->startTime);

    // While the user reads it, the process goes and its pid is taken.
    shown.reset();
    waitForNextStartTick();
    ASSERT_TRUE(claimNextPid(pid));
    ChildProcess newcomer(ChildProcess::OnTerm::record);
    ASSERT_EQ(newcomer.pid(), pid);

    for (const bool force : {false, true}) {
        QFuture<ProcessKillResult> quit = force ? vm.forceQuitProcess(pid, identity.result())
                                                : vm.quitProcess(pid, identity.result());
        ASSERT_TRUE(waitUntil([&] { return quit.isFinished(); }));
        EXPECT_EQ(quit.result(), ProcessKillResult::pidReused);
        EXPECT_EQ(vm.toastMessage(),
                  QString::fromStdString(process->name) + QStringLiteral(" is no longer running"));
    }
    // Both answers were "pid reused", decided before anything was sent. The marker signal of
    // caughtSignalsByNow() never reaches a child forked inside this pid namespace when the
    // program runs under ThreadSanitizer, so a quit sent by mistake is given time to land.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(newcomer.caughtSignals(), "");
    EXPECT_TRUE(newcomer.alive());
}

TEST_F(LocalPortsViewModelTest, QuitNamesTheProcessFromTheListAfterTheWait)
{
    Gate gate;
    EXPECT_CALL(*scanner, scanLocalPorts())
        .WillOnce(Return(PortScanOutcome(sampleList)))
        .WillOnce(Return(PortScanOutcome(PortList{sampleList[0]})));
    EXPECT_CALL(*manager, quit(100, _, _))
        .WillOnce(Invoke([&](pid_t, ProcessStartTime, std::stop_token) {
            gate.waitOpen();
            return ProcessKillResult::terminated;
        }));
    auto vm = makeViewModel();
    refreshAndWait(*vm);
    QFuture<ProcessKillResult> future = vm->quitProcess(100, fakeStartTime(100));
    ASSERT_TRUE(gate.waitArrivals(1));
    refreshAndWait(*vm); // nginx has gone from the list meanwhile
    // The future resolves on the GUI thread, together with the toast.
    bool continuationOnGuiThread = false;
    auto done = future.then(vm.get(), [&](ProcessKillResult) {
        continuationOnGuiThread = QThread::currentThread() == vm->thread();
    });
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    EXPECT_TRUE(continuationOnGuiThread);
    EXPECT_EQ(vm->toastMessage(), QStringLiteral("Process quit successfully"));
}

TEST_F(LocalPortsViewModelTest, DestroyingTheViewModelStopsTheWatchAndCancelsTheFuture)
{
    std::atomic<bool> sawStop = false;
    Gate started;
    EXPECT_CALL(*manager, quit(100, _, _))
        .WillOnce(Invoke([&](pid_t, ProcessStartTime, std::stop_token stop) {
            started.open();
            started.waitOpen();
            const auto bound = std::chrono::steady_clock::now() + 30s;
            while (!stop.stop_requested() && std::chrono::steady_clock::now() < bound)
                std::this_thread::sleep_for(5ms);
            sawStop = stop.stop_requested();
            return ProcessKillResult::requiresForceQuit;
        }));
    auto vm = makeViewModel();
    QFuture<ProcessKillResult> future = vm->quitProcess(100, fakeStartTime(100));
    ASSERT_TRUE(started.waitArrivals(1));
    vm.reset();
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(future.isCanceled());
}

TEST_F(LocalPortsViewModelTest, DestroyingTheViewModelDuringAScanDropsTheResult)
{
    Gate gate;
    EXPECT_CALL(*scanner, scanLocalPorts()).WillOnce(Invoke([&] {
        gate.waitOpen();
        return PortScanOutcome(sampleList);
    }));
    auto vm = makeViewModel();
    vm->refresh();
    ASSERT_TRUE(gate.waitArrivals(1));
    vm.reset();
    gate.open();
    backgroundExecutor().waitForIdle();
    spin(50ms); // the queued apply finds the view model gone
}

TEST_F(LocalPortsViewModelTest, SearchSortsByPortAndClearingRestoresScanOrder)
{
    const PortList scan = {makePort(1, "web", 8080), makePort(2, "Sshd", 22),
                           makePort(3, "web", 80), makePort(4, "db", 5432, "::1")};
    ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(scan)));
    auto vm = makeViewModel();
    refreshAndWait(*vm);
    settle(*vm);
    EXPECT_EQ(vm->filteredPorts(), scan);

    vm->setSearchText(QStringLiteral("web"));
    settle(*vm);
    EXPECT_EQ(vm->filteredPorts(), (PortList{scan[2], scan[0]}));
    vm->setSearchText(QStringLiteral("SSH"));
    settle(*vm);
    EXPECT_EQ(vm->filteredPorts(), (PortList{scan[1]}));
    vm->setSearchText(QString());
    settle(*vm);
    EXPECT_EQ(vm->filteredPorts(), scan);
    // The inspector and the quit dialog read the full list, not the filtered one.
    vm->setSearchText(QStringLiteral("22"));
    settle(*vm);
    EXPECT_EQ(vm->portsForProcess(1), (PortList{scan[0]}));
}

TEST_F(LocalPortsViewModelTest, BurstOfKeystrokesRecomputesOnceAfterTheRealDebounce)
{
    ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(sampleList)));
    auto vm = makeViewModel();
    vm->setDebounceInterval(LocalPortsViewModel::defaultDebounceInterval);
    refreshAndWait(*vm);
    settle(*vm);
    QSignalSpy recomputed(vm.get(), &LocalPortsViewModel::filteredPortsRecomputed);
    QSignalSpy textSpy(vm.get(), &LocalPortsViewModel::searchTextChanged);
    vm->setSearchText(QStringLiteral("s"));
    vm->setSearchText(QStringLiteral("ss"));
    vm->setSearchText(QStringLiteral("ssh"));
    vm->setSearchText(QStringLiteral("ssh")); // same text: no notification, still restarts
    EXPECT_EQ(textSpy.count(), 3);
    ASSERT_TRUE(waitUntil([&] { return recomputed.count() == 1; }));
    spin(400ms);
    EXPECT_EQ(recomputed.count(), 1);
    EXPECT_EQ(vm->filteredPorts(), (PortList{sampleList[0]}));
}

TEST_F(LocalPortsViewModelTest, ScanArrivingWhileAFilterRunsDropsTheStaleFilter)
{
    const PortList first = {makePort(1, "alpha", 1000), makePort(2, "beta", 2000)};
    const PortList second = {makePort(3, "alpha", 3000)};
    Gate gate;
    EXPECT_CALL(*scanner, scanLocalPorts())
        .WillOnce(Return(PortScanOutcome(first)))
        .WillOnce(Invoke([&] {
            gate.waitOpen();
            return PortScanOutcome(second);
        }));
    auto vm = makeViewModel();
    refreshAndWait(*vm);
    vm->setSearchText(QStringLiteral("alpha"));
    settle(*vm);
    ASSERT_EQ(vm->filteredPorts(), (PortList{first[0]}));

    std::vector<PortList> applied;
    QObject::connect(vm.get(), &LocalPortsViewModel::filteredPortsChanged, vm.get(),
                     [&] { applied.push_back(vm->filteredPorts()); });
    QSignalSpy recomputed(vm.get(), &LocalPortsViewModel::filteredPortsRecomputed);

    // The new scan's result is queued first, then a filter over the old list is started:
    // by the time that filter's result arrives, the list it was made from is gone.
    vm->refresh();
    ASSERT_TRUE(gate.waitArrivals(1));
    gate.open();
    backgroundExecutor().waitForIdle();
    vm->recompute();
    backgroundExecutor().waitForIdle();
    settle(*vm);

    EXPECT_EQ(vm->filteredPorts(), second);
    EXPECT_EQ(recomputed.count(), 1);
    EXPECT_EQ(applied, (std::vector<PortList>{second}));
}

TEST_F(LocalPortsViewModelTest, GroupsByProcessNameWithDuplicatePortNumbers)
{
    const PortList scan = {
        makePort(10, "zsh", 22),   makePort(5, "Apache", 443), makePort(10, "zsh", 22, "::"),
        makePort(7, "bash", 8080), makePort(5, "Apache", 80),
    };
    ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(scan)));
    auto vm = makeViewModel();

    // Grouping an empty list gives no groups and no notification.
    QSignalSpy groupsSpy(vm.get(), &LocalPortsViewModel::groupedPortsChanged);
    vm->setGroupedView(true);
    settle(*vm);
    EXPECT_TRUE(vm->groupedPorts().empty());
    EXPECT_EQ(groupsSpy.count(), 0);

    refreshAndWait(*vm);
    settle(*vm);
    const auto& groups = vm->groupedPorts();
    ASSERT_EQ(groups.size(), 3U);
    EXPECT_EQ(groups[0].key(), "5");
    EXPECT_EQ(groups[0].process->name, "Apache");
    EXPECT_EQ(groups[0].portNumbers, (std::vector<std::uint16_t>{443, 80}));
    EXPECT_EQ(groups[1].key(), "7");
    EXPECT_EQ(groups[2].key(), "10");
    EXPECT_EQ(groups[2].portNumbers, (std::vector<std::uint16_t>{22, 22}));
    EXPECT_EQ(groups[2].ports, (PortList{scan[0], scan[2]}));

    // With a search the groups follow the filtered list, sorted by port.
    vm->setSearchText(QStringLiteral("Apache"));
    settle(*vm);
    ASSERT_EQ(vm->groupedPorts().size(), 1U);
    EXPECT_EQ(vm->groupedPorts()[0].portNumbers, (std::vector<std::uint16_t>{80, 443}));

    // Switching the grouped view off leaves the groups as they were.
    const int notifications = groupsSpy.count();
    vm->setGroupedView(false);
    vm->setSearchText(QString());
    settle(*vm);
    EXPECT_EQ(vm->groupedPorts().size(), 1U);
    EXPECT_EQ(groupsSpy.count(), notifications);
}

// Sockets whose process cannot be seen: another user's, one of the viewer's own that cannot
// be read, and a closing connection that no process holds.
TEST_F(LocalPortsViewModelTest, SocketsWithoutAProcessAreCountedFoundGroupedAndNeverQuit)
{
    const std::uint32_t me = SocketOwner::viewerUid();
    const std::uint32_t other = me + 1;
    const PortInfo others = makeHiddenPort(9001, other, "postgres", 5432);
    const PortInfo othersPeer =
        makeHiddenPort(9002, other, "postgres", 5432, "127.0.0.1", "127.0.0.1", 40000);
    const PortInfo mine = makeHiddenPort(9003, me, "me", 7000);
    PortInfo closing =
        makeHiddenPort(0, std::nullopt, std::nullopt, 40001, "127.0.0.1", "127.0.0.1", 5432);
    closing.state = SocketState::timeWait;
    const PortList scan = {others, makePort(100, "nginx", 80), othersPeer, mine, closing};
    ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(scan)));
    auto vm = makeViewModel();
    QSignalSpy counted(vm.get(), &LocalPortsViewModel::otherUsersPortCountChanged);
    refreshAndWait(*vm);
    refreshAndWait(*vm); // the same list again changes no count
    EXPECT_EQ(vm->openPortCount(), 5);
    EXPECT_EQ(vm->otherUsersPortCount(), 2);
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(vm->portsWithoutProcess(other), (PortList{others, othersPeer}));
    EXPECT_EQ(vm->portsWithoutProcess(me), (PortList{mine}));
    EXPECT_EQ(vm->portsWithoutProcess(std::nullopt), (PortList{closing}));
    EXPECT_TRUE(vm->portsForProcess(0).empty());

    // Every quit command's request: refused with the reason for each socket without a process,
    // without asking the process manager anything.
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    EXPECT_CALL(*manager, forceQuit(_, _, _)).Times(0);
    const SocketOwnerTexts texts;
    for (const PortInfo& p : {others, mine, closing}) {
        vm->setToastMessage(std::nullopt);
        EXPECT_FALSE(vm->requestQuit(QString::fromStdString(p.id())));
        EXPECT_FALSE(vm->pendingKillPID());
        EXPECT_EQ(vm->toastMessage(), texts.quitRefusal(SocketOwner::of(p)));
    }
    vm->setToastMessage(std::nullopt);
    EXPECT_FALSE(vm->requestQuit(QStringLiteral("1-TCP-1-nowhere-")));
    EXPECT_TRUE(vm->requestQuit(QString::fromStdString(scan[1].id())));
    EXPECT_EQ(vm->pendingKillPID(), 100);
    EXPECT_FALSE(vm->toastMessage());

    // The owner's name finds the sockets; the groups of owners follow the processes.
    vm->setSearchText(QStringLiteral("POSTGRES"));
    vm->setGroupedView(true);
    settle(*vm);
    EXPECT_EQ(vm->filteredPorts(), (PortList{others, othersPeer}));
    vm->setSearchText(QString());
    settle(*vm);
    std::vector<std::string> keys;
    for (const ProcessGroup& g : vm->groupedPorts())
        keys.push_back(g.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"100", "u" + std::to_string(me),
                                              "u" + std::to_string(other), "u"}));

    // The others' sockets go: the count follows.
    ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(PortList{mine})));
    refreshAndWait(*vm);
    EXPECT_EQ(vm->otherUsersPortCount(), 0);
    EXPECT_EQ(counted.count(), 2);
}

TEST_F(LocalPortsViewModelTest, ScreenFieldsNotifyOnlyOnRealChange)
{
    auto vm = makeViewModel();
    QSignalSpy paused(vm.get(), &LocalPortsViewModel::isPausedChanged);
    QSignalSpy pending(vm.get(), &LocalPortsViewModel::pendingKillPIDChanged);
    QSignalSpy force(vm.get(), &LocalPortsViewModel::pendingForceQuitPIDChanged);
    QSignalSpy selected(vm.get(), &LocalPortsViewModel::selectedProcessPIDChanged);
    QSignalSpy toast(vm.get(), &LocalPortsViewModel::toastMessageChanged);
    for (int i = 0; i < 2; ++i) {
        vm->setPaused(true);
        vm->setPendingKillPID(42);
        vm->setPendingForceQuitPID(43);
        vm->setSelectedProcessPID(44);
        vm->setToastMessage(QStringLiteral("hi"));
    }
    vm->setPendingKillPID(std::nullopt);
    EXPECT_EQ(paused.count(), 1);
    EXPECT_EQ(pending.count(), 2);
    EXPECT_EQ(force.count(), 1);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(toast.count(), 1);
    EXPECT_FALSE(vm->pendingKillPID());
}

// What stands behind a process decides what its quit asks and offers: the view model takes
// it from the row the quit was asked on (a forwarded port knows its container), or from the
// process when only a pid is given.
class PendingQuitGuidanceTest : public LocalPortsViewModelTest
{
protected:
    PendingQuitGuidanceTest()
        : containers(std::make_shared<NiceMock<MockContainerControl>>()),
          units(std::make_shared<NiceMock<MockUnitControl>>())
    {
        ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(records)));
        ON_CALL(*reader, readProcess(_)).WillByDefault([](pid_t pid) {
            return std::optional(fakeRunningProcess(pid, pid == 40 ? "docker-proxy" : "p"));
        });
    }

    std::unique_ptr<LocalPortsViewModel> makeControlledViewModel()
    {
        auto vm = makeViewModel();
        vm->setContainerControl(containers);
        vm->setUnitControl(units);
        refreshAndWait(*vm);
        return vm;
    }

    const PortList records = {
        makePort(10, "sshd", 22),
        makeServicePort(20, "nginx", 80, "nginx.service"),
        makeContainerPort(30, "httpd", 8000),
        makeForwardedPort(40, 18080),
        makeEnginePort(50, 2375),
        makeServicePort(60, "syncthing", 8384, "syncthing.service", UnitScope::user),
        // A process in a session scope: systemd did not start it and will not again.
        makeServicePort(70, "python3", 8000, "session-2.scope"),
    };
    std::shared_ptr<NiceMock<MockContainerControl>> containers;
    std::shared_ptr<NiceMock<MockUnitControl>> units;
};

TEST_F(PendingQuitGuidanceTest, TheRouteComesFromTheRowAndGoesWithTheQuestion)
{
    const struct
    {
        std::size_t record;
        QuitRoute route;
        std::optional<ContainerRef> container;
        std::optional<std::string> unit;
        std::optional<std::string> forwardsTo;
    } cases[] = {
        {0, QuitRoute::quitProcess, std::nullopt, std::nullopt, std::nullopt},
        {1, QuitRoute::serviceProcess, std::nullopt, "nginx.service", std::nullopt},
        {2, QuitRoute::containerProcess, webContainer(), std::nullopt, std::nullopt},
        {3, QuitRoute::portForwarder, webContainer(), std::nullopt, "172.17.0.2:80"},
        {4, QuitRoute::containerEngine, std::nullopt, std::nullopt, std::nullopt},
        {5, QuitRoute::serviceProcess, std::nullopt, "syncthing.service", std::nullopt},
        {6, QuitRoute::quitProcess, std::nullopt, std::nullopt, std::nullopt},
    };
    auto vm = makeControlledViewModel();
    for (const auto& c : cases) {
        const PortInfo& record = records[c.record];
        SCOPED_TRACE(record.process->name);
        QSignalSpy guidanceSpy(vm.get(), &LocalPortsViewModel::pendingQuitGuidanceChanged);
        ASSERT_TRUE(vm->requestQuit(QString::fromStdString(record.id())));
        EXPECT_EQ(vm->pendingKillPID(), record.process->id);
        ASSERT_TRUE(vm->pendingQuitGuidance());
        EXPECT_EQ(vm->pendingQuitGuidance()->route, c.route);
        EXPECT_EQ(vm->pendingQuitGuidance()->container, c.container);
        EXPECT_EQ(vm->pendingQuitGuidance()->unit, c.unit);
        EXPECT_EQ(vm->pendingQuitGuidance()->forwardsTo, c.forwardsTo);
        EXPECT_GE(guidanceSpy.count(), 1);
        vm->answerPendingQuit(false);
        EXPECT_FALSE(vm->pendingKillPID());
        EXPECT_FALSE(vm->pendingQuitGuidance());
    }

    // A quit by pid alone knows the process, not the port: a forwarder is still never quit,
    // though which container it forwards for is unknown.
    vm->setPendingKillPID(40);
    ASSERT_TRUE(vm->pendingQuitGuidance());
    EXPECT_EQ(vm->pendingQuitGuidance()->route, QuitRoute::portForwarder);
    EXPECT_FALSE(vm->pendingQuitGuidance()->container);
    vm->setPendingKillPID(std::nullopt);
    // A pid the list does not name is an ordinary process.
    vm->setPendingKillPID(999);
    ASSERT_TRUE(vm->pendingQuitGuidance());
    EXPECT_EQ(vm->pendingQuitGuidance()->route, QuitRoute::quitProcess);
    vm->setPendingKillPID(std::nullopt);
}

TEST_F(PendingQuitGuidanceTest, AServiceQuitReadsRestartOffTheGuiThreadForThatQuestionOnly)
{
    std::atomic<int> reads = 0;
    const auto gui = std::this_thread::get_id();
    std::atomic<bool> readOnGui = false;
    ON_CALL(*units, restartSetting(_, _))
        .WillByDefault([&](const std::string& unit, UnitScope scope) -> std::optional<std::string> {
            ++reads;
            readOnGui = readOnGui || std::this_thread::get_id() == gui;
            if (unit == "nginx.service" && scope == UnitScope::system)
                return "always";
            if (unit == "syncthing.service" && scope == UnitScope::user)
                return "on-failure";
            return std::nullopt;
        });
    auto vm = makeControlledViewModel();

    for (const auto& [record, setting] :
         {std::pair{records[1], "always"}, std::pair{records[5], "on-failure"}}) {
        ASSERT_TRUE(vm->requestQuit(QString::fromStdString(record.id())));
        ASSERT_TRUE(waitUntil([&] { return vm->pendingRestartSetting().has_value(); }));
        EXPECT_EQ(*vm->pendingRestartSetting(), QString::fromUtf8(setting));
        vm->answerPendingQuit(false);
        EXPECT_FALSE(vm->pendingRestartSetting());
    }
    EXPECT_FALSE(readOnGui);

    // Only a service's quit asks systemd; and an answer arriving after the question was
    // replaced is dropped.
    const int before = reads;
    for (std::size_t i : {0U, 2U, 3U, 4U, 6U}) {
        ASSERT_TRUE(vm->requestQuit(QString::fromStdString(records[i].id())));
        vm->answerPendingQuit(false);
    }
    backgroundExecutor().waitForIdle();
    EXPECT_EQ(reads, before);

    ASSERT_TRUE(vm->requestQuit(QString::fromStdString(records[1].id())));
    ASSERT_TRUE(vm->requestQuit(QString::fromStdString(records[0].id())));
    backgroundExecutor().waitForIdle();
    ASSERT_TRUE(deliverPostedEvents());
    EXPECT_FALSE(vm->pendingRestartSetting());
    vm->answerPendingQuit(false);
}

TEST_F(PendingQuitGuidanceTest, AConfirmedQuitOfAForwarderSendsNoSignal)
{
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    EXPECT_CALL(*manager, forceQuit(_, _, _)).Times(0);
    auto vm = makeControlledViewModel();
    ASSERT_TRUE(vm->requestQuit(QString::fromStdString(records[3].id())));
    vm->answerPendingQuit(true);
    ASSERT_TRUE(vm->toastMessage());
    EXPECT_EQ(*vm->toastMessage(),
              QStringLiteral("docker-proxy was not quit: it forwards a port to a container; stop "
                             "the container instead"));
    backgroundExecutor().waitForIdle();
    ASSERT_TRUE(deliverPostedEvents());
    EXPECT_FALSE(vm->pendingForceQuitPID());
}

TEST_F(PendingQuitGuidanceTest, StopContainerAsksTheEngineAndSaysHowItEnded)
{
    const struct
    {
        ContainerStopOutcome outcome;
        const char* toast;
    } cases[] = {
        {{ContainerStopResult::stopped, "", std::nullopt}, "Stopped the Docker container web"},
        {{ContainerStopResult::alreadyStopped, "", std::nullopt},
         "The Docker container web was not running"},
        {{ContainerStopResult::notFound, "", std::nullopt}, "Docker has no container web"},
        {{ContainerStopResult::permissionDenied, "", std::nullopt},
         "Permission denied — Docker refused to stop web"},
        {{ContainerStopResult::engineUnreachable, "", "docker stop web"},
         "Docker could not be reached. To stop web, run: docker stop web"},
        {{ContainerStopResult::engineUnreachable, "", std::nullopt},
         "Docker could not be reached to stop web"},
        {{ContainerStopResult::failed, "driver failed", std::nullopt},
         "Docker could not stop web: driver failed"},
        {{ContainerStopResult::failed, "", std::nullopt}, "Docker could not stop web"},
    };
    // Never a signal, whatever the engine answers.
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    EXPECT_CALL(*manager, forceQuit(_, _, _)).Times(0);
    auto vm = makeControlledViewModel();
    // Both a forwarded port and a process inside the container stop the same container.
    for (const std::size_t asked : {3U, 2U}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.toast);
            EXPECT_CALL(*containers, stopContainer(webContainer())).WillOnce(Return(c.outcome));
            ASSERT_TRUE(vm->requestQuit(QString::fromStdString(records[asked].id())));
            QSignalSpy refreshed(vm.get(), &LocalPortsViewModel::refreshFinished);
            QFuture<std::optional<ContainerStopOutcome>> stop = vm->stopContainer();
            // The question is answered at once; the engine is asked off the GUI thread.
            EXPECT_FALSE(vm->pendingKillPID());
            ASSERT_TRUE(waitUntil([&] { return stop.isFinished(); }));
            ASSERT_TRUE(stop.result());
            EXPECT_EQ(stop.result()->result, c.outcome.result);
            EXPECT_EQ(vm->toastMessage(), QString::fromUtf8(c.toast));
            // Then the list is read again, to show what the stop changed.
            ASSERT_TRUE(waitUntil([&] { return refreshed.count() > 0; }));
            ::testing::Mock::VerifyAndClearExpectations(containers.get());
        }
    }
}

TEST_F(PendingQuitGuidanceTest, StopServiceReportsSystemdsJobResult)
{
    const struct
    {
        std::size_t record;
        UnitStopOutcome outcome;
        const char* toast;
    } cases[] = {
        {1, {UnitStopResult::done, ""}, "Stopped nginx.service"},
        {1, {UnitStopResult::canceled, ""}, "Stopping nginx.service was canceled"},
        {1, {UnitStopResult::timeout, ""}, "Stopping nginx.service timed out"},
        {1, {UnitStopResult::failed, ""}, "nginx.service failed to stop"},
        {1,
         {UnitStopResult::dependency, ""},
         "nginx.service was not stopped: a unit it depends on failed"},
        {1, {UnitStopResult::skipped, ""}, "systemd skipped stopping nginx.service"},
        {1,
         {UnitStopResult::accessDenied, ""},
         "Permission denied — systemd refused to stop nginx.service"},
        {1, {UnitStopResult::noSuchUnit, ""}, "systemd does not know nginx.service"},
        {1,
         {UnitStopResult::busUnavailable, ""},
         "systemd could not be reached to stop nginx.service"},
        {5,
         {UnitStopResult::busUnavailable, ""},
         "Your user's systemd could not be reached to stop syncthing.service"},
        {1,
         {UnitStopResult::error, "org.freedesktop.DBus.Error.NoReply: timed out"},
         "nginx.service could not be stopped: org.freedesktop.DBus.Error.NoReply: timed out"},
    };
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    EXPECT_CALL(*manager, forceQuit(_, _, _)).Times(0);
    auto vm = makeControlledViewModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        const PortInfo& record = records[c.record];
        EXPECT_CALL(*units,
                    stopUnit(*record.process->identity->unit, *record.process->identity->unitScope))
            .WillOnce(Return(c.outcome));
        ASSERT_TRUE(vm->requestQuit(QString::fromStdString(record.id())));
        QSignalSpy refreshed(vm.get(), &LocalPortsViewModel::refreshFinished);
        QFuture<std::optional<UnitStopOutcome>> stop = vm->stopService();
        EXPECT_FALSE(vm->pendingKillPID());
        ASSERT_TRUE(waitUntil([&] { return stop.isFinished(); }));
        ASSERT_TRUE(stop.result());
        EXPECT_EQ(vm->toastMessage(), QString::fromUtf8(c.toast));
        ASSERT_TRUE(waitUntil([&] { return refreshed.count() > 0; }));
        ::testing::Mock::VerifyAndClearExpectations(units.get());
    }
}

TEST_F(PendingQuitGuidanceTest, WithoutAControlOrATargetNothingIsAsked)
{
    EXPECT_CALL(*containers, stopContainer(_)).Times(0);
    EXPECT_CALL(*units, stopUnit(_, _)).Times(0);
    EXPECT_CALL(*units, restartSetting(_, _)).Times(0);
    EXPECT_CALL(*manager, quit(_, _, _)).Times(0);
    auto vm = makeViewModel();
    refreshAndWait(*vm);
    EXPECT_FALSE(vm->canStopContainers());
    EXPECT_FALSE(vm->canStopServices());

    // No controls: the pending container and service stay unasked.
    for (std::size_t i : {1U, 3U}) {
        ASSERT_TRUE(vm->requestQuit(QString::fromStdString(records[i].id())));
        auto container = vm->stopContainer();
        ASSERT_TRUE(container.isFinished());
        EXPECT_FALSE(container.result());
        ASSERT_TRUE(vm->requestQuit(QString::fromStdString(records[i].id())));
        auto service = vm->stopService();
        ASSERT_TRUE(service.isFinished());
        EXPECT_FALSE(service.result());
        EXPECT_FALSE(vm->pendingKillPID());
    }

    // With controls, nothing to stop: an ordinary process, a forwarder whose container is
    // unknown, a service process asked to stop a container (and the reverse).
    vm->setContainerControl(containers);
    vm->setUnitControl(units);
    EXPECT_TRUE(vm->canStopContainers());
    EXPECT_TRUE(vm->canStopServices());
    ON_CALL(*scanner, scanLocalPorts())
        .WillByDefault(Return(PortScanOutcome(PortList{
            records[0], records[1], makeForwardedPort(41, 18081, std::nullopt), records[2]})));
    EXPECT_CALL(*units, restartSetting(_, _)).WillRepeatedly(Return(std::nullopt));
    refreshAndWait(*vm);
    for (const PortInfo& record : vm->ports()) {
        SCOPED_TRACE(record.port);
        if (record.port != 80) {
            ASSERT_TRUE(vm->requestQuit(QString::fromStdString(record.id())));
            EXPECT_FALSE(vm->stopService().result());
        }
        if (record.port != 8000) {
            ASSERT_TRUE(vm->requestQuit(QString::fromStdString(record.id())));
            EXPECT_FALSE(vm->stopContainer().result());
        }
    }
    backgroundExecutor().waitForIdle();
    ASSERT_TRUE(deliverPostedEvents());
    EXPECT_FALSE(vm->toastMessage());
}

TEST_F(PendingQuitGuidanceTest, GroupingByServicePutsAContainersPortsTogetherAndIsRemembered)
{
    const PortList scan = {
        makePort(10, "sshd", 22),
        makeForwardedPort(40, 18080),
        makeContainerPort(30, "httpd", 80),
        makeServicePort(20, "nginx", 443, "nginx.service"),
        makeSandboxedPort(90, "app", 5000, "org.example.App"),
    };
    ON_CALL(*scanner, scanLocalPorts()).WillByDefault(Return(PortScanOutcome(scan)));
    {
        auto vm = makeViewModel();
        refreshAndWait(*vm);
        QSignalSpy groupsSpy(vm.get(), &LocalPortsViewModel::groupedPortsChanged);
        vm->setGroupedView(true);
        ASSERT_TRUE(waitUntil([&] { return groupsSpy.count() > 0; }));
        EXPECT_EQ(vm->groupedPorts().size(), 5U);

        vm->setGroupsByService(true);
        ASSERT_TRUE(waitUntil([&] { return vm->groupedPorts().size() == 4U; }));
        const auto& groups = vm->groupedPorts();
        // The labelled groups by label (nginx.service, org.example.App, web), then the rest.
        EXPECT_EQ(groups[0].ports, (PortList{scan[3]}));
        EXPECT_EQ(groups[1].ports, (PortList{scan[4]}));
        EXPECT_EQ(groups[2].ports, (PortList{scan[1], scan[2]}));
        EXPECT_EQ(groups[2].process->id, 40);
        EXPECT_EQ(groups[3].ports, (PortList{scan[0]}));
    }
    // The next start groups the same way.
    auto vm = makeViewModel();
    EXPECT_TRUE(vm->groupsByService());
    EXPECT_TRUE(vm->isGroupedView());
    vm->setGroupsByService(false);
    EXPECT_FALSE(makeViewModel()->groupsByService());
}

} // namespace
} // namespace wharvel::test
