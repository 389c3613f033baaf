// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wharvel {

// An address and port as ss and browsers write them: "127.0.0.1:6379", "[::1]:22" (an IPv6
// address is bracketed, so its colons stay apart from the port's).
std::string endpointText(std::string_view address, std::uint16_t port);

} // namespace wharvel
