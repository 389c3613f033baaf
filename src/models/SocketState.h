// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace wharvel {

// Named status colours; views map them to real colours of their palette.
enum class StatusColor : std::uint8_t
{
    green,
    orange,
    gray
};

// TCP state of a socket; UDP sockets are always `other`.
enum class SocketState : std::uint8_t
{
    listen,
    established,
    closeWait,
    timeWait,
    synSent,
    other
};

// Transport of a socket. The raw value doubles as its display text.
enum class TransportProtocol : std::uint8_t
{
    tcp,
    udp
};

inline constexpr std::array<SocketState, 6> allSocketStates = {
    SocketState::listen,   SocketState::established, SocketState::closeWait,
    SocketState::timeWait, SocketState::synSent,     SocketState::other};

inline constexpr std::array<TransportProtocol, 2> allTransportProtocols = {TransportProtocol::tcp,
                                                                           TransportProtocol::udp};

// "LISTEN", "ESTABLISHED", ...: the form in which a state is hashed and sorted.
std::string_view rawValue(SocketState state);
// "Listen", "Close Wait", "SYN Sent", ...
std::string_view displayName(SocketState state);
StatusColor statusColor(SocketState state);
// Exact, case-sensitive match of a raw value; anything else gives no value.
std::optional<SocketState> socketStateFromRawValue(std::string_view raw);

// "TCP" or "UDP".
std::string_view rawValue(TransportProtocol protocol);
std::optional<TransportProtocol> transportProtocolFromRawValue(std::string_view raw);

} // namespace wharvel

template <> struct std::hash<wharvel::SocketState>
{
    std::size_t operator()(wharvel::SocketState s) const noexcept
    {
        return std::hash<std::string_view>{}(wharvel::rawValue(s));
    }
};

template <> struct std::hash<wharvel::TransportProtocol>
{
    std::size_t operator()(wharvel::TransportProtocol p) const noexcept
    {
        return std::hash<std::string_view>{}(wharvel::rawValue(p));
    }
};
