// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ProcessManager.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/ProcessReader.h"
#include "services/linux/ProcFs.h"
#include "services/linux/ProcessHandle.h"
#include "support/ChildProcess.h"
#include "support/PidNamespace.h"

using namespace std::chrono_literals;
using wharvel::ProcessKillResult;
using wharvel::ProcessManager;
using wharvel::ProcessReader;
using wharvel::ProcessStartTime;
using wharvel::test::ChildProcess;
using wharvel::test::runInChild;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto shortInterval = 20ms;
constexpr int shortCount = 15;
constexpr uid_t nobody = 65534;

// Every quit test runs once with pidfds and once with the plain-kill fallback.
class QuitTest : public testing::TestWithParam<ProcessManager::Signalling>
{
protected:
    ProcessManager manager(std::chrono::milliseconds interval = shortInterval,
                           int count = shortCount) const
    {
        return ProcessManager(interval, count, GetParam());
    }
};

std::string signallingName(const testing::TestParamInfo<ProcessManager::Signalling>& info)
{
    return info.param == ProcessManager::Signalling::pidOnly ? "pidOnly" : "pidfd";
}

INSTANTIATE_TEST_SUITE_P(Signalling, QuitTest,
                         testing::Values(ProcessManager::Signalling::pidfdWhenAvailable,
                                         ProcessManager::Signalling::pidOnly),
                         signallingName);

TEST_P(QuitTest, ProcessThatExitsOnTermIsTerminatedAfterTheFirstPollNotAtOnce)
{
    ChildProcess child(ChildProcess::OnTerm::exit);
    child.reapInBackground();
    const auto start = Clock::now();
    EXPECT_EQ(manager().sendSignal(child.pid(), SIGTERM), ProcessKillResult::terminated);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, shortInterval);
    EXPECT_LT(elapsed, shortInterval * shortCount);
}

