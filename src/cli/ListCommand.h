#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace wharvel {
class PortScanning;
}

namespace wharvel::cli {

struct ListOptions
{
    bool json = false;
    std::optional<std::string> filter;
};

// Scans, filters and prints the sockets to out; the error text of a failed scan goes to err.
// Returns the exit code: 0 on success, 1 when the scan or writing the output fails.
int runList(PortScanning& scanner, const ListOptions& options, std::FILE* out, std::FILE* err);

} // namespace wharvel::cli
