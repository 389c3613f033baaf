// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "models/PortInfo.h"
#include "models/PortSelection.h"
#include "services/PortScanning.h"

namespace wharvel::cli {

enum class ListSort
{
    port,
    pid,
    process,
    state,
    user,
};

// How a row of a watched list changed since the last screen.
enum class RowMark
{
    none,
    added,
    removed,
};

struct ListOptions
{
    bool json = false;
    std::optional<std::string> filter;
    PortSelection selection{};
    // Root may read every process: no hint then about sockets listed without their process.
    bool callerIsRoot = false;
    bool csv = false;
    bool header = true;
    std::optional<ListSort> sort{};
    // Colours the table's states (and a watched list's marks) with terminal escape sequences.
    bool color = false;
    // Redraw every interval until interrupted.
    std::optional<std::chrono::milliseconds> watch{};
    bool traffic = false; // the table adds each connection's byte counters and RTT
    // The sockets of every network namespace a process holds, not only the caller's own.
    bool allNamespaces = false;
    bool wide = false; // the table adds what stands behind each socket (SERVICE)
};

// Sorts stably by the key; rows without the key's value (no process, no owner) go last.
void sortPorts(std::vector<PortInfo>& ports, ListSort key);
bool sortsBefore(const PortInfo& a, const PortInfo& b, ListSort key);

// One scan, selected, filtered and sorted as the options say.
PortScanOutcome listedPorts(PortScanning& scanner, const ListOptions& options);

// The table as lines ending in '\n', the header first unless switched off. With marks (one
// per row), a first column shows "+" for an added row and "-" for a removed one.
std::vector<std::string> tableLines(const std::vector<PortInfo>& ports,
                                    const std::vector<RowMark>* marks, const ListOptions& options);

// Scans, selects, filters and prints the sockets to out; the error text of a failed scan, and
// a hint when sockets of other users' processes are listed without their process, go to err.
// Returns the exit code: 0 on success (an empty list included), 1 when the scan or writing
// the output fails.
int runList(PortScanning& scanner, const ListOptions& options, std::FILE* out, std::FILE* err);

// The same scan every options.watch interval until SIGINT, SIGTERM or SIGHUP. On a terminal
// the screen is redrawn in place on the alternate screen, which is left again at the end;
// elsewhere each snapshot is written after the last. Rows new since the last scan are marked
// "+", rows gone are shown once more marked "-". Returns 0 when interrupted, 1 when a scan
// or a write fails.
int runListWatch(PortScanning& scanner, const ListOptions& options, std::FILE* out, std::FILE* err,
                 bool terminal);

} // namespace wharvel::cli
