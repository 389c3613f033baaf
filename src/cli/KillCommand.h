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
class PortScanning;
class ProcessManaging;
class ProcessReading;
struct RunningProcess;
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
int runKill(const KillOptions& options, PortScanning& scanner, ProcessManaging& manager,
            const ProcessReading& processes, Console& console);

} // namespace wharvel::cli
