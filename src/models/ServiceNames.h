#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace wharvel {

// The well-known service name of a TCP port ("SSH" for 22), or nothing.
// Safe to call from any thread.
std::optional<std::string_view> serviceName(std::uint16_t port);

} // namespace wharvel
