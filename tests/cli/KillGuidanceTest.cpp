// SPDX-License-Identifier: GPL-3.0-or-later
// `wharvel-cli kill` on a machine with containers and systemd services: what it refuses, what it
// stops instead of quitting, and what it says before it does.
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/CommandFakes.h"
#include "cli/KillCommand.h"
#include "services/ContainerControlling.h"
#include "services/UnitControlling.h"
#include "support/ChildProcess.h"
#include "support/CliRun.h"
#include "support/IdentityRecords.h"

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using namespace wharvel;
using namespace wharvel::cli;
using namespace wharvel::test;

namespace {

// Notes every container it is asked to stop, and answers `outcome`.
class FakeContainers final : public ContainerControlling
{
public:
    ContainerStopOutcome outcome{ContainerStopResult::stopped, {}, {}};
    std::vector<std::string> calls;

    ContainerStopOutcome stopContainer(const ContainerRef& container) override
    {
        calls.push_back(std::string(rawValue(container.engine)) + " " + container.name + " " +
                        container.id.substr(0, 3));
        return outcome;
    }
};

// Notes every unit it is asked to stop or about, and answers `outcome` and `restart`.
class FakeUnits final : public UnitControlling
{
public:
    UnitStopOutcome outcome{UnitStopResult::done, {}};
    std::optional<std::string> restart;
    std::vector<std::string> calls;

