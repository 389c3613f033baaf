// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/PortInfo.h"

namespace wharvel {

// How fast one connection moved data between two refreshes, in bytes per second.
struct TrafficRate
{
    double sentPerSecond = 0;
    double receivedPerSecond = 0;

    double total() const { return sentPerSecond + receivedPerSecond; }
    bool operator==(const TrafficRate&) const = default;
};

using TrafficRateMap = std::unordered_map<std::string, TrafficRate>;

// Derives per-connection rates from successive snapshots: the difference of each record's
// counters over the time between the snapshots, matched by record id. Plain C++ and not
// thread-safe: one refresh at a time feeds it, on whichever thread runs the refresh.
class TrafficRates
{
public:
    // Takes the snapshot taken at `when` and returns the rates of the connections it shares
    // with the previous one. The first snapshot, a clock that did not advance, and a counter
    // that went down (another socket took the id over) give no rate.
    TrafficRateMap update(const std::vector<PortInfo>& ports,
                          std::chrono::steady_clock::time_point when);

private:
    struct Counters
    {
        std::uint64_t sent = 0;
        std::uint64_t received = 0;
    };
    std::unordered_map<std::string, Counters> m_previous;
    std::chrono::steady_clock::time_point m_previousTime{};
    bool m_hasPrevious = false;
};

} // namespace wharvel
