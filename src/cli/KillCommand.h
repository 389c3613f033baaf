// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "models/SocketState.h"

namespace wharvel {
class ContainerControlling;
class PortScanning;
class ProcessManaging;
class ProcessReading;
struct RunningProcess;
class UnitControlling;
} // namespace wharvel

namespace wharvel::cli {

// Exit codes of `wharvel-cli kill`.
enum KillExitCode : int
{
    killAllGone = 0,
    killNothingMatched = 1,
    killUsage = 2,
    killPermissionDenied = 3,
    killStillRunning = 4,
};

// One TARGET: a pid ("1234", as kill(1) reads it) or a port (":3000" for TCP and UDP,
// "3000/tcp" or "3000/udp", as fuser writes it).
struct KillTarget
{
    std::optional<pid_t> pid;
    std::uint16_t port = 0;
    std::optional<TransportProtocol> protocol; // absent: both
    std::string text;                          // as typed
};

// Nothing for a text that is neither; pids and ports must be above 0.
std::optional<KillTarget> parseKillTarget(std::string_view text);

// Why a pid that names `task` cannot be quit, escaped for the terminal: "pid 2 (kthreadd) is a
// kernel thread: ...", "pid 1235 is a thread of process 1234 (python3)". Nothing for a process.
std::optional<std::string> notAProcess(const RunningProcess& task, const ProcessReading& processes);

struct KillOptions
{
    std::vector<std::string> targets;
    bool force = false;
    bool yes = false;
    bool dryRun = false;
    // Root may read and signal every process: a port whose process stays unseen is then no
    // matter of permission.
    bool callerIsRoot = false;
    // Instead of quitting, stop the container behind each target (the one that publishes a
    // port, or the one a process runs in) through its engine's API.
    bool stopContainer = false;
    // Instead of quitting, stop the systemd service each target's process belongs to.
    bool stopService = false;
};

// What stops the things behind a process instead of the process. Either may be absent: that
// way of stopping is not available, and asking for it is an error.
struct StopControls
{
    ContainerControlling* containers = nullptr;
    UnitControlling* units = nullptr;
};

// Where the command talks and listens. `interactive`: standard input is a terminal.
struct Console
{
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool interactive = false;
};

// Asks `question` on the console's error stream and reads one line: only "y" or "yes" (any
// case, spaces around) agree; anything else, or no line at all, declines.
bool ask(Console& console, const std::string& question);

// Resolves the targets to processes, confirms, quits them and reports; returns the exit code.
// Pid 1 and the calling process itself are refused, whatever the options.
// `processes` names a pid and gives its start time, which every quit carries so that a later
// process that reuses the pid while the user decides is never signalled.
// What stands behind a process decides what is offered (models/QuitGuidance): a port a
// container engine forwards is never quit on the way (the command names the container and how
// to stop it, exit 2), an engine asked for by pid is quit only after a warning that every
// container it runs stops, and a service's process is quit with a note that systemd may start
// it again. With `stopContainer` or `stopService` the container or the service is stopped
// through `controls` instead, never by a signal.
int runKill(const KillOptions& options, PortScanning& scanner, ProcessManaging& manager,
            const ProcessReading& processes, Console& console, StopControls controls = {});

} // namespace wharvel::cli
