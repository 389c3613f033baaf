// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>

#include "models/PortInfo.h"

// Readable failure messages for records, instead of GoogleTest's byte dumps.
namespace wharvel {

void PrintTo(const PortInfo& port, std::ostream* out);

} // namespace wharvel
