#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "models/SocketState.h"

namespace wharvel::detail {

// One internet socket of the kernel's tables, keyed by its inode.
struct SocketEntry
{
    std::array<unsigned char, 16> localAddress{}; // network order; IPv4 in the first 4 bytes
    std::array<unsigned char, 16> remoteAddress{};
    std::uint16_t localPort = 0; // host order
    std::uint16_t remotePort = 0;
    std::uint8_t family = 0;   // AF_INET or AF_INET6
    std::uint8_t tcpState = 0; // the kernel's TCP state number; meaningless for UDP
    TransportProtocol protocol = TransportProtocol::tcp;

    bool operator==(const SocketEntry&) const = default;
};

// Inode -> socket, built once per scan and then only read (from several threads at once).
// Entries live in one array and an open-addressing index points into it: no allocation per
// socket, and a lookup costs one or two probes whatever the number of sockets.
class SocketTable
{
public:
    // A later entry for the same inode replaces the earlier one.
    void add(std::uint64_t inode, const SocketEntry& entry);
    // Builds the index; call once after the last add() and before find().
    void finish();
    const SocketEntry* find(std::uint64_t inode) const;
    std::size_t size() const { return m_entries.size(); }

private:
    std::vector<std::pair<std::uint64_t, SocketEntry>> m_entries;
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
// the parts the kernel refused (no sock_diag, no udp_diag module, a filter in the way).
std::vector<SocketTablePart> readNetlinkSocketTable(SocketTable& table);

// Reads one part from <procRoot>/net/{tcp,tcp6,udp,udp6}; false when the file cannot be read.
bool readProcNetSocketTable(const std::string& procRoot, SocketTablePart part, SocketTable& table);

// Linux TCP states: LISTEN, ESTABLISHED, CLOSE_WAIT, TIME_WAIT and SYN_SENT have cases of their
// own; every other state is `other`.
SocketState socketStateFromTcpState(std::uint8_t tcpState);

} // namespace wharvel::detail