    UnitStopOutcome stopUnit(const std::string& unit, UnitScope scope) override
    {
        calls.push_back("stop " + unit + " " + std::string(rawValue(scope)));
        return outcome;
    }
    std::optional<std::string> restartSetting(const std::string& unit, UnitScope scope) override
    {
        calls.push_back("restart " + unit + " " + std::string(rawValue(scope)));
        return restart;
    }
};

struct KillRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A socket of a container's network namespace as root lists it with all namespaces: its
// process is not one of this pid namespace.
PortInfo inNamespace(std::uint16_t port, ContainerRef container)
{
    PortInfo record = listener(1, "", port);
    record.process.reset();
    record.netns = NetworkNamespaceTag{"net:[4026532900]", std::move(container)};
    return record;
}

// A machine with a Docker container publishing port 8080 (IPv4 and IPv6 forwarders), a forward
// whose container is unknown, the engine forwarding one port itself and holding its own API
// port, a process inside a container, system and user services, a session scope, a plain
// process, and a socket of a container's own network namespace.
std::vector<PortInfo> machine()
{
    PortInfo proxy6 = forwarded(listener(701, "docker-proxy", 8080), forwarderIdentity(),
                                dockerContainer("web"), "172.17.0.2:80");
    proxy6.localAddress = "::1";
    return {
        forwarded(listener(700, "docker-proxy", 8080), forwarderIdentity(), dockerContainer("web"),
                  "172.17.0.2:80"),
        proxy6,
        forwarded(listener(702, "docker-proxy", 9000), forwarderIdentity(), std::nullopt,
                  "172.17.0.3:80"),
        forwarded(listener(600, "dockerd", 8081), engineIdentity(), dockerContainer("api"),
                  "172.17.0.4:80"),
        withIdentity(listener(600, "dockerd", 2375), engineIdentity()),
        withIdentity(listener(800, "httpd", 8082), containerIdentity(dockerContainer("shop"))),
        withIdentity(listener(900, "nginx", 80), serviceIdentity("nginx.service")),
        withIdentity(listener(901, "syncthing", 8384),
                     serviceIdentity("syncthing.service", UnitScope::user)),
        withIdentity(listener(902, "python3", 8000), serviceIdentity("session-2.scope")),
        listener(903, "node", 3000),
        inNamespace(5353, dockerContainer("dns")),
    };
}

struct Kill
{
    std::vector<std::string> targets;
    bool yes = false;
    bool dryRun = false;
    bool stopContainer = false;
    bool stopService = false;
    bool interactive = false;
    std::string input{};
};

KillRun run(const Kill& kill, FakeManager& manager, ContainerControlling* containers,
            UnitControlling* units, std::vector<PortInfo> records = machine())
{
    FakeScanner scanner;
    scanner.records = std::move(records);
    KillOptions options{kill.targets, false, kill.yes, kill.dryRun};
    options.stopContainer = kill.stopContainer;
    options.stopService = kill.stopService;
    std::istringstream in(kill.input);
    std::ostringstream out;
    std::ostringstream err;
    Console console{in, out, err, kill.interactive};
    KillRun result;
    result.exitCode =
        runKill(options, scanner, manager, manager, console, StopControls{containers, units});
    result.out = out.str();
    result.err = err.str();
    return result;
}

TEST(KillPublishedPort, IsNeverQuitButNamesTheContainerAndHowToStopIt)
{
    const std::string web =
        "wharvel-cli: kill: port 8080 is published by container web (Docker), forwarded by "
        "docker-proxy (pid PID) to 172.17.0.2:80; quitting it would break the port and leave "
        "the container running\n";
    const auto forPid = [&](const char* pid) {
        std::string text = web;
        text.replace(text.find("PID"), 3, pid);
        return text;
    };
    const struct
    {
        std::vector<std::string> targets;
        std::string err;
    } cases[] = {
        {{":8080"},
         forPid("700") + forPid("701") +
             "To stop the container: wharvel-cli kill :8080 --stop-container\n"},
        {{"8080/tcp"},
         forPid("700") + forPid("701") +
             "To stop the container: wharvel-cli kill 8080/tcp --stop-container\n"},
        {{":9000"},
         "wharvel-cli: kill: port 9000 is published by Docker for a container it could not name, "
         "forwarded by docker-proxy (pid 702) to 172.17.0.3:80; quitting it would break the port "
         "and leave the container running\n"
         "Find the container that publishes it with the engine's own tools and stop it there.\n"},
        {{":8081"},
         "wharvel-cli: kill: port 8081 is published by container api (Docker), forwarded by "
         "dockerd (pid 600) to 172.17.0.4:80; quitting the Docker engine would stop every "
         "container it runs\n"
         "To stop the container: wharvel-cli kill :8081 --stop-container\n"},
        {{":2375"},
         "wharvel-cli: kill: port 2375 is held by dockerd (pid 600), the Docker "
         "engine: quitting it stops every container it runs\n"
         "To quit the engine all the same, name its pid.\n"},
    };
    for (const auto& c : cases) {
        for (const Kill& how :
             {Kill{c.targets, true}, Kill{c.targets, false, true},
              Kill{c.targets, false, false, false, false, true, "y\n"}, Kill{c.targets}}) {
            SCOPED_TRACE(c.targets[0] + (how.yes ? " --yes" : "") +
                         (how.dryRun ? " --dry-run" : "") + (how.interactive ? " tty" : ""));
            FakeManager manager;
            FakeContainers containers;
            FakeUnits units;
            const KillRun result = run(how, manager, &containers, &units);
            EXPECT_EQ(result.exitCode, killUsage);
            EXPECT_EQ(result.err, c.err);
            EXPECT_EQ(result.out, "");
            EXPECT_THAT(manager.calls, IsEmpty());
            EXPECT_THAT(containers.calls, IsEmpty());
        }
    }
}

// The other targets of the command are still quit; the refusal's code wins.
TEST(KillPublishedPort, OtherTargetsAreStillQuit)
{
    FakeManager manager;
    FakeContainers containers;
    const KillRun result = run(Kill{{":8080", ":3000"}, true}, manager, &containers, nullptr);
    EXPECT_EQ(result.exitCode, killUsage);
    EXPECT_THAT(manager.calls, testing::ElementsAre("quit 903"));
    EXPECT_THAT(result.out, HasSubstr("node quit successfully"));
    EXPECT_THAT(result.err, HasSubstr("--stop-container"));
}

TEST(KillStopContainer, EachOutcomeOfTheEngineHasItsCodeAndText)
{
    const struct
    {
        const char* what;
        ContainerStopOutcome outcome;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {"stopped",
         {ContainerStopResult::stopped, {}, {}},
         killAllGone,
         "Stopping container web (Docker): it publishes port 8080.\n"
         "Stopped container web (Docker)\n",
         ""},
        {"already stopped",
         {ContainerStopResult::alreadyStopped, {}, {}},
         killAllGone,
         "Stopping container web (Docker): it publishes port 8080.\n"
         "Container web (Docker) was not running\n",
         ""},
        {"not found",
         {ContainerStopResult::notFound, "No such container: web", {}},
         killNothingMatched,
         "Stopping container web (Docker): it publishes port 8080.\n",
         "wharvel-cli: Docker knows no container web: No such container: web\n"},
        {"permission denied",
         {ContainerStopResult::permissionDenied, {}, {}},
         killPermissionDenied,
         "Stopping container web (Docker): it publishes port 8080.\n",
         "wharvel-cli: Docker refused to stop container web: permission denied; only users its "
         "API socket admits (root, or its group) may stop it\n"},
        {"engine unreachable",
         {ContainerStopResult::engineUnreachable, {}, "docker stop web"},
         killNothingMatched,
         "Stopping container web (Docker): it publishes port 8080.\n",
         "wharvel-cli: cannot reach Docker's API to stop container web; run instead: docker stop "
         "web\n"},
        {"failed",
         {ContainerStopResult::failed, "driver failed to stop", {}},
         killNothingMatched,
         "Stopping container web (Docker): it publishes port 8080.\n",
         "wharvel-cli: Docker could not stop container web: driver failed to stop\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        FakeContainers containers;
        containers.outcome = c.outcome;
        const KillRun result =
            run(Kill{{":8080"}, true, false, true}, manager, &containers, nullptr);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        // Once for the container, however many of its forwarders hold the port; no signal.
        EXPECT_THAT(containers.calls, testing::ElementsAre("docker web www"));
        EXPECT_THAT(manager.calls, IsEmpty());
    }
}

TEST(KillStopContainer, WhatIsStoppedAndWhatIsLeftAlone)
{
    const struct
    {
        const char* what;
        Kill kill;
        bool haveControl;
        int exitCode;
        std::vector<std::string> calls;
        std::string text; // in the output or the errors
    } cases[] = {
        {"a forwarder by pid and its port: one container",
         {{":8080", "700"}, true, false, true},
         true,
         killAllGone,
         {"docker web www"},
         "Stopping container web (Docker): it publishes port 8080; docker-proxy (pid 700) "
         "forwards its ports.\n"},
        {"the engine's own forward",
         {{":8081"}, true, false, true},
         true,
         killAllGone,
         {"docker api aaa"},
         "Stopped container api (Docker)\n"},
        {"a process in a container, by pid",
         {{"800"}, true, false, true},
         true,
         killAllGone,
         {"docker shop sss"},
         "Stopping container shop (Docker): httpd (pid 800) runs in it.\n"},
        {"a forward that names no container",
         {{":9000"}, true, false, true},
         true,
         killNothingMatched,
         {},
         "wharvel-cli: kill: no container to stop for port :9000: the engine did not say which "
         "container publishes it\n"},
        {"the engine's own port",
         {{":2375"}, true, false, true},
         true,
         killNothingMatched,
         {},
         "wharvel-cli: kill: no container to stop for port :2375: the engine holds it for "
         "itself\n"},
        {"a plain process is not quit instead",
         {{":3000"}, true, false, true},
         true,
         killNothingMatched,
         {},
         "wharvel-cli: kill: node (pid 903) is in no container: nothing stopped, and it is not "
         "quit either\n"},
        {"the engine by pid is no container",
         {{"600"}, true, false, true},
         true,
         killNothingMatched,
         {},
         "wharvel-cli: kill: dockerd (pid 600) is in no container"},
        {"a socket of a container's own namespace, its process unseen",
         {{":5353"}, true, false, true},
         true,
         killAllGone,
         {"docker dns ddd"},
         "Stopping container dns (Docker): port 5353 is in its network namespace.\n"},
        {"no way to reach an engine",
         {{":8080"}, true, false, true},
         false,
         killNothingMatched,
         {},
         "wharvel-cli: kill: cannot stop container web (Docker): this wharvel-cli cannot reach "
         "container engines\n"},
        {"dry run",
         {{":8080", "800"}, false, true, true},
         true,
         killAllGone,
         {},
         "Would stop container web (Docker): it publishes port 8080.\n"
         "Would stop container shop (Docker): httpd (pid 800) runs in it.\n"},
        {"no terminal and no --yes",
         {{":8080"}, false, false, true},
         true,
         killUsage,
         {},
         "wharvel-cli: kill: standard input is not a terminal, so nothing can be confirmed; "
         "pass --yes to stop without asking\n"},
        {"declined",
         {{":8080"}, false, false, true, false, true, "n\n"},
         true,
         killStillRunning,
         {},
         "Stop container web (Docker)? It publishes port 8080. [y/N] "},
        {"agreed",
         {{":8080"}, false, false, true, false, true, "y\n"},
         true,
         killAllGone,
         {"docker web www"},
         "Stopped container web (Docker)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        FakeContainers containers;
        const KillRun result = run(c.kill, manager, c.haveControl ? &containers : nullptr, nullptr);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(containers.calls, c.calls);
        EXPECT_THAT(result.out + result.err, HasSubstr(c.text));
        // Never a quit in place of a stop, nor a check of one.
        EXPECT_THAT(manager.calls, IsEmpty());
    }
}

TEST(KillEngineByPid, WarnsThatEveryContainerStopsAndAsks)
{
    const std::string warning =
        " It is the Docker engine: every container it runs on this machine stops with it.";
    const std::string closing = " This will close all connections on ports 8081, 2375.";
    const struct
    {
        const char* what;
        Kill kill;
        int exitCode;
        std::vector<std::string> calls;
        std::string out;
        std::string err;
    } cases[] = {
        {"no terminal, no --yes: refused with the warning",
         {{"600"}},
         killUsage,
         {},
         "",
         "wharvel-cli: kill: dockerd (pid 600) is the Docker engine: quitting it stops every "
         "container it runs on this machine\n"
         "wharvel-cli: kill: standard input is not a terminal, so nothing can be confirmed; "
         "pass --yes to quit without asking\n"},
        {"asked and declined",
         {{"600"}, false, false, false, false, true, "n\n"},
         killStillRunning,
         {},
         "Left dockerd (pid 600) running\n",
         "Quit dockerd (pid 600)?" + closing + warning + " [y/N] "},
        {"asked and agreed",
         {{"600"}, false, false, false, false, true, "yes\n"},
         killAllGone,
         {"quit 600"},
         "dockerd quit successfully\n",
         "Quit dockerd (pid 600)?" + closing + warning + " [y/N] "},
        {"--yes answers the question, and the warning is still shown",
         {{"600"}, true},
         killAllGone,
         {"quit 600"},
         "Quitting dockerd (pid 600)." + closing + warning + "\ndockerd quit successfully\n",
         ""},
        {"dry run",
         {{"600"}, false, true},
         killAllGone,
         {"checkQuit 600"},
         "Would quit dockerd (pid 600)." + closing + warning + "\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        manager.names = {{600, "dockerd"}};
        const KillRun result = run(c.kill, manager, nullptr, nullptr);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(manager.calls, c.calls);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// An engine serves its API on a Unix socket: named by its pid, it may hold no port of the scan
// at all, and is known for what it is all the same.
TEST(KillEngineByPid, AnEngineHoldingNoPortIsKnownByItsOwnIdentity)
{
    FakeManager manager;
    manager.names = {{650, "containerd"}};
    manager.identities = {{650, engineIdentity(ContainerEngine::containerd)}};
    const KillRun refused = run({{"650"}}, manager, nullptr, nullptr);
    EXPECT_EQ(refused.exitCode, killUsage);
    EXPECT_TRUE(manager.calls.empty());
    EXPECT_NE(refused.err.find("containerd (pid 650) is the containerd engine"), std::string::npos)
        << refused.err;

    manager.identities.clear();
    const KillRun plain = run({{"650"}}, manager, nullptr, nullptr);
    EXPECT_EQ(plain.err.find("engine"), std::string::npos) << plain.err;
}

TEST(KillConfirmation, SaysWhoMayStartItAgainOrWhatBreaks)
{
    const std::string closing = " This will close all connections on port 80.";
    const struct
    {
        const char* what;
        Kill kill;
        bool haveControl;
        std::optional<std::string> restart;
        std::string out;
        std::string err;
        std::vector<std::string> unitCalls;
    } cases[] = {
        {"dry run, Restart= readable",
         {{":80"}, false, true},
         true,
         "always",
         "Would quit nginx (pid 900)." + closing +
             " systemd manages it as nginx.service and may start it again (Restart=always); to "
             "stop the service instead: wharvel-cli kill :80 --stop-service\n",
         "",
         {"restart nginx.service system"}},
        {"dry run, Restart= not readable",
         {{":80"}, false, true},
         true,
         std::nullopt,
         "Would quit nginx (pid 900)." + closing +
             " systemd manages it as nginx.service and may start it again; to stop the service "
             "instead: wharvel-cli kill :80 --stop-service\n",
         "",
         {"restart nginx.service system"}},
        {"no way to reach systemd",
         {{"900"}, false, true},
         false,
         std::nullopt,
         "Would quit nginx (pid 900)." + closing +
             " systemd manages it as nginx.service and may start it again; to stop the service "
             "instead: wharvel-cli kill 900 --stop-service\n",
         "",
         {}},
        {"asked on a terminal",
         {{"900"}, false, false, false, false, true, "n\n"},
         true,
         "on-failure",
         "Left nginx (pid 900) running\n",
         "Quit nginx (pid 900)?" + closing +
             " systemd manages it as nginx.service and may start it again (Restart=on-failure); "
             "to stop the service instead: wharvel-cli kill 900 --stop-service [y/N] ",
         {"restart nginx.service system"}},
        {"a user service: its own manager is asked",
         {{"901"}, false, true},
         true,
         "no",
         "Would quit syncthing (pid 901). This will close all connections on port 8384. "
         "systemd manages it as syncthing.service and may start it again (Restart=no); to stop "
         "the service instead: wharvel-cli kill 901 --stop-service\n",
         "",
         {"restart syncthing.service user"}},
        {"a session scope is no service: nothing to say",
         {{"902"}, false, true},
         true,
         "always",
         "Would quit python3 (pid 902). This will close all connections on port 8000.\n",
         "",
         {}},
        {"a forwarder named by pid: what breaks, and the container to stop instead",
         {{"700"}, false, true},
         true,
         std::nullopt,
         "Would quit docker-proxy (pid 700). This will close all connections on port 8080. It "
         "forwards ports for Docker containers: quitting it breaks those ports and leaves the "
         "containers running. To stop container web (Docker) instead: wharvel-cli kill 700 "
         "--stop-container\n",
         "",
         {}},
        {"a process in a container: the container is named",
         {{"800"}, false, true},
         true,
         std::nullopt,
         "Would quit httpd (pid 800). This will close all connections on port 8082. It runs in "
         "container shop (Docker), which may stop with it, or Docker may start it again; to "
         "stop the container instead: wharvel-cli kill 800 --stop-container\n",
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        FakeUnits units;
        units.restart = c.restart;
        const KillRun result = run(c.kill, manager, nullptr, c.haveControl ? &units : nullptr);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(units.calls, c.unitCalls);
    }
}

TEST(KillStopService, ReportsHowSystemdsStopJobEndedAndNeverSignals)
{
    const std::string stopping = "Stopping the systemd service nginx.service: nginx (pid 900) "
                                 "runs in it; systemd stops every process of the service and "
                                 "does not start it again until asked.\n";
    const struct
    {
        const char* what;
        UnitStopOutcome outcome;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {"done", {UnitStopResult::done, {}}, killAllGone, stopping + "Stopped nginx.service\n", ""},
        {"access denied",
         {UnitStopResult::accessDenied, "Interactive authentication required."},
         killPermissionDenied,
         stopping,
         "wharvel-cli: systemd refused to stop nginx.service: permission denied (Interactive "
         "authentication required.)\n"},
        {"no such unit",
         {UnitStopResult::noSuchUnit, {}},
         killNothingMatched,
         stopping,
         "wharvel-cli: systemd knows no unit nginx.service\n"},
        {"bus unavailable",
         {UnitStopResult::busUnavailable, "No such file or directory"},
         killNothingMatched,
         stopping,
         "wharvel-cli: cannot reach systemd to stop nginx.service (No such file or directory); "
         "nothing was sent to its processes\n"},
        {"job failed",
         {UnitStopResult::failed, {}},
         killNothingMatched,
         stopping,
         "wharvel-cli: the stop of nginx.service ended failed; nothing else was sent to its "
         "processes\n"},
        {"job timed out",
         {UnitStopResult::timeout, {}},
         killNothingMatched,
         stopping,
         "wharvel-cli: the stop of nginx.service ended in a time-out; nothing else was sent to "
         "its processes\n"},
        {"job canceled",
         {UnitStopResult::canceled, {}},
         killNothingMatched,
         stopping,
         "wharvel-cli: the stop of nginx.service ended canceled; nothing else was sent to its "
         "processes\n"},
        {"another D-Bus error",
         {UnitStopResult::error, "org.freedesktop.DBus.Error.NoReply: timed out"},
         killNothingMatched,
         stopping,
         "wharvel-cli: systemd could not stop nginx.service (org.freedesktop.DBus.Error.NoReply: "
         "timed out)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        FakeUnits units;
        units.outcome = c.outcome;
        // The port and the pid name one process of one service: one stop.
        const KillRun result =
            run(Kill{{":80", "900"}, true, false, false, true}, manager, nullptr, &units);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_THAT(units.calls, testing::ElementsAre("stop nginx.service system"));
        EXPECT_THAT(manager.calls, IsEmpty());
    }
}

TEST(KillStopService, WhatIsStoppedAndWhatIsLeftAlone)
{
    const struct
    {
        const char* what;
        Kill kill;
        bool haveControl;
        int exitCode;
        std::vector<std::string> calls;
        std::string text;
    } cases[] = {
        {"a user service on its own manager",
         {{":8384"}, true, false, false, true},
         true,
         killAllGone,
         {"stop syncthing.service user"},
         "Stopping the systemd user service syncthing.service: syncthing (pid 901) runs in it"},
        {"dry run",
         {{"900"}, false, true, false, true},
         true,
         killAllGone,
         {},
         "Would stop the systemd service nginx.service: nginx (pid 900) runs in it; systemd "
         "stops every process of the service and does not start it again until asked.\n"},
        {"asked on a terminal and declined",
         {{"900"}, false, false, false, true, true, "n\n"},
         true,
         killStillRunning,
         {},
         "Stop the systemd service nginx.service? nginx (pid 900) runs in it; systemd stops "
         "every process of the service and does not start it again until asked. [y/N] "},
        {"a session scope is no service",
         {{"902"}, true, false, false, true},
         true,
         killNothingMatched,
         {},
         "wharvel-cli: kill: python3 (pid 902) is no process of a systemd service: nothing "
         "stopped, and it is not quit either\n"},
        {"no way to reach systemd",
         {{"900"}, true, false, false, true},
         false,
         killNothingMatched,
         {},
         "wharvel-cli: kill: cannot stop nginx.service: this wharvel-cli cannot reach systemd\n"},
        {"both: each target gets what applies",
         {{"900", "800", "903"}, true, false, true, true},
         true,
         killNothingMatched,
         {"stop nginx.service system"},
         "wharvel-cli: kill: node (pid 903) is in no container and no process of a systemd "
         "service: nothing stopped, and it is not quit either\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeManager manager;
        FakeUnits units;
        FakeContainers containers;
        const KillRun result = run(c.kill, manager, &containers, c.haveControl ? &units : nullptr);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(units.calls, c.calls);
        EXPECT_THAT(result.out + result.err, HasSubstr(c.text));
        EXPECT_THAT(manager.calls, IsEmpty());
    }
}

// Container names, units, addresses and the engines' and systemd's own messages come from
// outside: none of them reaches the terminal as a control character.
// Without --stop-container, root is told which container's namespace holds the port.
TEST(KillNamespacedPort, NamesTheContainerWhoseNamespaceHoldsIt)
{
    FakeManager manager;
    FakeScanner scanner;
    scanner.records = machine();
    KillOptions options{{":5353"}, false, true, false};
    options.callerIsRoot = true;
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    Console console{in, out, err, false};
    EXPECT_EQ(runKill(options, scanner, manager, manager, console), killNothingMatched);
    EXPECT_EQ(err.str(), "wharvel-cli: port :5353 is held by sockets of user root whose process "
                         "is not visible here (a container's, or the kernel's)\n"
                         "It is in the network namespace of container dns (Docker); to stop "
                         "it: wharvel-cli kill :5353 --stop-container\n");
    EXPECT_THAT(manager.calls, IsEmpty());
}

TEST(KillGuidance, EveryOutsideTextIsEscapedForTheTerminal)
{
    const std::string evil = "x\x1b[2J\xc2\x9b"; // ESC, and CSI as a C1 control
    ContainerRef container = dockerContainer("we" + evil);
    const std::vector<PortInfo> records = {
        forwarded(listener(700, "docker-proxy", 8080), forwarderIdentity(), container,
                  "172.17.0.2:80" + evil),
        withIdentity(listener(900, "nginx", 80), serviceIdentity("ng" + evil + ".service")),
    };
    FakeContainers containers;
    containers.outcome = {ContainerStopResult::engineUnreachable, evil, "docker stop " + evil};
    FakeUnits units;
    units.restart = evil;
    units.outcome = {UnitStopResult::failed, evil};
    const Kill kills[] = {
        {{":8080"}, true},
        {{":8080"}, true, false, true},
        {{":80"}, false, true},
        {{":80"}, true, false, false, true},
        {{":8080", ":80"}, false, false, true, true, true, "y\ny\n"},
    };
    for (const Kill& kill : kills) {
        SCOPED_TRACE(kill.targets[0]);
        FakeManager manager;
        const KillRun result = run(kill, manager, &containers, &units, records);
        EXPECT_THAT(result.out + result.err, Not(HasSubstr("\x1b")));
        EXPECT_THAT(result.out + result.err, Not(HasSubstr("\xc2\x9b")));
        EXPECT_THAT(result.out + result.err, HasSubstr("x\\x1b[2J"));
    }
}

// The built program: a process in no container is neither stopped nor quit.
TEST(KillGuidanceEndToEnd, StopContainerNeverQuitsAProcessInNoContainer)
{
    ChildProcess child(ChildProcess::OnTerm::record);
    const std::string pid = std::to_string(child.pid());
    const test::CliRun result = test::runCli({"kill", "--yes", "--stop-container", pid});
    EXPECT_EQ(result.exitCode, killNothingMatched);
    EXPECT_THAT(result.err, HasSubstr("(pid " + pid + ") is in no container: nothing stopped"));
    EXPECT_EQ(child.caughtSignalsByNow(), "");
    EXPECT_TRUE(child.alive());

    const test::CliRun help = test::runCli({"kill", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"--stop-container", "--stop-service", "every container it runs",
                             "Restart=", "prints the command to run instead"})
        EXPECT_THAT(help.out, HasSubstr(text));
}

} // namespace
