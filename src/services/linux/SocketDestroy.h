// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <linux/inet_diag.h>

namespace wharvel::detail {

// An address as sock_diag reports it, IPv4 written in its IPv4-mapped IPv6 form so that
// both kinds of socket compare alike.
using Address16 = std::array<unsigned char, 16>;

// "127.0.0.1", "::1", "::ffff:10.0.0.1"; nothing for anything else.
std::optional<Address16> parseAddress16(const std::string& text);

// A socket found by its ends, with what the kernel needs to find it again.
struct FoundSocket
{
    enum class Kind
    {
        connection, // TCP in a state other than LISTEN
        listener,
        udp,
    };
    Kind kind = Kind::connection;
    std::uint8_t family = 0;
    std::uint64_t inode = 0;
    inet_diag_sockid id{}; // as the kernel listed it, cookie and interface included
};

struct SocketQuery
{
    Address16 localAddress{};
    std::uint16_t localPort = 0;
    Address16 remoteAddress{};
    std::uint16_t remotePort = 0; // 0: no peer
    std::uint64_t inode = 0;      // 0: any
};

// Reads the kernel's TCP and UDP tables for the socket with these ends: a TCP socket with
// exactly these ends first; else a TCP listener on the local end when no peer is given; else
// a UDP socket bound there (to this peer or to none). Nothing when none matches; errno set
// and nothing either when a table cannot be read (`readFailed` then true).
std::optional<FoundSocket> findSocket(const SocketQuery& query, bool& readFailed);

// SOCK_DESTROY for one TCP socket the kernel listed: 0 on success, else the kernel's errno
// (EPERM without CAP_NET_ADMIN, EOPNOTSUPP without INET_DIAG_DESTROY, ENOENT or ESTALE when
// the socket is gone or its cookie now names another).
int destroySocket(const FoundSocket& socket);

// Whether CAP_NET_ADMIN is in this process's effective set.
bool hasNetAdminCapability();

} // namespace wharvel::detail
