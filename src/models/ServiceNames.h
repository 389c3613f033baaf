// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "models/SocketState.h"

namespace wharvel {

// The well-known service name of a port over one transport ("SSH" for 22), or nothing: 514 is
// the remote shell over TCP and syslog over UDP, and services that exist only over UDP (DHCP,
// TFTP, NTP, NetBIOS name and datagram, SNMP, RIP) have no name over TCP.
// Safe to call from any thread.
std::optional<std::string_view> serviceName(std::uint16_t port, TransportProtocol protocol);

// The name over TCP, the transport of a remote scan.
std::optional<std::string_view> serviceName(std::uint16_t port);

} // namespace wharvel
