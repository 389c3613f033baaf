// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "models/SocketState.h"

namespace wharvel::detail {

// One internet socket of the kernel's tables.
struct SocketEntry
{
    // The socket's inode; 0 for a socket no descriptor can hold: TIME_WAIT, a pending
    // connection request, or an orphan its last holder closed while data was still in flight.
    std::uint64_t inode = 0;
    std::array<unsigned char, 16> localAddress{}; // network order; IPv4 in the first 4 bytes
    std::array<unsigned char, 16> remoteAddress{};
    std::uint32_t uid = 0;       // the owner; meaningless without hasOwner
    std::uint16_t localPort = 0; // host order
    std::uint16_t remotePort = 0;
    std::uint8_t family = 0;   // AF_INET or AF_INET6
    std::uint8_t tcpState = 0; // the kernel's TCP state number; meaningless for UDP
    TransportProtocol protocol = TransportProtocol::tcp;
    // False for TIME_WAIT and request sockets: the kernel keeps them for no user and reports
    // uid 0 for them, which would read as root.
    bool hasOwner = true;
    // The kernel's tcp_info figures, for a TCP socket past LISTEN whose table was read through
    // netlink with them asked for; meaningless without hasTraffic.
    bool hasTraffic = false;
    std::uint32_t rttMicroseconds = 0; // 0 before the first sample
    std::uint64_t bytesAcked = 0;
    std::uint64_t bytesReceived = 0;
    // The network namespace the socket lives in: 0 for the scanning thread's own, else the
    // position plus one of the scan's other namespace (see NetworkNamespaces.h).
    std::uint32_t netns = 0;

    bool operator==(const SocketEntry&) const = default;
};

// The sockets of one scan in the order the kernel listed them, and an inode index over them.
// Built once per scan and then only read (from several threads at once). Entries live in one
// array and an open-addressing index points into it: no allocation per socket, and a lookup
// costs one or two probes whatever the number of sockets.
class SocketTable
{
public:
    void add(const SocketEntry& entry);
    // Forgets the entries added after the table held `count`: what a failed dump left behind.
    void truncate(std::size_t count);
    // Builds the index; call once after the last add() and before find(). When an inode was
    // listed twice, only its last entry stays.
    void finish();
    // The entry of a socket a descriptor holds; never one of inode 0.
    const SocketEntry* find(std::uint64_t inode) const;
    std::span<const SocketEntry> entries() const { return m_entries; }
    // The position in entries() of an entry find() returned.
    std::size_t positionOf(const SocketEntry* entry) const
    {
        return static_cast<std::size_t>(entry - m_entries.data());
    }
    std::size_t size() const { return m_entries.size(); }

private:
    // Indexes every entry with an inode; false when an inode came twice (nothing is dropped).
    bool buildIndex();

    std::vector<SocketEntry> m_entries;
    std::vector<std::uint32_t> m_index; // entry position + 1; 0 is an empty slot
};

// The four tables the kernel keeps per network namespace.
enum class SocketTablePart : std::uint8_t
{
    tcp4,
    tcp6,
    udp4,
    udp6
};
inline constexpr std::array<SocketTablePart, 4> allSocketTableParts = {
    SocketTablePart::tcp4, SocketTablePart::tcp6, SocketTablePart::udp4, SocketTablePart::udp6};

// Reads the table through NETLINK_SOCK_DIAG dumps (inet_diag_req_v2) into table and returns
// the parts the kernel refused (no sock_diag, no udp_diag module, a filter in the way). With
// `traffic`, TCP sockets carry their tcp_info figures.
std::vector<SocketTablePart> readNetlinkSocketTable(SocketTable& table, bool traffic = true);

// Reads one part from <procRoot>/net/{tcp,tcp6,udp,udp6}; false when the file cannot be read.
bool readProcNetSocketTable(const std::string& procRoot, SocketTablePart part, SocketTable& table);

// Whether the kernel reports an owner for a socket in this state: not for TIME_WAIT sockets,
// nor for pending connection requests (listed as SYN_RECV without an inode).
bool kernelReportsOwner(TransportProtocol protocol, std::uint8_t tcpState, std::uint64_t inode);

// Linux TCP states: LISTEN, ESTABLISHED, CLOSE_WAIT, TIME_WAIT and SYN_SENT have cases of their
// own; every other state is `other`.
SocketState socketStateFromTcpState(std::uint8_t tcpState);

} // namespace wharvel::detail
