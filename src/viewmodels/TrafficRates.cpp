// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/TrafficRates.h"

namespace wharvel {

TrafficRateMap TrafficRates::update(const std::vector<PortInfo>& ports,
                                    std::chrono::steady_clock::time_point when)
{
    std::unordered_map<std::string, Counters> current;
    TrafficRateMap rates;
    const double seconds =
        m_hasPrevious ? std::chrono::duration<double>(when - m_previousTime).count() : 0.0;
    std::string id;
    for (const PortInfo& port : ports) {
        if (!port.bytesSent || !port.bytesReceived)
            continue;
        id.clear();
        port.appendId(id);
        const Counters counters{*port.bytesSent, *port.bytesReceived};
        if (seconds > 0) {
            const auto before = m_previous.find(id);
            if (before != m_previous.end() && counters.sent >= before->second.sent &&
                counters.received >= before->second.received)
                rates.emplace(
                    id,
                    TrafficRate{static_cast<double>(counters.sent - before->second.sent) / seconds,
                                static_cast<double>(counters.received - before->second.received) /
                                    seconds});
        }
        current.emplace(id, counters);
    }
    m_previous = std::move(current);
    m_previousTime = when;
    m_hasPrevious = true;
    return rates;
}

} // namespace wharvel
