// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <iosfwd>

#include <sys/types.h>

namespace wharvel {
class HostnameResolving;
class PortScanning;
class ProcessReading;
class ProcessStatsReading;
} // namespace wharvel

namespace wharvel::cli {

struct InspectOptions
{
    pid_t pid = 0;
    bool json = false;
    // The two CPU samples lie this far apart; the socket scan and the peer look-ups run
    // in between.
    std::chrono::milliseconds cpuInterval{1000};
};

// Prints one process: name, pid, path, memory, CPU %, uptime and its sockets with service
// and peer names. Returns 0, 1 when no such process exists, or 3 when its sockets cannot be
// read (another user's process). `processes` names a process that holds no socket.
int runInspect(const InspectOptions& options, PortScanning& scanner,
               const ProcessStatsReading& statsReader, const ProcessReading& processes,
               HostnameResolving& resolver, std::ostream& out, std::ostream& err);

} // namespace wharvel::cli
