// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/KillCommand.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <map>

#include <CLI/CLI.hpp>
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "models/PortSelection.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"
#include "services/ProcessReader.h"
#include "services/UserNames.h"

namespace wharvel::cli {

namespace {

constexpr std::string_view footer =
    "TARGET is a pid (1234) or a port: :3000 (TCP and UDP), 3000/tcp or 3000/udp.\n"
    "Each process is asked to quit (SIGTERM) and watched for about three seconds. With "
    "--dry-run nothing is sent, but each process is checked: would this user be allowed to "
    "signal it? Pid 1 and wharvel-cli itself are never quit.\n"
    "\n"
    "Exit codes:\n"
    "  0  every process is gone (--dry-run: every one may be quit)\n"
    "  1  a target matched no process (also without a terminal: targets are resolved first)\n"
    "  2  usage error, pid 1, wharvel-cli itself, a thread id or a kernel thread as a target, "
    "or confirmation needed but standard input is not a terminal\n"
    "  3  permission denied for a process, or a port held by other users' processes that only "
    "root may see\n"
    "  4  a process is still running (it did not respond, or you declined)\n"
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
};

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
            const ProcessReading& processes, Console& console)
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
    const auto addVictim = [&](pid_t pid, const std::string& fallbackName) {
        if (std::any_of(victims.begin(), victims.end(),
                        [pid](const Victim& v) { return v.pid == pid; }))
            return;
        Victim victim{pid, {}, {}, {}, {}};
        if (const std::optional<RunningProcess> process = processes.readProcess(pid)) {
            victim.startTime = process->startTime;
            victim.uid = process->uid;
        }
        bool named = false;
        for (const PortInfo& record : records) {
            if (!record.process || record.process->id != pid)
                continue;
            if (!named) {
                victim.name = displayName(record.process->name);
                named = true;
            }
            if (std::find(victim.ports.begin(), victim.ports.end(), record.port) ==
                victim.ports.end())
                victim.ports.push_back(record.port);
        }
        if (!named)
            victim.name = displayName(fallbackName);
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
            addVictim(*target.pid, process->name);
            continue;
        }
        // A socket with an inode is held by a process, seen or not; one without (TIME_WAIT, a
        // closed socket still sending) by none at all.
        bool seen = false;
        bool closing = false;
        std::vector<std::string> hiddenOwners;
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
                addVictim(record.process->id, record.process->name);
            } else if (record.inode != 0) {
                const std::string owner = ownerText(record);
                if (std::find(hiddenOwners.begin(), hiddenOwners.end(), owner) ==
                    hiddenOwners.end())
                    hiddenOwners.push_back(owner);
            } else {
                closing = true;
            }
        }
        const std::string port = escapeForTerminal(target.text);
        const std::string owners =
            (hiddenOwners.size() == 1 ? "user " : "users ") + listed(hiddenOwners);
        if (!hiddenOwners.empty() && options.callerIsRoot) {
            // Root reads every process of this system: these belong to another pid namespace
            // (a container) or to the kernel, and nothing here can quit them.
            console.err << "wharvel-cli: port " << port << " is " << (seen ? "also " : "")
                        << "held by sockets of " << owners
                        << " whose process is not visible here (a container's, or the "
                           "kernel's)\n";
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

    if (!options.dryRun && !options.yes && !console.interactive) {
        if (victims.empty())
            return exitCode;
        console.err << "wharvel-cli: kill: standard input is not a terminal, so nothing can be "
                       "confirmed; pass --yes to quit without asking\n";
        return std::max<int>(exitCode, killUsage);
    }

    for (const Victim& victim : victims) {
        const std::string message = closingMessage(victim);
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
    return exitCode;
}

void addKillCommand(CLI::App& app, CommandAction& run)
{
    auto options = std::make_shared<KillOptions>();
    CLI::App* command = app.add_subcommand("kill", "Quit the processes behind pids or ports");
    command->add_option("TARGET", options->targets, "pid, :PORT, PORT/tcp or PORT/udp")->required();
    command->add_flag("--force", options->force,
                      "Force quit (SIGKILL) a process that does not respond to the quit");
    command->add_flag("-y,--yes", options->yes, "Do not ask for confirmation");
    command->add_flag("-n,--dry-run", options->dryRun, "Only show what would be quit");
    command->footer(std::string(footer));
    command->callback([options, &run] {
        options->callerIsRoot = ::geteuid() == 0;
        run = [options] {
            PortScanner scanner;
            ProcessManager manager;
            const ProcessReader processes;
            Console console{std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) == 1};
            return runKill(*options, scanner, manager, processes, console);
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
