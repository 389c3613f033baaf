// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wharvel::cli {

// The name the user most likely meant by `typed`: the only one it begins, or else the one
// within two edits (a transposition counts as one), the closest first. None when nothing
// is that close.
std::optional<std::string> closestName(std::string_view typed,
                                       const std::vector<std::string>& names);

} // namespace wharvel::cli
