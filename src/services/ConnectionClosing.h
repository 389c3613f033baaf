// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wharvel {

// The two ends of a connection as this machine sees them. Addresses are written as the list
// writes them or as a user types them: "127.0.0.1", "::1", "::ffff:127.0.0.1"; an IPv4
// address also names the IPv4-mapped form of an IPv6 socket.
struct ConnectionEnds
{
    std::string localAddress;
    std::uint16_t localPort = 0;
    std::string remoteAddress;
    std::uint16_t remotePort = 0; // 0: no peer, as a listener has
    // When not 0, only the socket with this inode matches: the socket a record showed, not a
    // later one that took over its addresses.
    std::uint64_t inode = 0;

    bool operator==(const ConnectionEnds&) const = default;
};

enum class ConnectionCloseResult
{
    closed,           // destroyed; for checkClose, it exists and this process may destroy it
    notFound,         // no TCP socket has these ends (or it went away in the meantime)
    listening,        // the ends are a listening socket's: it has no connection to close
    udp,              // the ends are a UDP socket's: UDP has no connection to close
    permissionDenied, // closing a connection needs CAP_NET_ADMIN, which this process lacks
    unsupported,      // the kernel cannot destroy sockets (built without INET_DIAG_DESTROY)
    failed,           // the kernel's socket table could not be read
};

std::string_view rawValue(ConnectionCloseResult result);

// Closes single TCP connections, leaving the processes that hold them running. Calls are
// synchronous, quick (one read of the kernel's socket table) and thread-safe.
class ConnectionClosing
{
public:
    virtual ~ConnectionClosing() = default;

    // Whether this process holds CAP_NET_ADMIN, without which no connection can be closed.
    virtual bool mayCloseConnections() const = 0;

    // Looks the socket up without touching it: `closed` when it is a TCP connection that a
    // closeConnection() would destroy now, otherwise what that call would answer.
    virtual ConnectionCloseResult checkClose(const ConnectionEnds& ends) const = 0;

    // Destroys the TCP socket with exactly these ends: its holder's next call on it fails
    // with ECONNABORTED and the peer receives a reset. Only that socket changes; the process
    // holding it keeps running. Listening and UDP sockets are refused.
    virtual ConnectionCloseResult closeConnection(const ConnectionEnds& ends) = 0;
};

} // namespace wharvel
