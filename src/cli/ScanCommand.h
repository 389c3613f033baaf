// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "formats/ScanResultFormats.h"
#include "models/ScanResult.h"

namespace wharvel::cli {

// `scan --json` prints the open ports as scanResultsJson() writes them.
using wharvel::scanResultsJson;

} // namespace wharvel::cli
