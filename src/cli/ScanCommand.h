#pragma once

#include <string>
#include <vector>

#include "models/ScanResult.h"

namespace wharvel::cli {

// `scan --json`: the open ports as a JSON array of objects with the keys latencyMs (null when
// unknown), port and serviceName (null when the port has no well-known name). No trailing
// newline.
std::string scanResultsJson(const std::vector<ScanResult>& open);

} // namespace wharvel::cli
