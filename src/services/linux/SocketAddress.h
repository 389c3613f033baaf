// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <sys/socket.h>

// Small helpers over IPv4 and IPv6 socket addresses; other families have no address and
// port here.
namespace wharvel::detail {

// Same family and same IP address; ports are not compared.
bool sameAddress(const sockaddr_storage& a, const sockaddr_storage& b);

std::uint16_t portOf(const sockaddr_storage& address);

void setPort(sockaddr_storage& address, std::uint16_t port);

// getsockname() of a socket; false when it fails.
bool localAddressOf(int fd, sockaddr_storage& out);

} // namespace wharvel::detail
