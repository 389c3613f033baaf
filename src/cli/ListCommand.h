#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "models/PortSelection.h"

namespace wharvel {
class PortScanning;
}

namespace wharvel::cli {

struct ListOptions
{
    bool json = false;
    std::optional<std::string> filter;
    PortSelection selection{};
    // Root may read every process: no hint then about sockets listed without their process.
    bool callerIsRoot = false;
    bool traffic = false; // the table adds each connection's byte counters and RTT
};

// Scans, selects, filters and prints the sockets to out; the error text of a failed scan, and
// a hint when sockets of other users' processes are listed without their process, go to err.
// Returns the exit code: 0 on success (an empty list included), 1 when the scan or writing
// the output fails.
int runList(PortScanning& scanner, const ListOptions& options, std::FILE* out, std::FILE* err);

} // namespace wharvel::cli
