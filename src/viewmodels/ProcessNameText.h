// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <string_view>

namespace wharvel {

// A process's name as the window shows it: the name verbatim (never translated), or, where
// displayedProcessName stands in with an English word ("Process" without a name, "Unknown
// Process" for an empty one), that word in the user's language.
QString processNameText(std::optional<std::string_view> name);

} // namespace wharvel
