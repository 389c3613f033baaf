// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/SocketState.h"

namespace wharvel {

namespace {

struct StateInfo
{
    std::string_view raw;
    std::string_view display;
    StatusColor color;
};

// Indexed by the enumerator, in declaration order.
constexpr std::array<StateInfo, 6> stateInfo = {{
    {"LISTEN", "Listen", StatusColor::green},
    {"ESTABLISHED", "Established", StatusColor::green},
    {"CLOSE_WAIT", "Close Wait", StatusColor::orange},
    {"TIME_WAIT", "Time Wait", StatusColor::orange},
    {"SYN_SENT", "SYN Sent", StatusColor::orange},
    {"OTHER", "Other", StatusColor::gray},
}};

const StateInfo& info(SocketState state)
{
    return stateInfo[static_cast<std::size_t>(state)];
}

} // namespace

std::string_view rawValue(SocketState state)
{
    return info(state).raw;
}

std::string_view displayName(SocketState state)
{
    return info(state).display;
}

StatusColor statusColor(SocketState state)
{
    return info(state).color;
}

std::optional<SocketState> socketStateFromRawValue(std::string_view raw)
{
    for (SocketState s : allSocketStates) {
        if (rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

std::string_view rawValue(TransportProtocol protocol)
{
    return protocol == TransportProtocol::tcp ? "TCP" : "UDP";
}

std::optional<TransportProtocol> transportProtocolFromRawValue(std::string_view raw)
{
    for (TransportProtocol p : allTransportProtocols) {
        if (rawValue(p) == raw)
            return p;
    }
    return std::nullopt;
}

} // namespace wharvel
