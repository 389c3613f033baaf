#include "services/PortScanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "services/linux/ParallelFor.h"
#include "services/linux/ProcFs.h"
#include "services/linux/SocketTable.h"

namespace wharvel {

namespace {

using detail::SocketEntry;
using detail::SocketTable;

unsigned workerCount(unsigned requested)
{
    if (requested > 0)
        return requested;
    return std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
}

SocketTable buildSocketTable(const PortScannerOptions& options)
{
    SocketTable table;
    table.reserve(1024);
    switch (options.socketTable) {
    case SocketTableSource::automatic:
        for (const auto part : detail::readNetlinkSocketTable(table))
            detail::readProcNetSocketTable(options.procRoot, part, table);
        break;
    case SocketTableSource::netlink:
        detail::readNetlinkSocketTable(table);
        break;
    case SocketTableSource::procNet:
        for (const auto part : detail::allSocketTableParts)
            detail::readProcNetSocketTable(options.procRoot, part, table);
        break;
    }
    return table;
}

std::string formatAddress(std::uint8_t family, const std::array<unsigned char, 16>& address)
{
    char text[INET6_ADDRSTRLEN];
    if (family == AF_INET6)
        return inet_ntop(AF_INET6, address.data(), text, sizeof text) ? text : "::";
    return inet_ntop(AF_INET, address.data(), text, sizeof text) ? text : "0.0.0.0";
}

// What PortInfo::id() is made of besides the pid, in binary: equal keys within one process
// mean equal ids. Addresses of different families never print alike, and a remote address
// counts only when the peer port is set, as in the record.
struct DedupeKey
{
    std::array<unsigned char, 38> bytes{};

    explicit DedupeKey(const SocketEntry& entry)
    {
        const std::size_t length = entry.family == AF_INET6 ? 16 : 4;
        bytes[0] = static_cast<unsigned char>(entry.protocol);
        bytes[1] = entry.family;
        bytes[2] = static_cast<unsigned char>(entry.localPort >> 8);
        bytes[3] = static_cast<unsigned char>(entry.localPort & 0xFF);
        std::memcpy(&bytes[4], entry.localAddress.data(), length);
        if (entry.remotePort != 0) {
            bytes[20] = 1;
            std::memcpy(&bytes[21], entry.remoteAddress.data(), length);
        }
    }

    bool operator==(const DedupeKey&) const = default;
};

struct DedupeKeyHash
{
    std::size_t operator()(const DedupeKey& key) const noexcept
    {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size()));
    }
};

// The records of one process, in descriptor order, duplicates removed. A process whose
// sockets include no internet socket is never looked at further.
std::vector<PortInfo> recordsOfProcess(int procRoot, pid_t pid,
                                       const std::vector<std::uint64_t>& inodes,
                                       const SocketTable& table)
{
    std::vector<PortInfo> records;
    std::optional<PortProcess> process;
    std::unordered_set<DedupeKey, DedupeKeyHash> seen;
    for (const std::uint64_t inode : inodes) {
        const auto found = table.find(inode);
        if (found == table.end())
            continue;
        const SocketEntry& entry = found->second;
        if (entry.localPort == 0)
            continue;
        if (!process) {
            process = detail::readProcess(procRoot, pid);
            if (!process)
                return {};
        }
        // The id holds the pid, so ids of different processes never collide and removing
        // duplicates per process is the same as removing them over the whole scan.
        if (!seen.emplace(entry).second)
            continue;
        PortInfo info;
        info.port = entry.localPort;
        info.transportProtocol = entry.protocol;
        info.state = entry.protocol == TransportProtocol::udp
                         ? SocketState::other
                         : detail::socketStateFromTcpState(entry.tcpState);
        info.localAddress = formatAddress(entry.family, entry.localAddress);
        if (entry.remotePort != 0)
            info.remoteAddress = formatAddress(entry.family, entry.remoteAddress);
        info.process = *process;
        records.push_back(std::move(info));
    }
    return records;
}

} // namespace

PortScanner::PortScanner() = default;

PortScanner::PortScanner(PortScannerOptions options) : m_options(std::move(options)) {}

PortScanOutcome PortScanner::scanLocalPorts()
{
    const detail::ScanFd root = detail::openProcRoot(m_options.procRoot);
    if (!root)
        return unexpected(PortScanError::failedToListPIDs);
    const auto pids = detail::listPids(root.get());
    if (!pids)
        return unexpected(PortScanError::failedToListPIDs);
    const unsigned threads = workerCount(m_options.threads);

    // First pass: the socket table is read on one worker while the others walk descriptor
    // tables, which is most of the work. Iteration 0 is the table, i + 1 is process i.
    SocketTable table;
    std::vector<std::vector<std::uint64_t>> inodes(pids->size());
    detail::parallelFor(pids->size() + 1, threads, [&](std::size_t i) {
        if (i == 0)
            table = buildSocketTable(m_options);
        else
            inodes[i - 1] = detail::socketInodes(root.get(), (*pids)[i - 1]);
    });

    // Second pass: resolve inodes and read names. Each iteration writes only its own slot.
    std::vector<std::vector<PortInfo>> slots(pids->size());
    detail::parallelFor(pids->size(), threads, [&](std::size_t i) {
        if (!inodes[i].empty())
            slots[i] = recordsOfProcess(root.get(), (*pids)[i], inodes[i], table);
    });

    std::size_t total = 0;
    for (const auto& slot : slots)
        total += slot.size();
    std::vector<PortInfo> records;
    records.reserve(total);
    for (auto& slot : slots)
        std::move(slot.begin(), slot.end(), std::back_inserter(records));
    return records;
}

} // namespace wharvel
