// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <string_view>

namespace wharvel {

// The one name the window gives a process, wherever it shows one: lists, the inspector,
// questions, toasts. `name` is the process's own name, shown verbatim (never translated);
// an empty one, for a process whose name could not be read, shows as "Unknown Process", and
// no value at all, when nothing is known of the process any more (no record lists it), as
// "Process", both in the user's language since they sit inside translated sentences.
QString processDisplayName(std::optional<std::string_view> name);

} // namespace wharvel
