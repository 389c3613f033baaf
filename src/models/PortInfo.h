#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/PortProcess.h"
#include "models/SocketState.h"

namespace wharvel {

// One open socket of the machine and its owning process.
struct PortInfo
{
    std::uint16_t port = 0; // host byte order, never 0 in scanner output
    TransportProtocol transportProtocol = TransportProtocol::tcp;
    SocketState state = SocketState::other;
    std::string localAddress;                 // "0.0.0.0", "::", "127.0.0.1", "fe80::1", ...
    std::optional<std::string> remoteAddress; // absent when the peer port is 0
    PortProcess process;

    // "<pid>-<TCP|UDP>-<port>-<local>-<remote or empty>", e.g. "123-TCP-8080-0.0.0.0-".
    // Computed on each call; equal ids do not imply equal records.
    std::string id() const;

    bool operator==(const PortInfo&) const = default;
};

} // namespace wharvel

template <>
struct std::hash<wharvel::PortInfo>
{
    std::size_t operator()(const wharvel::PortInfo& p) const noexcept;
};
