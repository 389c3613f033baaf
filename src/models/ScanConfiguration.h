// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace wharvel {

// Which of a host's addresses a scan probes.
enum class AddressFamily : std::uint8_t
{
    any,
    ipv4,
    ipv6,
};

// What one remote scan probes.
struct ScanConfiguration
{
    std::string host;                 // name or address literal, already trimmed by the caller
    std::vector<std::uint16_t> ports; // probed in this order
    std::chrono::nanoseconds timeout{std::chrono::seconds(2)}; // per probe
    std::int64_t maxConcurrent = 100; // probes in flight at once; 0 or less behaves as 1
    AddressFamily family = AddressFamily::any;
    // false: one result per port, the host's addresses tried in turn until one accepts, so a
    // port open on any of them is open. true: one result per port and address, each result
    // naming its address.
    bool eachAddress = false;
};

} // namespace wharvel
