// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>

#include "models/PortInfo.h"

// Readable failure messages for records, instead of GoogleTest's byte dumps.
namespace wharvel {

void PrintTo(const PortInfo& port, std::ostream* out);
void PrintTo(const ContainerRef& container, std::ostream* out);
void PrintTo(const ProcessIdentity& identity, std::ostream* out);
void PrintTo(const PortForward& forward, std::ostream* out);

} // namespace wharvel
