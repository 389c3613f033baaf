// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/KillCommand.h"

namespace wharvel {
class ConnectionClosing;
class PortScanning;
} // namespace wharvel

namespace wharvel::cli {

// Exit codes of `wharvel-cli close`, the same scale as kill's.
enum CloseExitCode : int
{
    closeClosed = 0,
    closeNothingMatched = 1,
    closeUsage = 2, // also a listening or UDP socket, which has no connection to close
    closePermissionDenied = 3,
    closeStillOpen = 4, // declined, or the kernel could not close it
};

// One end as ss and the list write it: "127.0.0.1:5432", "[::1]:22". Nothing for any other
// text; the port is 0-65535 in decimal (0 names "no peer", as a listener has).
struct CloseEndpoint
{
    std::string address; // without brackets
    std::uint16_t port = 0;
};
std::optional<CloseEndpoint> parseCloseEndpoint(std::string_view text);

struct CloseOptions
{
    std::string local;
    std::string remote;
    bool yes = false;
    bool dryRun = false;
};

// Finds the connection, confirms, closes it and reports; returns the exit code. `scanner`
// names the process that holds it; the close itself goes through `closer`.
int runClose(const CloseOptions& options, PortScanning& scanner, ConnectionClosing& closer,
             Console& console);

} // namespace wharvel::cli