TEST_P(QuitTest, ProcessThatExitsButStaysUnreapedCountsAsGone)
{
    // The zombie still answers kill(pid, 0); without looking closer, a process that did
    // exit would be reported as not responding.
    ChildProcess child(ChildProcess::OnTerm::exit);
    EXPECT_EQ(manager().sendSignal(child.pid(), SIGTERM), ProcessKillResult::terminated);
    EXPECT_TRUE(child.waitUntilExited());
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST_P(QuitTest, ZombieBeforeTheQuitIsNotFoundAndNotSignalled)
{
    ChildProcess child(ChildProcess::OnTerm::exit, ChildProcess::Then::exitAtOnce);
    ASSERT_TRUE(child.waitUntilExited());
    EXPECT_EQ(manager().checkQuit(child.pid()), ProcessKillResult::notFound);
    EXPECT_EQ(manager().sendSignal(child.pid(), SIGTERM), ProcessKillResult::notFound);
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_P(QuitTest, ProcessThatIgnoresTermRequiresForceQuitAfterTheFullWait)
{
    ChildProcess child(ChildProcess::OnTerm::ignore);
    const auto start = Clock::now();
    EXPECT_EQ(manager().sendSignal(child.pid(), SIGTERM), ProcessKillResult::requiresForceQuit);
    EXPECT_GE(Clock::now() - start, shortInterval * shortCount);
    EXPECT_TRUE(child.alive());

    EXPECT_EQ(manager().sendSignal(child.pid(), SIGKILL), ProcessKillResult::terminated);
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_P(QuitTest, SignalOtherThanTermEndsTerminatedWhenTheProcessOutlivesTheWait)
{
    // SIGUSR1 is ignored by this child (disposition set below through SIGTERM's handler is
    // not involved): the process stays, and only SIGTERM maps a full wait to force quit.
    ChildProcess child(ChildProcess::OnTerm::ignore);
    ASSERT_EQ(::kill(child.pid(), SIGSTOP), 0);
    EXPECT_EQ(manager().sendSignal(child.pid(), SIGCONT), ProcessKillResult::terminated);
    EXPECT_TRUE(child.alive());
}

TEST_P(QuitTest, MissingProcessIsNotFound)
{
    pid_t gone;
    {
        ChildProcess child(ChildProcess::OnTerm::exit, ChildProcess::Then::exitAtOnce);
        gone = child.pid();
        child.wait();
    }
    EXPECT_EQ(manager().checkQuit(gone), ProcessKillResult::notFound);
    EXPECT_EQ(manager().sendSignal(gone, SIGTERM), ProcessKillResult::notFound);
    EXPECT_EQ(manager().sendSignal(gone, SIGKILL), ProcessKillResult::notFound);
}

TEST_P(QuitTest, AnotherUsersProcessIsPermissionDeniedAndNothingIsSent)
{
    ChildProcess target(ChildProcess::OnTerm::record, ChildProcess::Then::sleep, nobody);
    const auto signalling = GetParam();
    const int result = runInChild([pid = target.pid(), signalling] {
        // A different unprivileged user: root could signal anyone.
        if (::setgid(nobody - 1) != 0 || ::setuid(nobody - 1) != 0)
            return 100;
        const ProcessManager manager(shortInterval, shortCount, signalling);
        const bool denied =
            manager.checkQuit(pid) == ProcessKillResult::permissionDenied &&
            manager.sendSignal(pid, SIGTERM) == ProcessKillResult::permissionDenied &&
            manager.sendSignal(pid, SIGKILL) == ProcessKillResult::permissionDenied;
        return denied ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(target.alive());
    EXPECT_EQ(target.caughtSignals(), "");
}

TEST_P(QuitTest, StopRequestedDuringTheWaitEndsItWithTheFullWaitsResult)
{
    ChildProcess child(ChildProcess::OnTerm::record);
    // The check sends nothing the child could notice.
    EXPECT_EQ(manager().checkQuit(child.pid()), std::nullopt);
    std::stop_source stop;
    // Once the child has caught the signal, the manager is waiting for it to go.
    std::jthread canceller([&stop, &child] {
        if (child.waitForCaught("T"))
            stop.request_stop();
    });
    const auto start = Clock::now();
    EXPECT_EQ(manager(10s, 30).sendSignal(child.pid(), SIGTERM, std::nullopt, stop.get_token()),
              ProcessKillResult::requiresForceQuit);
    EXPECT_LT(Clock::now() - start, 8s);
    EXPECT_EQ(child.caughtSignals(), "T"); // the signal itself went out before the wait

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(manager(10s, 30).sendSignal(child.pid(), SIGCONT, std::nullopt, stopped.get_token()),
              ProcessKillResult::terminated);
}

// pid 0 and negative pids name process groups or every process; kill(2) must never see
// them. The calls run as init of a fresh pid namespace, in a process group of its own with
// one witness, so a wrongly sent signal could reach nobody else on the machine.
TEST(QuitPidGuard, PidsOfZeroAndBelowAreNotFoundAndSignalNobody)
{
    const int result = runInChild([] {
        if (::unshare(CLONE_NEWPID) != 0)
            return 100;
        return runInChild([] {
            if (::setpgid(0, 0) != 0)
                return 101;
            // Init of a pid namespace ignores signals it has no handler for.
            static volatile sig_atomic_t caught = 0;
            struct sigaction action
            {};
            action.sa_handler = [](int) { caught = 1; };
            ::sigaction(SIGTERM, &action, nullptr);
            ChildProcess witness(ChildProcess::OnTerm::record);

            int failures = 0;
            for (const pid_t pid : {0, -1, -2, INT_MIN}) {
                for (const auto signalling : {ProcessManager::Signalling::pidfdWhenAvailable,
                                              ProcessManager::Signalling::pidOnly}) {
                    const ProcessManager manager(shortInterval, shortCount, signalling);
                    failures += manager.sendSignal(pid, SIGTERM) != ProcessKillResult::notFound;
                    failures += manager.sendSignal(pid, SIGKILL) != ProcessKillResult::notFound;
                }
            }
            if (failures != 0)
                return 1;
            // A signal this process sends itself is handled before kill(2) returns.
            if (caught || !witness.caughtSignalsByNow().empty() || !witness.alive())
                return 2;
            return 0;
        });
    });
    EXPECT_EQ(result, 0);
}

// A handle taken before the process went keeps pointing at it: the pid, reused by a new
// process, is not signalled. The reuse is forced with ns_last_pid inside a pid namespace
// (with its own /proc) so that nothing outside it is involved.
TEST(ProcessHandlePidReuse, SignalForAReusedPidDoesNotReachTheNewProcess)
{
    const int result = wharvel::test::runInPidNamespace([] {
        std::optional<ChildProcess> first(std::in_place);
        const pid_t pid = first->pid();
        const wharvel::ProcessHandle handle(pid, true, "/proc");
        if (!handle.usesPidfd() || handle.probe() != 0)
            return 1;
        first.reset(); // killed and reaped

        if (!wharvel::test::claimNextPid(pid))
            return 2;
        ChildProcess second(ChildProcess::OnTerm::record);
        if (second.pid() != pid)
            return 3;

        if (handle.probe() != ESRCH || handle.send(SIGTERM) != ESRCH || !handle.hasExited())
            return 4;
        return second.caughtSignalsByNow().empty() && second.alive() ? 0 : 5;
    });
    EXPECT_EQ(result, 0);
}

// The user chose a process; it went, and a new one took its pid before the quit. The quit
// carries the chosen process's start time, so the newcomer is left alone: in both signalling
// modes, for quit and force quit. The reuse is forced inside a pid namespace.
TEST(QuitIdentity, PidReusedSinceTheUserChoseIsNotSignalled)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a pid namespace";
    const int result = wharvel::test::runInPidNamespace([] {
        for (const auto signalling : {ProcessManager::Signalling::pidfdWhenAvailable,
                                      ProcessManager::Signalling::pidOnly}) {
            std::optional<ChildProcess> chosen(std::in_place);
            const pid_t pid = chosen->pid();
            const auto seen = ProcessReader().readProcess(pid);
            if (!seen)
                return 1;
            chosen.reset(); // killed and reaped
            wharvel::test::waitForNextStartTick();
            if (!wharvel::test::claimNextPid(pid))
                return 2;
            ChildProcess newcomer(ChildProcess::OnTerm::record);
            if (newcomer.pid() != pid)
                return 3;

            ProcessManager manager(shortInterval, shortCount, signalling);
            if (manager.quit(pid, seen->startTime) != ProcessKillResult::pidReused ||
                manager.forceQuit(pid, seen->startTime) != ProcessKillResult::pidReused)
                return 4;
            if (!newcomer.caughtSignalsByNow().empty() || !newcomer.alive())
                return 5;
            // The newcomer's own start time does reach it.
            const auto now = ProcessReader().readProcess(pid);
            if (!now || manager.quit(pid, now->startTime) != ProcessKillResult::requiresForceQuit ||
                newcomer.caughtSignals() != "T")
                return 6;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// kill(2) with a thread id signals the whole process the thread belongs to; a quit refuses
// it. The thread lives in a forked child, so a wrong signal ends only that child.
TEST(QuitIdentity, ThreadIdIsRefusedInBothSignallingModes)
{
    const int result = runInChild([] {
        std::promise<pid_t> tid;
        std::promise<void> done;
        std::thread thread([&] {
            tid.set_value(static_cast<pid_t>(::gettid()));
            done.get_future().wait();
        });
        const pid_t threadId = tid.get_future().get();
        int failures = 0;
        for (const auto signalling : {ProcessManager::Signalling::pidfdWhenAvailable,
                                      ProcessManager::Signalling::pidOnly}) {
            ProcessManager manager(shortInterval, shortCount, signalling);
            const auto thread = ProcessReader().readProcess(threadId);
            failures += !thread || thread->threadGroupId != ::getpid();
            failures += manager.sendSignal(threadId, SIGTERM) != ProcessKillResult::threadId;
            if (thread)
                failures +=
                    manager.forceQuit(threadId, thread->startTime) != ProcessKillResult::threadId;
        }
        done.set_value();
        thread.join();
        return failures;
    });
    EXPECT_EQ(result, 0);
}

// Some kernel thread of the machine, if this pid namespace shows any.
std::optional<pid_t> anyKernelThread()
{
    const auto root = wharvel::procfs::openRoot("/proc");
    const auto pids = wharvel::procfs::listPids(root.get());
    for (const pid_t pid : pids.value_or(std::vector<pid_t>{})) {
        const auto stat = wharvel::procfs::readStat(root.get(), pid);
        if (stat && wharvel::procfs::isKernelThread(*stat))
            return pid;
    }
    return std::nullopt;
}

TEST(QuitIdentity, KernelThreadIsRefused)
{
    const std::optional<pid_t> kernelThread = anyKernelThread();
    if (!kernelThread)
        GTEST_SKIP() << "no kernel thread visible here";
    const auto task = ProcessReader().readProcess(*kernelThread);
    ASSERT_TRUE(task.has_value());
    EXPECT_TRUE(task->isKernelThread);
    EXPECT_FALSE(task->path.has_value());
    EXPECT_FALSE(task->name.empty());
    for (const auto signalling :
         {ProcessManager::Signalling::pidfdWhenAvailable, ProcessManager::Signalling::pidOnly}) {
        ProcessManager manager(shortInterval, shortCount, signalling);
        EXPECT_EQ(manager.sendSignal(*kernelThread, SIGCONT), ProcessKillResult::kernelThread);
        EXPECT_EQ(manager.quit(*kernelThread, task->startTime), ProcessKillResult::kernelThread);
        EXPECT_EQ(manager.forceQuit(*kernelThread, task->startTime),
                  ProcessKillResult::kernelThread);
    }
}

// The full three-second wait, once, with the default interval and count.
TEST(QuitDefaultWait, IgnoredTermIsReportedAfterAboutThreeSeconds)
{
    ChildProcess child(ChildProcess::OnTerm::ignore);
    const ProcessManager manager;
    EXPECT_EQ(manager.pollInterval(), 100ms);
    EXPECT_EQ(manager.pollCount(), 30);
    const auto start = Clock::now();
    EXPECT_EQ(manager.sendSignal(child.pid(), SIGTERM), ProcessKillResult::requiresForceQuit);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 3s);
    EXPECT_LT(elapsed, 20s);
}

double wallClockNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(ProcessStats, LiveChildHasMemoryAndStartTimeOfItsFork)
{
    const double forked = wallClockNow();
    ChildProcess child;
    const auto stats = ProcessManager().stats(child.pid());
    ASSERT_TRUE(stats.has_value());
    EXPECT_GT(stats->memoryBytes, 0u);
    EXPECT_NEAR(stats->startDate, forked, 2.0);
}

TEST(ProcessStats, CpuTimeGrowsUnderABusyLoop)
{
    ChildProcess child(ChildProcess::OnTerm::exit, ChildProcess::Then::spin);
    const ProcessManager manager;
    const auto first = manager.stats(child.pid());
    ASSERT_TRUE(first.has_value());
    // Clock ticks are 10 ms; a spinning child gets some of them even on a loaded machine.
    const auto deadline = Clock::now() + 20s;
    std::uint64_t latest = first->cpuTimeNanos;
    while (latest <= first->cpuTimeNanos + 20'000'000 && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        const auto sample = manager.stats(child.pid());
        ASSERT_TRUE(sample.has_value());
        latest = sample->cpuTimeNanos;
    }
    EXPECT_GT(latest, first->cpuTimeNanos + 20'000'000);
}

TEST(ProcessStats, ExitedProcessHasNone)
{
    const ProcessManager manager;
    ChildProcess zombie(ChildProcess::OnTerm::exit, ChildProcess::Then::exitAtOnce);
    ASSERT_TRUE(zombie.waitUntilExited());
    EXPECT_FALSE(manager.stats(zombie.pid()).has_value());
    const pid_t pid = zombie.pid();
    zombie.wait();
    EXPECT_FALSE(manager.stats(pid).has_value());
    EXPECT_FALSE(manager.stats(0).has_value());
    EXPECT_FALSE(manager.stats(-1).has_value());
}

TEST(ProcStatParsing, CountsFieldsFromTheLastParenthesis)
{
    const std::string tail = " 1 1 1 0 -1 4194304 100 0 0 0 37 12 0 0 20 0 1 0 4242 1000 50";
    struct Case
    {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"123 (sleep) S" + tail, true},
        {"123 (a) (b) c) S" + tail, true},
        {"123 (with space) S" + tail, true},
        {"123 ()) S" + tail, true},
        {"123 (sleep) S 1 1 1", false},
        {"123 sleep S" + tail, false},
        {"123 (sleep) S 1 1 1 0 -1 4194304 100 0 0 0 x 12 0 0 20 0 1 0 4242", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto fields = wharvel::procfs::parseStat(c.text);
        ASSERT_EQ(fields.has_value(), c.valid) << c.text;
        if (!fields)
            continue;
        EXPECT_EQ(fields->state, 'S') << c.text;
        EXPECT_EQ(fields->userTicks, 37u) << c.text;
        EXPECT_EQ(fields->systemTicks, 12u) << c.text;
        EXPECT_EQ(fields->startTicks, 4242u) << c.text;
        EXPECT_EQ(fields->parentId, 1) << c.text;
        EXPECT_EQ(fields->flags, 4194304u) << c.text;
    }
}

} // namespace
