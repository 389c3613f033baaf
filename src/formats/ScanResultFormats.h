// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "models/ScanResult.h"

namespace wharvel {

// The open ports of a scan as a JSON array (`wharvel-cli scan --json`, the remote scan
// screen's export) of objects with the keys address (numeric, empty unless the scan tried
// each address), latencyMs (null when unknown), port and serviceName (null when the port has
// no well-known name). No trailing newline.
std::string scanResultsJson(const std::vector<ScanResult>& open);

// The same as CSV (RFC 4180, CRLF line ends): a header row with the JSON keys, then one row
// per port; absent values are empty cells.
std::string scanResultsCsv(const std::vector<ScanResult>& open);

} // namespace wharvel
