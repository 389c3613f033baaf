// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/KillCommand.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <utility>

#include <CLI/CLI.hpp>
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/Controls.h"
#include "cli/TerminalText.h"
#include "models/PortSelection.h"
#include "models/QuitGuidance.h"
#include "models/RecordIdentity.h"
#include "services/ContainerControlling.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"
#include "services/ProcessReader.h"
#include "services/UnitControlling.h"
#include "services/UserNames.h"

namespace wharvel::cli {

namespace {

constexpr std::string_view footer =
    "TARGET is a pid (1234) or a port: :3000 (TCP and UDP), 3000/tcp or 3000/udp.\n"
    "Each process is asked to quit (SIGTERM) and watched for about three seconds. With "
    "--dry-run nothing is sent, but each process is checked: would this user be allowed to "
    "signal it? Pid 1 and wharvel-cli itself are never quit.\n"
    "\n"
    "Containers and services:\n"
    "A port that a container engine publishes for a container (held by docker-proxy, "
    "rootlessport, slirp4netns, or the engine itself) is never quit on the way: quitting the "
    "forwarder would break the port and leave the container running. The command names the "
    "container, the forwarder and where the traffic goes, and how to stop the container "
    "(--stop-container); exit 2.\n"
    "A container engine (dockerd, containerd, podman) is quit only when its pid is named, "
    "after a warning that every container it runs stops with it; --yes answers the warning "
    "too, and without a terminal and --yes nothing is quit.\n"
    "A process of a systemd service: the confirmation says that systemd manages it and may "
    "start it again (with its Restart= setting when systemd tells it); --stop-service stops "
    "the service instead. A process in a container: the confirmation names the container; "
    "--stop-container stops it instead.\n"
    "When the engine's API cannot be reached (no socket, or none this user may open), "
    "--stop-container prints the command to run instead and exits 1.\n"
    "\n"
    "Exit codes:\n"
    "  0  every process is gone, every container or service stopped or already stopped "
    "(--dry-run: every one may be quit)\n"
    "  1  a target matched no process (also without a terminal: targets are resolved first), "
    "or nothing to stop; the engine or systemd was unreachable, knew no such container or "
    "unit, or did not stop it\n"
    "  2  usage error, pid 1, wharvel-cli itself, a thread id or a kernel thread as a target, "
    "a port a container engine publishes (without --stop-container), or confirmation needed "
    "but standard input is not a terminal\n"
    "  3  permission denied for a process, a container or a service, or a port held by other "
    "users' processes that only root may see\n"
    "  4  a process is still running (it did not respond, or you declined), or you declined "
    "to stop a container or a service\n"
    "When several apply, the highest is returned.";

template <typename Int> std::optional<Int> parsePositive(std::string_view text)
{
    Int value{};
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

struct Victim
{
    pid_t pid = 0;
    std::string name; // escaped for the terminal
    std::vector<std::uint16_t> ports;
    // Of the process the pid named when it was resolved; the quit is refused if the pid names
    // another one by the time the user has answered. Absent: it was gone already.
    std::optional<ProcessStartTime> startTime;
    std::optional<std::uint32_t> uid; // the process's real user
    // What stands behind it: the rule for quitting it, from its identity.
    QuitGuidance guidance;
    // A forwarder's: the containers its sockets publish ports for.
    std::vector<ContainerRef> forwardsFor;
    std::string target; // the first target that named it, escaped, for the hints
};

// A container to stop instead of a process, and why it was chosen.
struct ContainerStop
{
    ContainerRef container;
    std::vector<std::string> reasons; // "it publishes port 8080", escaped
};

// A systemd service to stop instead of its process.
struct UnitStop
{
    std::string unit;
    UnitScope scope = UnitScope::system;
    std::vector<std::string> reasons; // "nginx (pid 42) runs in it", escaped
};

// The engine's name for it, else its short id; escaped.
std::string containerName(const ContainerRef& container)
{
    return escapeForTerminal(!container.name.empty() ? container.name
                             : container.id.empty()  ? std::string("(unnamed)")
                                                     : container.id.substr(0, 12));
}

// "web (Docker)".
std::string containerText(const ContainerRef& container)
{
    return containerName(container) + " (" + std::string(displayName(container.engine)) + ")";
}

bool sameContainer(const ContainerRef& a, const ContainerRef& b)
{
    if (a.engine != b.engine)
        return false;
    return !a.id.empty() && !b.id.empty() ? a.id == b.id : a.name == b.name;
}

std::string engineText(std::optional<ContainerEngine> engine)
{
    return engine ? std::string(displayName(*engine)) : std::string("a container engine");
}

// "nginx.service", "the systemd user service syncthing.service".
std::string serviceText(const std::string& unit, UnitScope scope)
{
    return std::string(scope == UnitScope::user ? "the systemd user service "
                                                : "the systemd service ") +
           escapeForTerminal(unit);
}

void addReason(std::vector<std::string>& reasons, std::string reason)
{
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end())
        reasons.push_back(std::move(reason));
}

// A reason as the sentence after a question: "it publishes ..." becomes "It publishes ...";
// one that starts with a process's name keeps it as it is.
std::string capitalised(std::string text)
{
    if (text.starts_with("it "))
        text[0] = 'I';
    return text;
}

std::string joined(const std::vector<std::string>& reasons)
{
    std::string text;
    for (const std::string& reason : reasons) {
        if (!text.empty())
            text += "; ";
        text += reason;
    }
    return text;
}

std::string portList(const std::vector<std::uint16_t>& ports)
{
    std::string text;
    for (const std::uint16_t port : ports) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(port);
    }
    return text;
}

// The quit confirmation's message; nothing for a process without ports.
std::string closingMessage(const Victim& victim)
{
    if (victim.ports.empty())
        return {};
    return (victim.ports.size() == 1 ? " This will close all connections on port "
                                     : " This will close all connections on ports ") +
           portList(victim.ports) + ".";
}

std::string label(const Victim& victim)
{
    return victim.name + " (pid " + std::to_string(victim.pid) + ")";
}

bool matches(const PortInfo& record, const KillTarget& target)
{
    return matchesPortTarget(record, PortTarget{target.port, target.protocol});
}

// The owner of a socket as a user reads it: the name, else the uid.
std::string ownerText(const PortInfo& record)
{
    if (record.user)
        return escapeForTerminal(*record.user);
    return record.uid ? std::to_string(*record.uid) : std::string("unknown");
}

std::string userText(std::optional<std::uint32_t> uid)
{
    if (!uid)
        return "unknown";
    if (const std::optional<std::string> name = userName(*uid))
        return escapeForTerminal(*name);
    return std::to_string(*uid);
}

// "root", "root and www-data", "root, postgres and www-data".
std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// Pid 1 takes the whole system down with it, and quitting ourselves would only cut the
// report short: neither is ever a target. The text says why, or is empty.
std::string refusal(pid_t pid)
{
    if (pid == 1)
        return "wharvel-cli: kill: refusing to quit pid 1, the system's init process: the whole "
               "system would stop with it\n";
    if (pid == ::getpid())
        return "wharvel-cli: kill: refusing to quit wharvel-cli itself (pid " +
               std::to_string(pid) + ")\n";
    return {};
}

std::string displayName(const std::string& name)
{
    return escapeForTerminal(terminalProcessName(name));
}

// Quits one process; returns its exit-code contribution.
int quitOne(const Victim& victim, const KillOptions& options, ProcessManaging& manager,
            Console& console)
{
    const auto denied = [&] {
        console.err << "wharvel-cli: " << label(victim)
                    << glyphs(": Permission denied — cannot quit this process\n");
        return killPermissionDenied;
    };
    const auto vanished = [&] {
        console.out << victim.name << " is no longer running\n";
        return killAllGone;
    };
    // Resolving refused these already; the pid can only have changed hands since.
    const auto notAProcess = [&] {
        console.err << "wharvel-cli: " << label(victim) << " is not a process that can be quit\n";
        return killUsage;
    };
    if (!victim.startTime)
        return vanished();

    switch (manager.quit(victim.pid, *victim.startTime)) {
    case ProcessKillResult::terminated:
        console.out << victim.name << " quit successfully\n";
        return killAllGone;
    case ProcessKillResult::permissionDenied:
        return denied();
    case ProcessKillResult::notFound:
    case ProcessKillResult::pidReused:
        return vanished();
    case ProcessKillResult::threadId:
    case ProcessKillResult::kernelThread:
        return notAProcess();
    case ProcessKillResult::requiresForceQuit:
        break;
    }

    console.err << "wharvel-cli: " << victim.name << " didn't respond\n";
    const bool force =
        options.force || (console.interactive && !options.yes &&
                          ask(console, "Would you like to force quit this process?"));
    if (!force) {
        if (!options.force)
            console.err << "Run again with --force to force quit " << label(victim) << ".\n";
        return killStillRunning;
    }
    switch (manager.forceQuit(victim.pid, *victim.startTime)) {
    case ProcessKillResult::terminated:
        console.out << victim.name << " force quit successfully\n";
        return killAllGone;
    case ProcessKillResult::permissionDenied:
        return denied();
    case ProcessKillResult::notFound:
    case ProcessKillResult::pidReused:
        return vanished();
    case ProcessKillResult::threadId:
    case ProcessKillResult::kernelThread:
        return notAProcess();
    case ProcessKillResult::requiresForceQuit:
        break;
    }
    console.err << "wharvel-cli: " << victim.name << " is still running after the force quit\n";
    return killStillRunning;
}

// What the confirmation adds about what stands behind the process: who may start it again,
// what else stops with it. Empty for an ordinary process.
std::string notes(const Victim& victim, UnitControlling* units)
{
    const QuitGuidance& guidance = victim.guidance;
    switch (guidance.route) {
    case QuitRoute::quitProcess:
        return {};
    case QuitRoute::containerEngine:
        return " It is the " + engineText(guidance.engine) +
               " engine: every container it runs on this machine stops with it.";
    case QuitRoute::portForwarder: {
        std::string text = " It forwards ports for " + engineText(guidance.engine) +
                           " containers: quitting it breaks those ports and leaves the "
                           "containers running.";
        if (!victim.forwardsFor.empty()) {
            std::vector<std::string> names;
            for (const ContainerRef& container : victim.forwardsFor)
                names.push_back(containerText(container));
            text +=
                std::string(names.size() == 1 ? " To stop container " : " To stop containers ") +
                listed(names) + " instead: wharvel-cli kill " + victim.target + " --stop-container";
        }
        return text;
    }
    case QuitRoute::containerProcess: {
        if (!guidance.container)
            return {};
        const std::string engine = engineText(guidance.engine);
        return " It runs in container " + containerText(*guidance.container) +
               ", which may stop with it, or " + engine +
               " may start it again; to stop the container instead: wharvel-cli kill " +
               victim.target + " --stop-container";
    }
    case QuitRoute::serviceProcess: {
        if (!guidance.unit)
            return {};
        const UnitScope scope = guidance.unitScope.value_or(UnitScope::system);
        std::string text = " systemd manages it as " + escapeForTerminal(*guidance.unit) +
                           " and may start it again";
        if (units) {
            if (const std::optional<std::string> restart =
                    units->restartSetting(*guidance.unit, scope))
                text += " (Restart=" + escapeForTerminal(*restart) + ")";
        }
        return text + "; to stop the service instead: wharvel-cli kill " + victim.target +
               " --stop-service";
    }
    }
    return {};
}

// The refusal to quit a forwarder (or the engine) that holds `record`'s port, and what to do
// instead; the first line names the container, the process and where the traffic goes.
std::string publishedPortText(const PortInfo& record, const QuitGuidance& guidance)
{
    const std::string holder =
        displayName(record.process->name) + " (pid " + std::to_string(record.process->id) + ")";
    const std::string engine = engineText(guidance.engine);
    const std::string port = "port " + std::to_string(record.port);
    const ProcessIdentity* identity = identityOf(record);
    const bool engineItself = identity && identity->role == ProcessRole::containerEngine;
    if (!record.forward) {
        // The engine's own socket (its API, say): no container stands behind it.
        return port + " is held by " + holder + ", the " + engine +
               " engine: quitting it stops every container it runs";
    }
    std::string text = port + " is published by ";
    text += guidance.container ? "container " + containerText(*guidance.container)
                               : engine + " for a container it could not name";
    text += ", forwarded by " + holder;
    if (guidance.forwardsTo)
        text += " to " + escapeForTerminal(*guidance.forwardsTo);
    text += engineItself ? "; quitting the " + engine + " engine would stop every container it runs"
                         : "; quitting it would break the port and leave the container running";
    return text;
}

// Asks the engine to stop one container; returns its exit-code contribution.
int stopContainer(const ContainerStop& stop, ContainerControlling* containers, Console& console)
{
    const std::string what = "container " + containerText(stop.container);
    const std::string engine(displayName(stop.container.engine));
    // After the engine's name, the container's alone.
    const std::string its = "container " + containerName(stop.container);
    if (!containers) {
        console.err << "wharvel-cli: kill: cannot stop " << what
                    << ": this wharvel-cli cannot reach container engines\n";
        return killNothingMatched;
    }
    const ContainerStopOutcome outcome = containers->stopContainer(stop.container);
    const std::string detail =
        outcome.detail.empty() ? std::string() : ": " + escapeForTerminal(outcome.detail);
    switch (outcome.result) {
    case ContainerStopResult::stopped:
        console.out << "Stopped " << what << "\n";
        return killAllGone;
    case ContainerStopResult::alreadyStopped:
        console.out << "Container " << containerText(stop.container) << " was not running\n";
        return killAllGone;
    case ContainerStopResult::notFound:
        console.err << "wharvel-cli: " << engine << " knows no " << its << detail << "\n";
        return killNothingMatched;
    case ContainerStopResult::permissionDenied:
        console.err << "wharvel-cli: " << engine << " refused to stop " << its
                    << ": permission denied; only users its API socket admits (root, or its "
                       "group) may stop it"
                    << detail << "\n";
        return killPermissionDenied;
    case ContainerStopResult::engineUnreachable:
        console.err << "wharvel-cli: cannot reach " << engine << "'s API to stop " << its;
        if (outcome.command)
            console.err << "; run instead: " << escapeForTerminal(*outcome.command);
        console.err << "\n";
        return killNothingMatched;
    case ContainerStopResult::failed:
        console.err << "wharvel-cli: " << engine << " could not stop " << its << detail << "\n";
        return killNothingMatched;
    }
    return killNothingMatched;
}

// Asks systemd to stop one service and reports how its job ended; never a signal instead.
int stopUnit(const UnitStop& stop, UnitControlling* units, Console& console)
{
    const std::string unit = escapeForTerminal(stop.unit);
    if (!units) {
        console.err << "wharvel-cli: kill: cannot stop " << unit
                    << ": this wharvel-cli cannot reach systemd\n";
        return killNothingMatched;
    }
    const UnitStopOutcome outcome = units->stopUnit(stop.unit, stop.scope);
    const std::string detail =
        outcome.detail.empty() ? std::string() : " (" + escapeForTerminal(outcome.detail) + ")";
    const auto ended = [&](std::string_view how) {
        console.err << "wharvel-cli: the stop of " << unit << " ended " << how << detail
                    << "; nothing else was sent to its processes\n";
        return killNothingMatched;
    };
    switch (outcome.result) {
    case UnitStopResult::done:
        console.out << "Stopped " << unit << "\n";
        return killAllGone;
    case UnitStopResult::accessDenied:
        console.err << "wharvel-cli: systemd refused to stop " << unit << ": permission denied"
                    << detail << "\n";
        return killPermissionDenied;
    case UnitStopResult::noSuchUnit:
        console.err << "wharvel-cli: systemd knows no unit " << unit << detail << "\n";
        return killNothingMatched;
    case UnitStopResult::busUnavailable:
        console.err << "wharvel-cli: cannot reach systemd to stop " << unit << detail
                    << "; nothing was sent to its processes\n";
        return killNothingMatched;
    case UnitStopResult::canceled:
        return ended("canceled");
    case UnitStopResult::timeout:
        return ended("in a time-out");
    case UnitStopResult::failed:
        return ended("failed");
    case UnitStopResult::dependency:
        return ended("on a failed dependency");
    case UnitStopResult::skipped:
        return ended("skipped");
    case UnitStopResult::error:
        console.err << "wharvel-cli: systemd could not stop " << unit << detail << "\n";
        return killNothingMatched;
    }
    return killNothingMatched;
}

} // namespace

