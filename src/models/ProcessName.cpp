// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/ProcessName.h"

namespace wharvel {

std::string_view displayedProcessName(std::optional<std::string_view> name)
{
    if (!name)
        return "Process";
    return name->empty() ? "Unknown Process" : *name;
}

} // namespace wharvel
