// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace wharvel {

// The name shown for a process wherever one is named: lists, alerts, toasts, the terminal.
// `name` is the process's own name, empty when it has none ("Unknown Process"); no value
// means nothing is known of the process any more, as when no record lists it ("Process").
// Plain text: callers that show it in the window wrap it, the terminal escapes it.
std::string_view displayedProcessName(std::optional<std::string_view> name);

} // namespace wharvel