std::optional<std::string> notAProcess(const RunningProcess& task, const ProcessReading& processes)
{
    if (task.isKernelThread)
        return "pid " + std::to_string(task.id) + " (" + displayName(task.name) +
               ") is a kernel thread: it is part of the kernel and cannot be quit";
    if (task.threadGroupId != task.id) {
        const std::optional<RunningProcess> owner = processes.readProcess(task.threadGroupId);
        return "pid " + std::to_string(task.id) + " is a thread of process " +
               std::to_string(task.threadGroupId) + " (" +
               displayName(owner ? owner->name : std::string()) + ")";
    }
    return std::nullopt;
}

std::optional<KillTarget> parseKillTarget(std::string_view text)
{
    KillTarget target;
    target.text = std::string(text);
    if (text.starts_with(':') || text.find('/') != std::string_view::npos) {
        const std::optional<PortTarget> port = parsePortTarget(text);
        if (!port)
            return std::nullopt;
        target.port = port->port;
        target.protocol = port->protocol;
        return target;
    }
    const auto pid = parsePositive<pid_t>(text);
    if (!pid)
        return std::nullopt;
    target.pid = *pid;
    return target;
}

int runKill(const KillOptions& options, PortScanning& scanner, ProcessManaging& manager,
            const ProcessReading& processes, Console& console, StopControls controls)
{
    std::vector<KillTarget> targets;
    for (const std::string& text : options.targets) {
        std::optional<KillTarget> target = parseKillTarget(text);
        if (!target) {
            console.err << "wharvel-cli: kill: invalid target \"" << escapeForTerminal(text)
                        << "\": expected a pid above 0 or a port such as :3000, 3000/tcp or "
                           "3000/udp\n";
            return killUsage;
        }
        targets.push_back(std::move(*target));
    }
    if (targets.empty()) {
        console.err << "wharvel-cli: kill: no target given\n";
        return killUsage;
    }
    for (const KillTarget& target : targets) {
        if (const std::string text = target.pid ? refusal(*target.pid) : std::string();
            !text.empty()) {
            console.err << text;
            return killUsage;
        }
    }

    const bool needsPorts = std::any_of(targets.begin(), targets.end(),
                                        [](const KillTarget& t) { return !t.pid.has_value(); });
    const PortScanOutcome scan = scanner.scanLocalPorts();
    if (!scan && needsPorts) {
        console.err << "wharvel-cli: kill: " << description(scan.error()) << "\n";
        return killNothingMatched;
    }
    static const std::vector<PortInfo> noRecords;
    const std::vector<PortInfo>& records = scan ? scan.value() : noRecords;

    int exitCode = killAllGone;
    std::vector<Victim> victims;
    std::vector<ContainerStop> containerStops;
    std::vector<UnitStop> unitStops;
    const auto addContainerStop = [&](const ContainerRef& container, std::string reason) {
        auto stop =
            std::find_if(containerStops.begin(), containerStops.end(), [&](const ContainerStop& s) {
                return sameContainer(s.container, container);
            });
        if (stop == containerStops.end())
            stop = containerStops.insert(containerStops.end(), ContainerStop{container, {}});
        addReason(stop->reasons, std::move(reason));
    };
    const auto addVictim = [&](pid_t pid, const std::string& fallbackName,
                               const std::string& targetText) {
        if (std::any_of(victims.begin(), victims.end(),
                        [pid](const Victim& v) { return v.pid == pid; }))
            return;
        Victim victim{pid, {}, {}, {}, {}, {}, {}, escapeForTerminal(targetText)};
        if (const std::optional<RunningProcess> process = processes.readProcess(pid)) {
            victim.startTime = process->startTime;
            victim.uid = process->uid;
        }
        bool named = false;
        const ProcessIdentity* identity = nullptr;
        // A process named by its pid may hold no socket at all (an engine's daemon serves its
        // API on a Unix socket): what stands behind it is then read for it alone.
        std::optional<ProcessIdentity> ownIdentity;
        for (const PortInfo& record : records) {
            if (!record.process || record.process->id != pid)
                continue;
            if (!named) {
                victim.name = displayName(record.process->name);
                named = true;
            }
            if (!identity)
                identity = identityOf(record);
            if (record.forward && record.forward->container &&
                std::none_of(victim.forwardsFor.begin(), victim.forwardsFor.end(),
                             [&](const ContainerRef& c) {
                                 return sameContainer(c, *record.forward->container);
                             }))
                victim.forwardsFor.push_back(*record.forward->container);
            if (std::find(victim.ports.begin(), victim.ports.end(), record.port) ==
                victim.ports.end())
                victim.ports.push_back(record.port);
        }
        if (!named)
            victim.name = displayName(fallbackName);
        if (!identity && (ownIdentity = processes.identity(pid)))
            identity = &*ownIdentity;
        victim.guidance = quitGuidance(identity);
        victims.push_back(std::move(victim));
    };

    for (const KillTarget& target : targets) {
        if (target.pid) {
            const std::optional<RunningProcess> process = processes.readProcess(*target.pid);
            if (!process) {
                console.err << "wharvel-cli: no process with pid " << *target.pid << "\n";
                exitCode = std::max<int>(exitCode, killNothingMatched);
                continue;
            }
            if (const std::optional<std::string> refusal = notAProcess(*process, processes)) {
                console.err << "wharvel-cli: kill: " << *refusal << "\n";
                exitCode = std::max<int>(exitCode, killUsage);
                continue;
            }
            addVictim(*target.pid, process->name, target.text);
            continue;
        }
        // A socket with an inode is held by a process, seen or not; one without (TIME_WAIT, a
        // closed socket still sending) by none at all.
        bool seen = false;
        bool closing = false;
        std::vector<std::string> hiddenOwners;
        // A forwarder or an engine on the way to the port is never quit: what it is, once per
        // holder, and whether any of them names no container to stop instead.
        std::vector<std::string> published;
        std::vector<std::string> namespaced; // containers whose own sockets hold the port
        bool unnamed = false;
        bool engineOwn = false;
        for (const PortInfo& record : records) {
            if (!matches(record, target))
                continue;
            if (record.process) {
                seen = true;
                if (const std::string text = refusal(record.process->id); !text.empty()) {
                    console.err << text;
                    exitCode = std::max<int>(exitCode, killUsage);
                    continue;
                }
                const QuitGuidance guidance = quitGuidance(record);
                if (guidance.route == QuitRoute::portForwarder ||
                    guidance.route == QuitRoute::containerEngine) {
                    if (options.stopContainer && guidance.container) {
                        addContainerStop(*guidance.container,
                                         "it publishes port " + std::to_string(record.port));
                        continue;
                    }
                    unnamed = unnamed || (record.forward && !guidance.container);
                    engineOwn = engineOwn || !record.forward;
                    addReason(published, publishedPortText(record, guidance));
                    continue;
                }
                addVictim(record.process->id, record.process->name, target.text);
            } else if (record.inode != 0) {
                // A socket of a container's own network namespace: its process is unseen, but
                // the container can be stopped.
                if (const ContainerRef* container = containerOf(record)) {
                    if (options.stopContainer) {
                        seen = true;
                        addContainerStop(*container, "port " + std::to_string(record.port) +
                                                         " is in its network namespace");
                        continue;
                    }
                    addReason(namespaced, containerText(*container));
                }
                const std::string owner = ownerText(record);
                if (std::find(hiddenOwners.begin(), hiddenOwners.end(), owner) ==
                    hiddenOwners.end())
                    hiddenOwners.push_back(owner);
            } else {
                closing = true;
            }
        }
        const std::string port = escapeForTerminal(target.text);
        for (const std::string& text : published)
            console.err << "wharvel-cli: kill: " << text << "\n";
        if (!published.empty()) {
            if (options.stopContainer) {
                // Asked to stop the container, but nothing says which one it is.
                console.err << "wharvel-cli: kill: no container to stop for port " << port
                            << (engineOwn && !unnamed ? ": the engine holds it for itself"
                                                      : ": the engine did not say which "
                                                        "container publishes it")
                            << "\n";
                exitCode = std::max<int>(exitCode, killNothingMatched);
            } else {
                if (!unnamed && !engineOwn) {
                    console.err << "To stop the container: wharvel-cli kill " << port
                                << " --stop-container\n";
                } else if (unnamed) {
                    console.err << "Find the container that publishes it with the engine's own "
                                   "tools and stop it there.\n";
                } else {
                    console.err << "To quit the engine all the same, name its pid.\n";
                }
                exitCode = std::max<int>(exitCode, killUsage);
            }
        }
        const std::string owners =
            (hiddenOwners.size() == 1 ? "user " : "users ") + listed(hiddenOwners);
        if (!hiddenOwners.empty() && options.callerIsRoot) {
            // Root reads every process of this system: these belong to another pid namespace
            // (a container) or to the kernel, and nothing here can quit them.
            console.err << "wharvel-cli: port " << port << " is " << (seen ? "also " : "")
                        << "held by sockets of " << owners
                        << " whose process is not visible here (a container's, or the "
                           "kernel's)\n";
            if (!namespaced.empty())
                console.err << "It is in the network namespace of container " << listed(namespaced)
                            << "; to stop it: wharvel-cli kill " << port << " --stop-container\n";
            if (!seen)
                exitCode = std::max<int>(exitCode, killNothingMatched);
        } else if (!hiddenOwners.empty()) {
            console.err << "wharvel-cli: port " << port << " is " << (seen ? "also " : "")
                        << "used by processes of " << owners
                        << " that only root may see and quit: run `sudo wharvel-cli kill " << port
                        << "`\n";
            exitCode = std::max<int>(exitCode, killPermissionDenied);
        } else if (!seen) {
            console.err << "wharvel-cli: no process is using port " << port
                        << (closing ? " (only closing connections that no process holds)" : "")
                        << "\n";
            exitCode = std::max<int>(exitCode, killNothingMatched);
        }
    }

    // Asked to stop what stands behind the processes: each becomes its container or its
    // service, or is left alone when it has neither. Never quit instead.
    if (options.stopContainer || options.stopService) {
        for (const Victim& victim : victims) {
            const QuitGuidance& guidance = victim.guidance;
            const std::string who = label(victim);
            if (options.stopContainer && guidance.container) {
                addContainerStop(*guidance.container, who + " runs in it");
                continue;
            }
            // A forwarder's containers; not the engine's, which is no container's process.
            if (options.stopContainer && guidance.route == QuitRoute::portForwarder &&
                !victim.forwardsFor.empty()) {
                for (const ContainerRef& container : victim.forwardsFor)
                    addContainerStop(container, who + " forwards its ports");
                continue;
            }
            if (options.stopService && guidance.route == QuitRoute::serviceProcess &&
                guidance.unit) {
                const UnitScope scope = guidance.unitScope.value_or(UnitScope::system);
                auto stop =
                    std::find_if(unitStops.begin(), unitStops.end(), [&](const UnitStop& u) {
                        return u.unit == *guidance.unit && u.scope == scope;
                    });
                if (stop == unitStops.end())
                    stop = unitStops.insert(unitStops.end(), UnitStop{*guidance.unit, scope, {}});
                addReason(stop->reasons, who + " runs in it");
                continue;
            }
            const std::string what = options.stopContainer && options.stopService
                                         ? "in no container and no process of a systemd service"
                                     : options.stopContainer ? "in no container"
                                                             : "no process of a systemd service";
            console.err << "wharvel-cli: kill: " << who << " is " << what
                        << ": nothing stopped, and it is not quit either\n";
            exitCode = std::max<int>(exitCode, killNothingMatched);
        }
        victims.clear();
    }

    const bool anything = !victims.empty() || !containerStops.empty() || !unitStops.empty();
    if (!options.dryRun && !options.yes && !console.interactive) {
        if (!anything)
            return exitCode;
        // An engine's warning is the one thing a refusal must not leave out.
        for (const Victim& victim : victims) {
            if (victim.guidance.route == QuitRoute::containerEngine)
                console.err << "wharvel-cli: kill: " << label(victim) << " is the "
                            << engineText(victim.guidance.engine)
                            << " engine: quitting it stops every container it runs on this "
                               "machine\n";
        }
        console.err << "wharvel-cli: kill: standard input is not a terminal, so nothing can be "
                       "confirmed; pass --yes to "
                    << (victims.empty() ? "stop" : "quit") << " without asking\n";
        return std::max<int>(exitCode, killUsage);
    }

    for (const Victim& victim : victims) {
        const std::string message = closingMessage(victim) + notes(victim, controls.units);
        if (options.dryRun) {
            switch (manager.checkQuit(victim.pid).value_or(ProcessKillResult::terminated)) {
            case ProcessKillResult::permissionDenied:
                console.err << "wharvel-cli: would not be allowed to quit " << victim.name
                            << " (pid " << victim.pid << ", user " << userText(victim.uid)
                            << "): permission denied; only its owner or root may quit it\n";
                exitCode = std::max<int>(exitCode, killPermissionDenied);
                break;
            case ProcessKillResult::notFound:
            case ProcessKillResult::pidReused:
                console.out << victim.name << " is no longer running\n";
                break;
            case ProcessKillResult::threadId:
            case ProcessKillResult::kernelThread:
                // Targets naming a thread or a kernel thread were refused when resolved.
                exitCode = std::max<int>(exitCode, killUsage);
                break;
            case ProcessKillResult::terminated:
            case ProcessKillResult::requiresForceQuit:
                console.out << "Would quit " << label(victim) << "." << message << "\n";
                break;
            }
            continue;
        }
        if (options.yes) {
            console.out << "Quitting " << label(victim) << "." << message << "\n";
        } else if (!ask(console, "Quit " + label(victim) + "?" + message)) {
            console.out << "Left " << label(victim) << " running\n";
            exitCode = std::max<int>(exitCode, killStillRunning);
            continue;
        }
        exitCode = std::max(exitCode, quitOne(victim, options, manager, console));
    }

    // Containers and services are stopped after the same question: shown for a dry run,
    // announced with --yes, asked otherwise. False when nothing is to be stopped.
    const auto confirmStop = [&](const std::string& what, const std::string& why) {
        if (options.dryRun) {
            console.out << "Would stop " << what << ": " << why << ".\n";
            return false;
        }
        if (options.yes) {
            console.out << "Stopping " << what << ": " << why << ".\n";
            return true;
        }
        if (ask(console, "Stop " + what + "? " + capitalised(why) + "."))
            return true;
        console.out << "Left " << what << " running\n";
        exitCode = std::max<int>(exitCode, killStillRunning);
        return false;
    };

    for (const ContainerStop& stop : containerStops) {
        if (confirmStop("container " + containerText(stop.container), joined(stop.reasons)))
            exitCode = std::max(exitCode, stopContainer(stop, controls.containers, console));
    }

    for (const UnitStop& stop : unitStops) {
        const std::string why = joined(stop.reasons) +
                                "; systemd stops every process of the service and does not "
                                "start it again until asked";
        if (confirmStop(serviceText(stop.unit, stop.scope), why))
            exitCode = std::max(exitCode, stopUnit(stop, controls.units, console));
    }
    return exitCode;
}

