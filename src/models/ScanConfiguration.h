#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace wharvel {

// What one remote scan probes.
struct ScanConfiguration
{
    std::string host;                 // name or address literal, already trimmed by the caller
    std::vector<std::uint16_t> ports; // probed in this order
    std::chrono::nanoseconds timeout{std::chrono::seconds(2)}; // per probe
    std::int64_t maxConcurrent = 100; // probes in flight at once; 0 or less behaves as 1
};

} // namespace wharvel
