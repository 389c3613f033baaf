// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/KillCommand.h"

#include <cerrno>
#include <csignal>
#include <map>
#include <sstream>
#include <streambuf>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/CommandFakes.h"
#include "services/HostnameResolving.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"
#include "services/ProcessReader.h"
#include "support/ChildProcess.h"
#include "support/CliRun.h"
#include "support/ListeningChild.h"
#include "support/PidNamespace.h"
#include "support/Sanitizers.h"

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;
using namespace wharvel;
using namespace wharvel::cli;
using wharvel::test::ChildProcess;
using wharvel::test::FakeManager;
using wharvel::test::FakeScanner;
using wharvel::test::ListeningChild;
using wharvel::test::record;

namespace {

// Runs the kill command with captured streams.
struct KillRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

KillRun kill(std::vector<std::string> targets, PortScanning& scanner, ProcessManaging& manager,
             const ProcessReading& processes, bool interactive, const std::string& input = {},
             bool yes = false, bool force = false, bool dryRun = false)
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Console console{in, out, err, interactive};
    KillRun run;
    run.exitCode = runKill(KillOptions{std::move(targets), force, yes, dryRun}, scanner, manager,
                           processes, console);
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(KillTarget, ReadsPidsAndPortsAsKillAndFuserWriteThem)
{
    struct Case
    {
        const char* text;
        std::optional<pid_t> pid;
        std::uint16_t port;
        std::optional<TransportProtocol> protocol;
    };
    const Case valid[] = {
        {"1234", 1234, 0, std::nullopt},
        {":3000", std::nullopt, 3000, std::nullopt},
        {"3000/tcp", std::nullopt, 3000, TransportProtocol::tcp},
        {"53/UDP", std::nullopt, 53, TransportProtocol::udp},
        {":65535", std::nullopt, 65535, std::nullopt},
    };
    for (const Case& c : valid) {
        const auto target = parseKillTarget(c.text);
        ASSERT_TRUE(target.has_value()) << c.text;
        EXPECT_EQ(target->pid, c.pid) << c.text;
        EXPECT_EQ(target->port, c.port) << c.text;
        EXPECT_EQ(target->protocol, c.protocol) << c.text;
    }
    for (const char* text : {"", "0", "-1", "+5", "12a", "abc", ":", ":0", ":65536", ":-1",
                             "3000/sctp", "/tcp", "3000/", "99999999999"})
        EXPECT_FALSE(parseKillTarget(text).has_value()) << text;
}

TEST(KillCommand, QuitsTheOwnerOfARealListenerByPort)
{
    ListeningChild listener;
    PortScanner scanner;
    ProcessManager manager(20ms, 50);
    const std::string port = std::to_string(listener.port());
    const KillRun run =
        kill({port + "/tcp"}, scanner, manager, ProcessReader(), false, {}, /*yes=*/true);
    EXPECT_EQ(run.exitCode, killAllGone) << run.err;
    EXPECT_THAT(run.out, HasSubstr("pid " + std::to_string(listener.child().pid())));
    EXPECT_THAT(run.out, HasSubstr("This will close all connections on port " + port + "."));
    EXPECT_THAT(run.out, HasSubstr(" quit successfully\n"));
    const int status = listener.child().wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST(KillCommandEndToEnd, RefusesWithoutYesOffATerminalThenQuitsWithIt)
{
    ListeningChild listener(ChildProcess::OnTerm::record);
    const std::string port = ":" + std::to_string(listener.port());

    const test::CliRun refused = test::runCli({"kill", port});
    EXPECT_EQ(refused.exitCode, killUsage);
    EXPECT_THAT(refused.err, HasSubstr("not a terminal"));

    const test::CliRun dryRun = test::runCli({"kill", "--dry-run", port});
    EXPECT_EQ(dryRun.exitCode, killAllGone) << dryRun.err;
    EXPECT_THAT(dryRun.out, HasSubstr("Would quit "));
    EXPECT_THAT(dryRun.out, HasSubstr("(pid " + std::to_string(listener.child().pid()) + ")"));
    EXPECT_EQ(listener.child().caughtSignalsByNow(), "");

    ListeningChild polite;
    const test::CliRun quit =
        test::runCli({"kill", "--yes", std::to_string(polite.port()) + "/tcp"});
    EXPECT_EQ(quit.exitCode, killAllGone) << quit.err;
    EXPECT_THAT(quit.out, HasSubstr(" quit successfully\n"));
    const int status = polite.child().wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

    const test::CliRun usage = test::runCli({"kill", "0"});
    EXPECT_EQ(usage.exitCode, killUsage);
    EXPECT_EQ(listener.child().caughtSignalsByNow(), "");
    EXPECT_TRUE(listener.child().alive());
}

TEST(KillCommand, DryRunShowsAndSendsNothing)
{
    ChildProcess child(ChildProcess::OnTerm::record);
    FakeScanner scanner;
    scanner.records = {record(child.pid(), 3000, "node"), record(child.pid(), 3001, "node")};
    ProcessManager manager(20ms, 5);
    const KillRun run = kill({":3000", std::to_string(child.pid())}, scanner, manager,
                             ProcessReader(), false, {}, false, false, /*dryRun=*/true);
    EXPECT_EQ(run.exitCode, killAllGone);
    EXPECT_EQ(run.out, "Would quit node (pid " + std::to_string(child.pid()) +
                           "). This will close all connections on ports 3000, 3001.\n");
    EXPECT_EQ(child.caughtSignalsByNow(), "");
    EXPECT_TRUE(child.alive());
}

TEST(KillCommand, RefusesWithoutYesWhenInputIsNotATerminal)
{
    ChildProcess child(ChildProcess::OnTerm::record);
    FakeScanner scanner;
    FakeManager manager;
    const KillRun run =
        kill({std::to_string(child.pid())}, scanner, manager, manager, false, "y\n");
    EXPECT_EQ(run.exitCode, killUsage);
    EXPECT_THAT(run.err, HasSubstr("--yes"));
    EXPECT_THAT(manager.calls, testing::IsEmpty());
}

TEST(KillCommand, AsksOnATerminalAndHonoursTheAnswer)
{
    ChildProcess child(ChildProcess::OnTerm::record);
    const std::string pid = std::to_string(child.pid());
    FakeScanner scanner;
    scanner.records = {record(child.pid(), 5432, "postgres")};
    FakeManager manager;

    KillRun run = kill({pid}, scanner, manager, manager, true, "n\n");
    EXPECT_EQ(run.exitCode, killStillRunning);
    EXPECT_THAT(run.err, HasSubstr("Quit postgres (pid " + pid +
                                   ")? This will close all connections on port 5432. [y/N]"));
    EXPECT_THAT(manager.calls, testing::IsEmpty());

    run = kill({pid}, scanner, manager, manager, true, ""); // end of input is a no
    EXPECT_EQ(run.exitCode, killStillRunning);
    EXPECT_THAT(manager.calls, testing::IsEmpty());

    run = kill({pid}, scanner, manager, manager, true, " Yes \n");
    EXPECT_EQ(run.exitCode, killAllGone);
    EXPECT_EQ(run.out, "postgres quit successfully\n");
    EXPECT_THAT(manager.calls, testing::ElementsAre("quit " + pid));
}

TEST(KillCommand, ProcessThatIgnoresTheQuitIsForcedOnlyWithForce)
{
    ChildProcess child(ChildProcess::OnTerm::ignore);
    const std::string pid = std::to_string(child.pid());
    FakeScanner scanner;
    scanner.records = {record(child.pid(), 8080, "stubborn")};
    ProcessManager manager(20ms, 5);

    KillRun run = kill({":8080"}, scanner, manager, ProcessReader(), false, {}, /*yes=*/true);
    EXPECT_EQ(run.exitCode, killStillRunning);
    EXPECT_THAT(run.err, HasSubstr("wharvel-cli: stubborn didn't respond\n"));
    EXPECT_THAT(run.err, HasSubstr("--force"));
    EXPECT_TRUE(child.alive());

    run =
        kill({":8080"}, scanner, manager, ProcessReader(), false, {}, /*yes=*/true, /*force=*/true);
    EXPECT_EQ(run.exitCode, killAllGone) << run.err;
    EXPECT_THAT(run.out, HasSubstr("stubborn force quit successfully\n"));
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(KillCommand, ExitCodesAndTextsOfEachOutcome)
{
    FakeScanner scanner;
    scanner.records = {record(4242, 3000, "node", TransportProtocol::tcp),
                       record(4243, 3000, "dns", TransportProtocol::udp)};
    struct Case
    {
        std::vector<std::string> targets;
        ProcessKillResult quit;
        int exitCode;
        std::vector<std::string> calls;
        const char* text;
    };
    const Case cases[] = {
        {{"3000/udp"},
         ProcessKillResult::terminated,
         killAllGone,
         {"quit 4243"},
         "dns quit successfully"},
        {{":3000"},
         ProcessKillResult::terminated,
         killAllGone,
         {"quit 4242", "quit 4243"},
         "node quit successfully"},
        {{":3000", "3000/tcp"},
         ProcessKillResult::terminated,
         killAllGone,
         {"quit 4242", "quit 4243"},
         "node quit successfully"},
        {{":3001"},
         ProcessKillResult::terminated,
         killNothingMatched,
         {},
         "wharvel-cli: no process is using port :3001"},
        {{"3000/tcp", ":3001"},
         ProcessKillResult::terminated,
         killNothingMatched,
         {"quit 4242"},
         "wharvel-cli: no process is using port :3001"},
        {{"3000/tcp"},
         ProcessKillResult::permissionDenied,
         killPermissionDenied,
         {"quit 4242"},
         "wharvel-cli: node (pid 4242): Permission denied — cannot quit this process"},
        {{"3000/tcp"},
         ProcessKillResult::notFound,
         killAllGone,
         {"quit 4242"},
         "node is no longer running"},
        {{"3000/tcp"},
         ProcessKillResult::pidReused,
         killAllGone,
         {"quit 4242"},
         "node is no longer running"},
        {{"3000/tcp", "4x"}, ProcessKillResult::terminated, killUsage, {}, "invalid target"},
    };
    for (const Case& c : cases) {
        FakeManager manager;
        manager.names = {{4242, "node"}, {4243, "dns"}};
        manager.quitResult = c.quit;
        const KillRun run = kill(c.targets, scanner, manager, manager, false, {}, /*yes=*/true);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.text;
        EXPECT_EQ(manager.calls, c.calls) << c.text;
        EXPECT_THAT(run.out + run.err, HasSubstr(c.text));
    }
}

// Standard input whose first read runs what happens while the user decides, then answers.
class AnswerAfter final : public std::streambuf
{
public:
    AnswerAfter(std::function<void()> whileDeciding, std::string answer)
        : m_whileDeciding(std::move(whileDeciding)), m_answer(std::move(answer))
    {}

protected:
    int_type underflow() override
    {
        if (m_whileDeciding) {
            std::exchange(m_whileDeciding, nullptr)();
            setg(m_answer.data(), m_answer.data(), m_answer.data() + m_answer.size());
        }
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

private:
    std::function<void()> m_whileDeciding;
    std::string m_answer;
};

// The process shown in the question went while the user decided, and a new one took its pid
// (forced inside a pid namespace). The quit carries the shown process's start time: the
// newcomer gets nothing.
TEST(KillCommand, PidReusedWhileTheUserDecidesIsNotSignalled)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a pid namespace";
    const int result = test::runInPidNamespace([] {
        std::optional<ChildProcess> shown(std::in_place);
        const pid_t pid = shown->pid();
        std::optional<ChildProcess> newcomer;
        AnswerAfter answer(
            [&] {
                shown.reset(); // killed and reaped
                test::waitForNextStartTick();
                if (test::claimNextPid(pid))
                    newcomer.emplace(ChildProcess::OnTerm::record);
            },
            "y\n");
        std::istream in(&answer);
        std::ostringstream out;
        std::ostringstream err;
        Console console{in, out, err, true};
        FakeScanner scanner;
        ProcessManager manager(20ms, 5);
        const int exitCode = runKill(KillOptions{{std::to_string(pid)}, false, false, false},
                                     scanner, manager, ProcessReader(), console);
        if (!newcomer || newcomer->pid() != pid)
            return 10;
        if (exitCode != killAllGone ||
            out.str().find(" is no longer running\n") == std::string::npos)
            return 11;
        return newcomer->caughtSignalsByNow().empty() && newcomer->alive() ? 0 : 12;
    });
    EXPECT_EQ(result, 0);
}

// kill(2) with a thread id would end the whole process while naming the thread.
TEST(KillCommandEndToEnd, ThreadIdIsRefusedAndNamesItsProcess)
{
    ChildProcess child(ChildProcess::OnTerm::exit, ChildProcess::Then::sleep, std::nullopt,
                       test::startSecondThread());
    const auto process = ProcessReader().readProcess(child.pid());
    ASSERT_TRUE(process.has_value());
    const std::string tid = child.setUpReport();
    const test::CliRun run = test::runCli({"kill", "--yes", "--force", tid});
    EXPECT_EQ(run.exitCode, killUsage);
    EXPECT_THAT(run.err, HasSubstr("pid " + tid + " is a thread of process " +
                                   std::to_string(child.pid()) + " (" + process->name + ")"));
    EXPECT_EQ(run.out, "");
    // A SIGTERM would end the child before it reports the marker.
    EXPECT_EQ(child.caughtSignalsByNow(), "");
    EXPECT_TRUE(child.alive());
}

// Kernel threads have no executable, which once read as "no such process".
TEST(KernelThreadEndToEnd, InspectNamesItAndKillRefusesIt)
{
    const auto kthreadd = ProcessReader().readProcess(2);
    if (!kthreadd || !kthreadd->isKernelThread)
        GTEST_SKIP() << "pid 2 is no kernel thread here";
    const test::CliRun inspect = test::runCli({"inspect", "2"});
    EXPECT_EQ(inspect.exitCode, 0) << inspect.err;
    EXPECT_THAT(inspect.out, HasSubstr("Name      " + kthreadd->name + "\n"));
    EXPECT_THAT(inspect.out, HasSubstr("Kind      kernel thread"));
    EXPECT_THAT(inspect.out, HasSubstr("Path      —\n"));
    const test::CliRun json = test::runCli({"inspect", "--json", "2"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["name"], kthreadd->name);
    EXPECT_EQ(document["kernelThread"], true);

    const test::CliRun kill = test::runCli({"kill", "--yes", "2"});
    EXPECT_EQ(kill.exitCode, killUsage);
    EXPECT_THAT(kill.err, HasSubstr("pid 2 (" + kthreadd->name + ") is a kernel thread"));
    EXPECT_EQ(kill.out, "");
}

// Without descriptors to read /proc with, nobody can be said to use the port.
TEST(KillCommandEndToEnd, PortTargetWithoutDescriptorsSaysTheProcessesCannotBeRead)
{
    WHARVEL_SKIP_WITHOUT_SPARE_DESCRIPTORS();
    const test::CliRun run = test::runCliWithOpenFileLimit({"kill", "--yes", ":3000"}, 4);
    EXPECT_EQ(run.exitCode, killNothingMatched);
    EXPECT_EQ(run.err,
              "wharvel-cli: kill: Unable to read process information: too many open files\n");
    EXPECT_THAT(run.err, Not(HasSubstr("no process is using port")));
}

TEST(KillCommand, PidThatDoesNotExistMatchesNothing)
{
    pid_t gone;
    {
        ChildProcess child(ChildProcess::OnTerm::exit, ChildProcess::Then::exitAtOnce);
        gone = child.pid();
        child.wait();
    }
    FakeScanner scanner;
    FakeManager manager;
    const KillRun run =
        kill({std::to_string(gone)}, scanner, manager, ProcessReader(), false, {}, true);
    EXPECT_EQ(run.exitCode, killNothingMatched);
    EXPECT_THAT(run.err, HasSubstr("wharvel-cli: no process with pid " + std::to_string(gone)));
    EXPECT_THAT(manager.calls, testing::IsEmpty());
}

TEST(KillCommand, NamesAreEscapedForTheTerminal)
{
    FakeScanner scanner;
    scanner.records = {record(4242, 3000, "evil\x1b[2J\nname")};
    FakeManager manager;
    manager.names = {{4242, "evil\x1b[2J\nname"}};
    const KillRun run = kill({":3000"}, scanner, manager, manager, false, {}, true);
    EXPECT_THAT(run.out, Not(HasSubstr("\x1b")));
    EXPECT_THAT(run.out, HasSubstr("evil\\x1b[2J\\x0aname quit successfully"));
}

// A socket whose process this user cannot see: `inode` 0 for one no process holds at all.
PortInfo hiddenRecord(std::uint16_t port, std::optional<std::uint32_t> uid,
                      std::optional<std::string> user, std::uint64_t inode = 77)
{
    PortInfo p{port,      TransportProtocol::tcp, SocketState::listen,
               "0.0.0.0", std::nullopt,           std::nullopt};
    p.uid = uid;
    p.user = std::move(user);
    p.inode = inode;
    return p;
}

KillRun killWith(const KillOptions& options, PortScanning& scanner, FakeManager& manager,
                 bool interactive = false)
{
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    Console console{in, out, err, interactive};
    KillRun run;
    run.exitCode = runKill(options, scanner, manager, manager, console);
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(KillCommand, RefusesPidOneAndItselfWhateverTheOptions)
{
    FakeScanner scanner;
    scanner.records = {record(1, 3000, "systemd"), record(::getpid(), 3001, "wharvel-cli")};
    const std::string self = std::to_string(::getpid());
    struct Case
    {
        std::vector<std::string> targets;
        std::string text;
    };
    const Case cases[] = {
        {{"1"}, "refusing to quit pid 1, the system's init process"},
        {{self}, "refusing to quit wharvel-cli itself (pid " + self + ")"},
        {{"4242", "1"}, "refusing to quit pid 1"},
        {{":3000"}, "refusing to quit pid 1"},
        {{"3001/tcp"}, "refusing to quit wharvel-cli itself"},
    };
    for (const Case& c : cases) {
        for (const bool dryRun : {false, true}) {
            for (const bool yes : {false, true}) {
                for (const bool interactive : {false, true}) {
                    SCOPED_TRACE(testing::PrintToString(c.targets) + (dryRun ? " dry" : "") +
                                 (yes ? " yes" : "") + (interactive ? " tty" : ""));
                    FakeManager manager;
                    const KillRun run =
                        killWith(KillOptions{c.targets, /*force=*/true, yes, dryRun}, scanner,
                                 manager, interactive);
                    EXPECT_EQ(run.exitCode, killUsage);
                    EXPECT_THAT(run.err, HasSubstr(c.text));
                    // Nothing is sent to the refused process, nor checked.
                    for (const std::string& call : manager.calls) {
                        EXPECT_THAT(call, Not(testing::EndsWith(" 1")));
                        EXPECT_THAT(call, Not(testing::EndsWith(" " + self)));
                    }
                }
            }
        }
    }
}

TEST(KillCommand, WithoutATerminalTargetsAreResolvedBeforeAskingForYes)
{
    FakeScanner scanner;
    scanner.records = {record(4242, 3000, "node")};
    struct Case
    {
        std::vector<std::string> targets;
        int exitCode;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {{":3001"}, killNothingMatched, {"wharvel-cli: no process is using port :3001"}},
        {{"3000/udp"}, killNothingMatched, {"wharvel-cli: no process is using port 3000/udp"}},
        {{":3000", ":3001"}, killUsage, {"wharvel-cli: no process is using port :3001", "--yes"}},
        {{":3000"}, killUsage, {"--yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.targets));
        FakeManager manager;
        const KillRun run = killWith(KillOptions{c.targets}, scanner, manager);
        EXPECT_EQ(run.exitCode, c.exitCode);
        for (const std::string& text : c.texts)
            EXPECT_THAT(run.err, HasSubstr(text));
        if (c.exitCode == killNothingMatched) {
            EXPECT_THAT(run.err, Not(HasSubstr("--yes")));
        }
        EXPECT_THAT(manager.calls, testing::IsEmpty());
    }
}

TEST(KillCommand, PortsHeldByProcessesThatCannotBeSeenAreExplained)
{
    struct Case
    {
        const char* what;
        std::vector<PortInfo> records;
        bool callerIsRoot;
        bool dryRun;
        int exitCode;
        std::vector<std::string> calls;
        std::string text;
    };
    const std::string sudo = " that only root may see and quit: run `sudo wharvel-cli kill :80`";
    const std::vector<Case> cases = {
        {"one owner",
         {hiddenRecord(80, 0, "root"), hiddenRecord(443, 33, "www-data")},
         false,
         false,
         killPermissionDenied,
         {},
         "wharvel-cli: port :80 is used by processes of user root" + sudo},
        {"several owners, one without a name",
         {hiddenRecord(80, 0, "root"), hiddenRecord(80, 33, "www-data", 78),
          hiddenRecord(80, 0, "root", 79), hiddenRecord(80, 1234, std::nullopt, 80)},
         false,
         true,
         killPermissionDenied,
         {},
         "wharvel-cli: port :80 is used by processes of users root, www-data and 1234" + sudo},
        {"some seen, some not",
         {record(4242, 80, "node"), hiddenRecord(80, 0, "root")},
         false,
         false,
         killPermissionDenied,
         {"quit 4242"},
         "wharvel-cli: port :80 is also used by processes of user root" + sudo},
        {"root sees every process: these are a container's or the kernel's",
         {hiddenRecord(80, 0, "root")},
         true,
         false,
         killNothingMatched,
         {},
         "wharvel-cli: port :80 is held by sockets of user root whose process is not visible here "
         "(a "
         "container's, or the kernel's)"},
        {"only closing connections",
         {hiddenRecord(80, std::nullopt, std::nullopt, 0)},
         false,
         false,
         killNothingMatched,
         {},
         "wharvel-cli: no process is using port :80 (only closing connections that no process "
         "holds)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeScanner scanner;
        scanner.records = c.records;
        FakeManager manager;
        KillOptions options{{":80"}, false, /*yes=*/true, c.dryRun};
        options.callerIsRoot = c.callerIsRoot;
        const KillRun run = killWith(options, scanner, manager);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(manager.calls, c.calls);
        EXPECT_THAT(run.err, HasSubstr(c.text + "\n"));
    }
}

TEST(KillCommand, DryRunChecksThatEachQuitWouldBeAllowed)
{
    FakeScanner scanner;
    scanner.records = {record(4242, 3000, "node")};
    FakeManager manager;
    manager.checkResult = ProcessKillResult::permissionDenied;
    KillRun run = killWith(KillOptions{{":3000"}, false, false, true}, scanner, manager);
    EXPECT_EQ(run.exitCode, killPermissionDenied);
    EXPECT_THAT(run.err,
                testing::MatchesRegex("wharvel-cli: would not be allowed to quit node \\(pid 4242, "
                                      "user [a-z0-9_-]+\\): permission denied; only its "
                                      "owner or root may quit it\n"));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(manager.calls, std::vector<std::string>{"checkQuit 4242"});

    manager.calls.clear();
    manager.checkResult = ProcessKillResult::notFound;
    run = killWith(KillOptions{{"4242"}, false, false, true}, scanner, manager);
    EXPECT_EQ(run.exitCode, killAllGone);
    EXPECT_EQ(run.out, "node is no longer running\n");
    EXPECT_EQ(manager.calls, std::vector<std::string>{"checkQuit 4242"});
}

// The everyday case on a desktop: a daemon runs as root, the user does not. Everything the
// terminal tool says about it must be true and say what to do.
TEST(OtherUsersProcesses, TheTerminalToolShowsAndExplainsThemToAnOrdinaryUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own the listener and to run the tool as another user";
    constexpr uid_t nobody = 65534;
    ListeningChild daemon(ChildProcess::OnTerm::record); // root's
    const std::string pid = std::to_string(daemon.child().pid());
    const std::string port = std::to_string(daemon.port());

    const test::CliRun table = test::runCli({"list", "--port", port + "/tcp"}, {}, nobody);
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_THAT(table.out,
                testing::MatchesRegex(".*\n *" + port +
                                      "  TCP  +LISTEN  127\\.0\\.0\\.1  .*  root +- +-\n"));
    EXPECT_EQ(table.err, "wharvel-cli: 1 socket is listed without its process: only root may "
                         "read other users' processes; `sudo wharvel-cli list` shows it\n");

    const test::CliRun json = test::runCli({"list", "--json", "--port", ":" + port}, {}, nobody);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto list = nlohmann::json::parse(json.out);
    ASSERT_EQ(list.size(), 1U);
    EXPECT_THAT(list[0]["id"].get<std::string>(),
                testing::MatchesRegex("s[1-9][0-9]*-TCP-" + port + "-127\\.0\\.0\\.1-"));
    EXPECT_TRUE(list[0]["pid"].is_null());
    EXPECT_TRUE(list[0]["processName"].is_null());
    EXPECT_TRUE(list[0]["processPath"].is_null());
    EXPECT_EQ(list[0]["uid"], 0);
    EXPECT_EQ(list[0]["user"], "root");

    const test::CliRun byPort = test::runCli({"kill", "--yes", ":" + port}, {}, nobody);
    EXPECT_EQ(byPort.exitCode, killPermissionDenied);
    EXPECT_EQ(byPort.err, "wharvel-cli: port :" + port +
                              " is used by processes of user root that only root may see and "
                              "quit: run `sudo wharvel-cli kill :" +
                              port + "`\n");

    const test::CliRun dryRun = test::runCli({"kill", "--dry-run", pid}, {}, nobody);
    EXPECT_EQ(dryRun.exitCode, killPermissionDenied);
    EXPECT_THAT(dryRun.err,
                HasSubstr("wharvel-cli: would not be allowed to quit process_cli_test (pid " + pid +
                          ", user root): permission denied"));
    EXPECT_EQ(dryRun.out, "");

    const test::CliRun inspected = test::runCli({"inspect", pid}, {}, nobody);
    EXPECT_EQ(inspected.exitCode, 3);
    EXPECT_THAT(inspected.err, HasSubstr("cannot read the sockets of process_cli_test (pid " + pid +
                                         ", user root): permission denied"));
    EXPECT_EQ(inspected.out, "");

    // None of it reached the daemon.
    EXPECT_EQ(daemon.child().caughtSignalsByNow(), "");
    EXPECT_TRUE(daemon.child().alive());
}

} // namespace