namespace {

// Makes the real systemd client when it is first asked something.
class OnFirstUse final : public UnitControlling
{
public:
    explicit OnFirstUse(std::function<std::unique_ptr<UnitControlling>()> make)
        : m_make(std::move(make))
    {}

    UnitStopOutcome stopUnit(const std::string& unit, UnitScope scope) override
    {
        if (UnitControlling* units = control())
            return units->stopUnit(unit, scope);
        return UnitStopOutcome{UnitStopResult::busUnavailable, {}};
    }
    std::optional<std::string> restartSetting(const std::string& unit, UnitScope scope) override
    {
        UnitControlling* units = control();
        return units ? units->restartSetting(unit, scope) : std::nullopt;
    }

private:
    UnitControlling* control()
    {
        if (m_make)
            m_control = std::exchange(m_make, nullptr)();
        return m_control.get();
    }

    std::function<std::unique_ptr<UnitControlling>()> m_make;
    std::unique_ptr<UnitControlling> m_control;
};

} // namespace

void addKillCommand(CLI::App& app, CommandAction& run, StopControlMakers makers)
{
    auto options = std::make_shared<KillOptions>();
    CLI::App* command = app.add_subcommand("kill", "Quit the processes behind pids or ports");
    command->add_option("TARGET", options->targets, "pid, :PORT, PORT/tcp or PORT/udp")->required();
    command->add_flag("--force", options->force,
                      "Force quit (SIGKILL) a process that does not respond to the quit");
    command->add_flag("-y,--yes", options->yes,
                      "Do not ask for confirmation; this also answers the warning about quitting "
                      "a container engine");
    command->add_flag("-n,--dry-run", options->dryRun,
                      "Only show what would be quit or stopped, and why");
    command->add_flag("--stop-container", options->stopContainer,
                      "Instead of quitting, stop the container behind each target through its "
                      "engine's API: the container that publishes the port, or the one the "
                      "process runs in. Targets in no container are left alone (exit 1)");
    command->add_flag("--stop-service", options->stopService,
                      "Instead of quitting, stop the systemd service each target's process "
                      "belongs to (StopUnit on the system bus, or the user's own for user "
                      "services; systemd may ask for a password) and report how its stop job "
                      "ended; never falls back to a signal. Targets of no service are left "
                      "alone (exit 1)");
    command->footer(std::string(footer));
    command->callback([options, makers, &run] {
        options->callerIsRoot = ::geteuid() == 0;
        run = [options, makers] {
            PortScannerOptions scannerOptions;
            scannerOptions.containers = makeContainerDirectory();
            PortScanner scanner(std::move(scannerOptions));
            ProcessManager manager;
            const ProcessReader processes;
            Console console{std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) == 1};
            // Only what is used is made: a plain quit opens no engine's socket and no bus.
            // A service's confirmation reads its Restart= setting, so systemd's side is made
            // on its first use.
            std::unique_ptr<ContainerControlling> containers;
            if (options->stopContainer && makers.containers)
                containers = makers.containers();
            std::optional<OnFirstUse> units;
            if (makers.units)
                units.emplace(makers.units);
            return runKill(*options, scanner, manager, processes, console,
                           StopControls{containers.get(), units ? &*units : nullptr});
        };
    });
}

bool ask(Console& console, const std::string& question)
{
    console.err << question << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(console.in, answer))
        return false;
    answer.erase(0, answer.find_first_not_of(" \t"));
    answer.erase(answer.find_last_not_of(" \t\r") + 1);
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y" || answer == "yes";
}

} // namespace wharvel::cli
