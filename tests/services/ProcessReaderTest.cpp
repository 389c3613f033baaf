// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ProcessReader.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/ProcessManager.h"
#include "services/linux/ProcFs.h"
#include "support/ChildProcess.h"
#include "support/FakeProcRoot.h"

using namespace std::chrono_literals;

namespace wharvel {
namespace {

using test::ChildProcess;
using test::FakeProcRoot;

// A sleeping daemon's stat line as the kernel writes it: parent 1, flags 4194560, utime 37,
// stime 12, starttime 987654. A kernel thread's flags hold PF_KTHREAD (0x00200000).
std::string statLine(pid_t pid, char state = 'S', const std::string& flags = "4194560")
{
    return std::to_string(pid) + " (fake-daemon) " + state + " 1 4242 4242 0 -1 " + flags +
           " 5120 0 12 0 37 12 0 0 20 0 3 0 987654 254803968 250 "
           "18446744073709551615 1 1 0 0 0 0 0 4096 17408 0 0 0 17 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
}

// A set-user-id program: the real uid is the caller's, the effective one root's. A thread
// of it has its own pid and the process's Tgid.
std::string statusText(pid_t pid = 4242, pid_t threadGroupId = 0)
{
    const std::string tgid = std::to_string(threadGroupId ? threadGroupId : pid);
    return "Name:\tfake-daemon\n"
           "Umask:\t0022\n"
           "State:\tS (sleeping)\n"
           "Tgid:\t" +
           tgid +
           "\n"
           "Ngid:\t0\n"
           "Pid:\t" +
           std::to_string(pid) +
           "\n"
           "PPid:\t1\n"
           "TracerPid:\t0\n"
           "Uid:\t1234\t0\t0\t0\n"
           "Gid:\t1234\t1234\t1234\t1234\n"
           "FDSize:\t64\n";
}

// Writes one process the way the kernel lays it out.
void addProcess(const FakeProcRoot& root, pid_t pid, char state = 'S')
{
    root.write(pid, "comm", "fake-daemon\n");
    root.link(pid, "exe", "/opt/fake/bin/fake-daemon");
    root.write(pid, "cmdline", std::string("/opt/fake/bin/fake-daemon\0--serve\0", 34));
    root.write(pid, "stat", statLine(pid, state));
    root.write(pid, "statm", "62208 250 180 33 0 4900 0\n");
    root.write(pid, "status", statusText(pid));
}

double wallClockNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(ProcessReader, ReadsNamePathRealUidAndStartFromTheProcRoot)
{
    FakeProcRoot root;
    addProcess(root, 4242);
    const ProcessReader reader(root.path());

    const auto process = reader.readProcess(4242);
    ASSERT_TRUE(process.has_value());
    EXPECT_EQ(process->id, 4242);
    EXPECT_EQ(process->name, "fake-daemon");
    EXPECT_EQ(process->path, "/opt/fake/bin/fake-daemon");
    EXPECT_EQ(process->uid, 1234u);
    EXPECT_NEAR(process->startDate, procfs::startDate(987654), 0.01);
}

// What a quit needs to tell a process from a thread, a kernel thread and a later process
// that took its pid.
TEST(ProcessReader, TellsProcessesThreadsAndKernelThreadsApart)
{
    FakeProcRoot root;
    addProcess(root, 4242);
    addProcess(root, 4250); // a thread of 4242
    root.write(4250, "status", statusText(4250, 4242));
    // kthreadd: no executable, PF_KTHREAD among its flags (2129984 = 0x208040).
    root.write(2, "comm", "kthreadd\n");
    root.write(2, "stat", statLine(2, 'S', "2129984"));
    root.write(2, "status", statusText(2));
    // A process without an executable that is no kernel thread has exited.
    root.write(4260, "comm", "gone\n");
    root.write(4260, "stat", statLine(4260));
    root.write(4260, "status", statusText(4260));

    const ProcessReader reader(root.path());
    const auto process = reader.readProcess(4242);
    ASSERT_TRUE(process.has_value());
    EXPECT_EQ(process->threadGroupId, 4242);
    EXPECT_FALSE(process->isKernelThread);
    EXPECT_EQ(process->startTime, ProcessStartTime{987654});

    const auto thread = reader.readProcess(4250);
    ASSERT_TRUE(thread.has_value());
    EXPECT_EQ(thread->threadGroupId, 4242);

    const auto kernelThread = reader.readProcess(2);
    ASSERT_TRUE(kernelThread.has_value());
    EXPECT_EQ(kernelThread->name, "kthreadd");
    EXPECT_FALSE(kernelThread->path.has_value());
    EXPECT_TRUE(kernelThread->isKernelThread);

    EXPECT_FALSE(reader.readProcess(4260).has_value());
}

TEST(ProcessReader, GoneExitedOrHalfReadableProcessesAreNone)
{
    FakeProcRoot root;
    addProcess(root, 100, 'Z'); // exited, not reaped
    addProcess(root, 101, 'X');
    addProcess(root, 102);
    root.link(103, "comm", "/nowhere");  // comm unreadable: the process is gone
    root.write(104, "comm", "no-exe\n"); // no exe link: it exited after comm was read
    std::filesystem::remove(root.path() + "/102/status");

    const ProcessReader reader(root.path());
    for (const pid_t pid : {100, 101, 102, 103, 104, 105, 0, -1})
        EXPECT_FALSE(reader.readProcess(pid).has_value()) << pid;
    EXPECT_FALSE(ProcessReader(root.path() + "/missing").readProcess(100).has_value());
}

TEST(ProcessReader, ReadsALiveChildAndForgetsItOnceReaped)
{
    const double forked = wallClockNow();
    pid_t pid;
    {
        ChildProcess child;
        pid = child.pid();
        const auto process = ProcessReader().readProcess(pid);
        ASSERT_TRUE(process.has_value());
        EXPECT_EQ(process->id, pid);
        EXPECT_EQ(process->path, std::filesystem::canonical("/proc/self/exe").string());
        // The child is a fork of this test: same name, same owner.
        EXPECT_EQ(process->name, ProcessReader().readProcess(::getpid())->name);
        EXPECT_EQ(process->uid, ::getuid());
        EXPECT_NEAR(process->startDate, forked, 2.0);
    }
    EXPECT_FALSE(ProcessReader().readProcess(pid).has_value());
}

TEST(ProcessReader, ZombieIsNotRunning)
{
    ChildProcess zombie(ChildProcess::OnTerm::exit, ChildProcess::Then::exitAtOnce);
    ASSERT_TRUE(zombie.waitUntilExited());
    EXPECT_FALSE(ProcessReader().readProcess(zombie.pid()).has_value());
}

TEST(ProcessReader, SandboxAppIdFromFlatpakAndSnapScopes)
{
    const std::string user = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/";
    struct Case
    {
        const char* what;
        std::string cgroup;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"Flatpak, unified hierarchy", user + "app-flatpak-org.mozilla.firefox-2301.scope\n",
         "org.mozilla.firefox"},
        {"Flatpak id with a dash in its last part",
         user + "app-flatpak-org.example.Some-App-98765.scope\n", "org.example.Some-App"},
        {"Flatpak, hybrid hierarchy",
         "12:pids:/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-flatpak-com.spotify.Client-5514.scope\n"
         "11:memory:/user.slice/user-1000.slice/user@1000.service\n"
         "1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-flatpak-com.spotify.Client-5514.scope\n"
         "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-flatpak-com.spotify.Client-5514.scope\n",
         "com.spotify.Client"},
        {"Snap", user + "snap.firefox.firefox-3b3e9a0c-5d1e-4f56-9a61-2f3c7d7d8a90.scope\n",
         "firefox"},
        {"Snap whose app differs from its name",
         user + "snap.code.url-handler-6f2a1b3c-0d4e-4a5b-8c6d-7e8f9a0b1c2d.scope\n", "code"},
        {"a desktop application outside any sandbox",
         user + "app-gnome-org.gnome.Terminal-2217.scope\n", std::nullopt},
        {"a login session", "0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt},
        {"a Snap service, not an application scope", "0::/system.slice/snap.lxd.daemon.service\n",
         std::nullopt},
        {"a Flatpak scope without its number", user + "app-flatpak-org.example.App.scope\n",
         std::nullopt},
        {"a Snap scope without its uuid", user + "snap.firefox.firefox.scope\n", std::nullopt},
        {"no cgroup file at all", "", std::nullopt},
    };
    FakeProcRoot root;
    pid_t pid = 500;
    for (const Case& c : cases) {
        if (!c.cgroup.empty())
            root.write(pid, "cgroup", c.cgroup);
        EXPECT_EQ(ProcessReader(root.path()).sandboxAppId(pid), c.id) << c.what;
        ++pid;
    }
}

TEST(ProcessManagerProcRoot, StatisticsComeFromTheGivenRoot)
{
    FakeProcRoot root;
    addProcess(root, 4242);
    addProcess(root, 4243, 'Z');
    const ProcessManager manager(20ms, 5, ProcessManager::Signalling::pidfdWhenAvailable,
                                 root.path());

    const auto stats = manager.stats(4242);
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(stats->memoryBytes, 250u * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(stats->cpuTimeNanos, procfs::ticksToNanos(37 + 12));
    EXPECT_NEAR(stats->startDate, procfs::startDate(987654), 0.01);
    EXPECT_FALSE(manager.stats(4243).has_value());
    EXPECT_FALSE(manager.stats(::getpid()).has_value()); // not in the fake root
}

// Without pidfds a zombie is told from a running process by its state in /proc: the fake
// root calls a live child a zombie, so the quit sends nothing.
TEST(ProcessManagerProcRoot, PidFallbackReadsTheStateFromTheGivenRoot)
{
    ChildProcess child(ChildProcess::OnTerm::record);
    FakeProcRoot root;
    addProcess(root, child.pid(), 'Z');
    const ProcessManager fake(20ms, 5, ProcessManager::Signalling::pidOnly, root.path());
    EXPECT_EQ(fake.sendSignal(child.pid(), SIGTERM), ProcessKillResult::notFound);
    EXPECT_EQ(child.caughtSignals(), "");

    const ProcessManager real(20ms, 5, ProcessManager::Signalling::pidOnly);
    EXPECT_EQ(real.sendSignal(child.pid(), SIGTERM), ProcessKillResult::requiresForceQuit);
    EXPECT_EQ(child.caughtSignals(), "T");
}

// A force quit is a success only once the process is seen gone. Without pidfds the manager
// tells a zombie by its state in /proc: the fake root keeps calling the killed child
// sleeping, so the watch never sees it go, and the answer says it is still there.
TEST(ProcessManagerProcRoot, ForceQuitIsNoSuccessUntilTheProcessIsSeenGone)
{
    ChildProcess child(ChildProcess::OnTerm::record);
    FakeProcRoot root;
    addProcess(root, child.pid());
    const ProcessManager fake(20ms, 5, ProcessManager::Signalling::pidOnly, root.path());
    EXPECT_EQ(fake.sendSignal(child.pid(), SIGKILL), ProcessKillResult::requiresForceQuit);
    EXPECT_TRUE(child.waitUntilExited());
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(ProcStatusParsing, ThreadGroupIsTheNumberOfTheTgidLine)
{
    const std::pair<std::string, std::optional<pid_t>> cases[] = {
        {statusText(), 4242},
        {statusText(4250, 4242), 4242},
        {"Tgid:\t7\n", 7},
        {"Name:\tx\nNgid:\t5\nPid:\t5\n", std::nullopt},
        {"Name:\tx\nTgid:\t0\n", std::nullopt},
        {"Name:\tx\nTgid:\t-3\n", std::nullopt},
        {"Name:\tTgid:\t5\n", std::nullopt},
    };
    for (const auto& [text, tgid] : cases)
        EXPECT_EQ(procfs::parseStatusThreadGroupId(text), tgid) << text;
}

TEST(ProcStatusParsing, RealUidIsTheFirstNumberOfTheUidLine)
{
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {statusText(), 1234},
        {"Uid:\t0\t0\t0\t0\n", 0},
        {"Name:\tx\nUid:  4294967294 1 1 1\n", 4294967294u},
        {"Name:\tx\nGid:\t5\t5\t5\t5\n", std::nullopt},
        {"Name:\tx\nUid:\t-1\t0\t0\t0\n", std::nullopt},
        {"Name:\tx\nUid:\n", std::nullopt},
        {"Name:\tRuid:\t5\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, uid] : cases)
        EXPECT_EQ(procfs::parseStatusUid(text), uid) << text;
}

} // namespace
} // namespace wharvel
