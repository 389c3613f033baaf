// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/PortProcess.h"
#include "models/SocketState.h"

namespace wharvel {

// One open socket of the machine and, when the caller may see it, its owning process.
struct PortInfo
{
    std::uint16_t port = 0; // host byte order, never 0 in scanner output
    TransportProtocol transportProtocol = TransportProtocol::tcp;
    SocketState state = SocketState::other;
    std::string localAddress;                 // "0.0.0.0", "::", "127.0.0.1", "fe80::1", ...
    std::optional<std::string> remoteAddress; // absent when the peer port is 0
    // Absent when no process holding the socket could be read: the kernel tells every user who
    // owns a socket, but only root may read another user's descriptor tables.
    std::optional<PortProcess> process;
    std::optional<std::uint16_t> remotePort{}; // present exactly when remoteAddress is
    // The socket's owner. Absent for TIME_WAIT sockets and pending connection requests, which
    // the kernel keeps for no user.
    std::optional<std::uint32_t> uid{};
    std::optional<std::string> user{}; // the name of uid, when it has one
    std::uint64_t inode = 0;           // the kernel's socket inode; 0 when nothing holds the socket
    // A TCP socket's traffic as the kernel counts it, present when the kernel reported it: never
    // for UDP, listeners, TIME_WAIT or pending requests. The counters are sequence-number
    // distances, so the handshake's SYN and the closing FIN count one byte each.
    std::optional<std::uint64_t> bytesSent{}; // acknowledged by the peer
    std::optional<std::uint64_t> bytesReceived{};
    // The smoothed round-trip time; absent until the kernel has measured one.
    std::optional<std::uint32_t> rttMicroseconds{};
    // For a socket a container engine's forwarder holds on the host (docker-proxy, dockerd,
    // rootlessport, slirp4netns): the container it publishes the port for.
    SharedValue<PortForward> forward{};
    // The network namespace of the socket; absent for the caller's own.
    SharedValue<NetworkNamespaceTag> netns{};

    // "<owner>-<TCP|UDP>-<port>-<local>-<remote or empty>", then "-<peer port>" when connected:
    // "123-TCP-8080-0.0.0.0-", "123-TCP-5432-127.0.0.1-127.0.0.1-51234". The owner is the pid,
    // or "s<inode>" for a socket whose process is unknown (inode-less sockets are always
    // connected, so the rest keeps them apart). A socket of another network namespace ends in
    // "@<namespace name>". Computed on each call; equal ids do not imply equal records.
    std::string id() const;
    // Appends the id to out: a list writer reuses one buffer instead of a string per record.
    void appendId(std::string& out) const;

    bool operator==(const PortInfo&) const = default;
};

} // namespace wharvel

template <> struct std::hash<wharvel::PortInfo>
{
    std::size_t operator()(const wharvel::PortInfo& p) const noexcept;
};
