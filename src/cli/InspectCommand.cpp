// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/InspectCommand.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <future>
#include <iostream>
#include <map>
#include <thread>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/ProcessFigures.h"
#include "cli/TerminalText.h"
#include "formats/JsonText.h"
#include "models/CpuPercent.h"
#include "models/Endpoint.h"
#include "models/ServiceNames.h"
#include "services/HostnameResolver.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"
#include "services/ProcessReader.h"
#include "services/UserNames.h"

namespace wharvel::cli {

namespace {

constexpr std::string_view dash = "—"; // "-" on an ASCII terminal
constexpr std::size_t maxParallelLookups = 8;

double wallClockNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Looks up every distinct remote address, a few at a time; the answers keyed by address.
std::map<std::string, std::string> resolvePeers(const std::vector<PortInfo>& ports,
                                                HostnameResolving& resolver)
{
    std::vector<std::string> addresses;
    for (const PortInfo& port : ports) {
        if (port.remoteAddress &&
            std::find(addresses.begin(), addresses.end(), *port.remoteAddress) == addresses.end())
            addresses.push_back(*port.remoteAddress);
    }
    std::map<std::string, std::string> names;
    for (std::size_t first = 0; first < addresses.size(); first += maxParallelLookups) {
        const std::size_t last = std::min(addresses.size(), first + maxParallelLookups);
        std::vector<std::future<std::optional<std::string>>> answers;
        for (std::size_t i = first; i < last; ++i) {
            answers.push_back(std::async(std::launch::async, [&resolver, &addresses, i] {
                return resolver.resolve(addresses[i]);
            }));
        }
        for (std::size_t i = first; i < last; ++i) {
            if (std::optional<std::string> name = answers[i - first].get())
                names.emplace(addresses[i], std::move(*name));
        }
    }
    return names;
}

std::string padded(const std::string& text, std::size_t width)
{
    const std::size_t used = displayWidth(text);
    return used >= width ? text + " " : text + std::string(width - used, ' ');
}

struct Report
{
    pid_t pid = 0;
    std::string name;
    std::optional<std::string> path;
    std::optional<ProcessStats> stats;
    std::optional<double> cpuPercent;
    std::vector<PortInfo> ports;
    std::map<std::string, std::string> hostnames;
    double now = 0;
    bool kernelThread = false;
};

void printText(const Report& report, std::ostream& out)
{
    const auto row = [&out](std::string_view label, const std::string& value) {
        out << padded(std::string(label), 10) << value << "\n";
    };
    row("Name", escapeForTerminal(report.name));
    if (report.kernelThread)
        row("Kind", "kernel thread (part of the kernel; it cannot be quit)");
    row("PID", std::to_string(report.pid));
    row("Path", report.path ? escapeForTerminal(*report.path) : glyphs(dash));
    row("Memory", report.stats ? formatMemory(report.stats->memoryBytes) : glyphs(dash));
    row("CPU", report.cpuPercent ? formatCpuPercent(*report.cpuPercent) : glyphs(dash));
    row("Uptime", report.stats ? formatUptime(report.stats->startDate, report.now) : glyphs(dash));
    out << "\nConnections (" << report.ports.size() << ")\n";
    if (report.ports.empty()) {
        out << "  No open connections\n";
        return;
    }
    for (const PortInfo& port : report.ports) {
        const std::optional<std::string_view> service =
            serviceName(port.port, port.transportProtocol);
        std::string line = "  " + padded(":" + std::to_string(port.port), 7) +
                           padded(std::string(rawValue(port.transportProtocol)), 5) +
                           padded(service ? std::string(*service) : std::string(), 14) +
                           padded(std::string(displayName(port.state)), 13);
        if (port.remoteAddress) {
            line += escapeForTerminal(port.remotePort
                                          ? endpointText(*port.remoteAddress, *port.remotePort)
                                          : *port.remoteAddress);
            if (const auto name = report.hostnames.find(*port.remoteAddress);
                name != report.hostnames.end())
                line += "  " + escapeForTerminal(name->second);
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << "\n";
    }
}

void printJson(const Report& report, std::ostream& out)
{
    using json = nlohmann::ordered_json;
    const auto optionalText = [](const std::optional<std::string>& text) {
        return text ? json(*text) : json(nullptr);
    };
    json connections = json::array();
    for (const PortInfo& port : report.ports) {
        const std::optional<std::string_view> service =
            serviceName(port.port, port.transportProtocol);
        std::optional<std::string> hostname;
        if (port.remoteAddress) {
            if (const auto name = report.hostnames.find(*port.remoteAddress);
                name != report.hostnames.end())
                hostname = name->second;
        }
        connections.push_back({
            {"port", port.port},
            {"protocol", rawValue(port.transportProtocol)},
            {"state", rawValue(port.state)},
            {"stateName", displayName(port.state)},
            {"localAddress", port.localAddress},
            {"remoteAddress", optionalText(port.remoteAddress)},
            {"remotePort", port.remotePort ? json(*port.remotePort) : json(nullptr)},
            {"hostname", optionalText(hostname)},
            {"service", service ? json(std::string(*service)) : json(nullptr)},
        });
    }
    const json document = {
        {"pid", report.pid},
        {"name", report.name},
        {"kernelThread", report.kernelThread},
        {"path", optionalText(report.path)},
        {"memoryBytes", report.stats ? json(report.stats->memoryBytes) : json(nullptr)},
        {"memory", report.stats ? json(formatMemory(report.stats->memoryBytes)) : json(nullptr)},
        {"cpuPercent", report.cpuPercent ? json(*report.cpuPercent) : json(nullptr)},
        {"startDate", report.stats ? json(report.stats->startDate) : json(nullptr)},
        {"uptime",
         report.stats ? json(formatUptime(report.stats->startDate, report.now)) : json(nullptr)},
        {"connections", connections},
    };
    out << jsonText(document) << "\n";
}

std::optional<pid_t> parsePid(std::string_view text)
{
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

} // namespace

int runInspect(const InspectOptions& options, PortScanning& scanner,
               const ProcessStatsReading& statsReader, const ProcessReading& processes,
               HostnameResolving& resolver, std::ostream& out, std::ostream& err)
{
    const std::optional<ProcessStats> first = statsReader.stats(options.pid);
    if (!first) {
        err << "wharvel-cli: no process with pid " << options.pid << "\n";
        return 1;
    }
    const auto firstAt = std::chrono::steady_clock::now();

    Report report;
    report.pid = options.pid;
    const PortScanOutcome scan = scanner.scanLocalPorts();
    if (scan) {
        std::copy_if(
            scan->begin(), scan->end(), std::back_inserter(report.ports),
            [&](const PortInfo& port) { return port.process && port.process->id == options.pid; });
    } else {
        err << "wharvel-cli: inspect: " << description(scan.error()) << "\n";
    }
    if (report.ports.empty() && !processes.socketsReadable(options.pid)) {
        // "No open connections" would be a guess: the sockets are there to see for root.
        const std::optional<RunningProcess> process = processes.readProcess(options.pid);
        std::string user = "unknown";
        if (process)
            user = userName(process->uid).value_or(std::to_string(process->uid));
        err << "wharvel-cli: inspect: cannot read the sockets of "
            << escapeForTerminal(terminalProcessName(process ? process->name : std::string()))
            << " (pid " << options.pid << ", user " << escapeForTerminal(user)
            << "): permission denied; `sudo wharvel-cli inspect " << options.pid
            << "` shows them\n";
        return 3;
    }
    report.hostnames = resolvePeers(report.ports, resolver);

    const std::optional<RunningProcess> task = processes.readProcess(options.pid);
    report.kernelThread = task && task->isKernelThread;
    if (!report.ports.empty()) {
        report.name = report.ports.front().process->name;
        report.path = report.ports.front().process->path;
    } else if (task) {
        report.name = task->name;
        report.path = task->path;
    }
    report.name = std::string(terminalProcessName(report.name));

    std::this_thread::sleep_until(firstAt + options.cpuInterval);
    const std::optional<ProcessStats> second = statsReader.stats(options.pid);
    const auto elapsed = std::chrono::steady_clock::now() - firstAt;
    if (second) {
        report.stats = second;
        report.cpuPercent =
            cpuPercent(first->cpuTimeNanos, second->cpuTimeNanos,
                       static_cast<double>(
                           std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    } else {
        report.stats = first; // it exited meanwhile: its last figures, no CPU load
    }
    report.now = wallClockNow();

    if (options.json)
        printJson(report, out);
    else
        printText(report, out);
    return 0;
}

void addInspectCommand(CLI::App& app, CommandAction& run)
{
    auto pidText = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    CLI::App* command =
        app.add_subcommand("inspect", "Show a process: memory, CPU, uptime and its sockets");
    command->add_option("PID", *pidText, "process id")->required();
    command->add_flag("--json", *json, "Print JSON instead of text");
    command->footer("CPU is sampled over one second, relative to one processor.\n"
                    "\n"
                    "Exit codes:\n"
                    "  0  shown, also for a process without sockets\n"
                    "  1  no such process\n"
                    "  2  usage error\n"
                    "  3  the process's sockets cannot be read: it belongs to another user "
                    "(run with sudo)");
    command->callback([pidText, json, &run] {
        run = [pidText, json] {
            const std::optional<pid_t> pid = parsePid(*pidText);
            if (!pid) {
                std::cerr << "wharvel-cli: inspect: invalid pid \"" << escapeForTerminal(*pidText)
                          << "\": expected a number above 0\n";
                return 2;
            }
            // A container's process holds its sockets in the container's own network
            // namespace: root, who may enter it, sees them there.
            PortScannerOptions scannerOptions;
            scannerOptions.allNamespaces = ::geteuid() == 0;
            PortScanner scanner(std::move(scannerOptions));
            const ProcessManager manager;
            const ProcessReader processes;
            HostnameResolver resolver;
            return runInspect(InspectOptions{*pid, *json}, scanner, manager, processes, resolver,
                              std::cout, std::cerr);
        };
    });
}

} // namespace wharvel::cli
