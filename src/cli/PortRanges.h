// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/Expected.h"

namespace wharvel::cli {

// Parses "22,80,8000-8100": ports and inclusive ranges separated by commas, spaces
// around items allowed. Keeps the given order and drops repeated ports. On error, the
// message says which item is wrong and why.
Expected<std::vector<std::uint16_t>, std::string> parsePortRanges(std::string_view text);

} // namespace wharvel::cli
