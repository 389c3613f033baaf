// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace wharvel {

// The 50 ports a remote scan probes when the user chose no range, ascending.
const std::vector<std::uint16_t>& commonPorts();

} // namespace wharvel
