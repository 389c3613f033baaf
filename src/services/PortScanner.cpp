#include "services/PortScanner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>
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

SocketTable buildSocketTable(const PortScannerOptions& options,
                             procfs::DescriptorShortage& shortage)
{
    SocketTable table;
    // A part refused by netlink and unreadable in /proc/net for want of a descriptor would
    // drop every socket of that kind from the list.
    const auto readProcNet = [&](detail::SocketTablePart part) {
        if (!detail::readProcNetSocketTable(options.procRoot, part, table))
            shortage.note(errno);
    };
    switch (options.socketTable) {
    case SocketTableSource::automatic:
        for (const auto part : detail::readNetlinkSocketTable(table))
            readProcNet(part);
        break;
    case SocketTableSource::netlink:
        detail::readNetlinkSocketTable(table);
        break;
    case SocketTableSource::procNet:
        for (const auto part : detail::allSocketTableParts)
            readProcNet(part);
        break;
    }
    table.finish();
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

// The internet sockets of one process in descriptor order, duplicates removed, and the
// process itself. A process holding no internet socket is never looked at further.
struct ProcessSockets
{
    PortProcess process;
    std::vector<const SocketEntry*> sockets;
};

ProcessSockets socketsOfProcess(int procRoot, pid_t pid, const std::vector<std::uint64_t>& inodes,
                                const SocketTable& table, procfs::DescriptorShortage& shortage)
{
    ProcessSockets result;
    for (const std::uint64_t inode : inodes) {
        const SocketEntry* entry = table.find(inode);
        if (entry && entry->localPort != 0)
            result.sockets.push_back(entry);
    }
    // The id holds the pid, so ids of different processes never collide and removing
    // duplicates per process is the same as removing them over the whole scan. A flat set of
    // positions in the kept list: one allocation per process, not one per socket.
    if (result.sockets.size() > 1) {
        std::size_t capacity = 4;
        while (capacity < result.sockets.size() * 2)
            capacity *= 2;
        std::vector<std::uint32_t> set(capacity, 0);
        std::size_t kept = 0;
        for (const SocketEntry* entry : result.sockets) {
            const DedupeKey key(*entry);
            for (std::size_t slot = DedupeKeyHash{}(key) & (capacity - 1);;
                 slot = (slot + 1) & (capacity - 1)) {
                if (set[slot] == 0) {
                    result.sockets[kept++] = entry;
                    set[slot] = static_cast<std::uint32_t>(kept);
                    break;
                }
                if (DedupeKey(*result.sockets[set[slot] - 1]) == key)
                    break;
            }
        }
        result.sockets.resize(kept);
    }
    if (result.sockets.empty())
        return result;
    std::optional<PortProcess> process = procfs::readProcess(procRoot, pid, &shortage);
    if (!process) {
        result.sockets.clear();
        return result;
    }
    result.process = std::move(*process);
    return result;
}

PortInfo makeRecord(const SocketEntry& entry, const PortProcess& process)
{
    PortInfo info;
    info.port = entry.localPort;
    info.transportProtocol = entry.protocol;
    info.state = entry.protocol == TransportProtocol::udp
                     ? SocketState::other
                     : detail::socketStateFromTcpState(entry.tcpState);
    info.localAddress = formatAddress(entry.family, entry.localAddress);
    if (entry.remotePort != 0)
        info.remoteAddress = formatAddress(entry.family, entry.remoteAddress);
    info.process = process;
    return info;
}

} // namespace

PortScanner::PortScanner() = default;

PortScanner::PortScanner(PortScannerOptions options) : m_options(std::move(options)) {}

PortScanOutcome PortScanner::scanLocalPorts()
{
    // Out of descriptors, the walk would find processes without sockets and sockets without
    // processes: an empty or partial list that looks like an answer.
    const auto failure = [] {
        return procfs::isDescriptorShortage(errno) ? PortScanError::outOfDescriptors
                                                   : PortScanError::failedToListPIDs;
    };
    const detail::UniqueFd root = procfs::openRoot(m_options.procRoot);
    if (!root)
        return unexpected(failure());
    const auto pids = procfs::listPids(root.get());
    if (!pids)
        return unexpected(failure());
    procfs::DescriptorShortage shortage;
    const unsigned threads = workerCount(m_options.threads);

    // First pass: the socket table is read on one worker while the others walk descriptor
    // tables, which is most of the work. Iteration 0 is the table, i + 1 is process i. Once the
    // table is ready, a process is finished right after its walk, so that its name is read
    // while its descriptors are still fresh; the few walked before are finished afterwards.
    SocketTable table;
    std::atomic<bool> tableReady{false};
    std::vector<std::vector<std::uint64_t>> inodes(pids->size());
    std::vector<ProcessSockets> slots(pids->size());
    std::vector<char> finished(pids->size(), 0);
    detail::parallelFor(pids->size() + 1, threads, [&](std::size_t i) {
        if (i == 0) {
            table = buildSocketTable(m_options, shortage);
            tableReady.store(true, std::memory_order_release);
            return;
        }
        const std::size_t p = i - 1;
        inodes[p] = procfs::socketInodes(root.get(), (*pids)[p], &shortage);
        if (inodes[p].empty() || tableReady.load(std::memory_order_acquire)) {
            if (!inodes[p].empty())
                slots[p] = socketsOfProcess(root.get(), (*pids)[p], inodes[p], table, shortage);
            inodes[p] = {};
            finished[p] = 1;
        }
    });

    // Second pass: the processes walked before the table was ready.
    std::vector<std::size_t> pending;
    for (std::size_t p = 0; p < pids->size(); ++p) {
        if (!finished[p])
            pending.push_back(p);
    }
    detail::parallelFor(pending.size(), threads, [&](std::size_t k) {
        const std::size_t p = pending[k];
        slots[p] = socketsOfProcess(root.get(), (*pids)[p], inodes[p], table, shortage);
        inodes[p] = {};
    });
    if (shortage.raised())
        return unexpected(PortScanError::outOfDescriptors);

    // Third pass: the records go straight to their place in the result, so no second copy of
    // the list ever exists.
    std::vector<std::size_t> offsets(slots.size() + 1, 0);
    for (std::size_t i = 0; i < slots.size(); ++i)
        offsets[i + 1] = offsets[i] + slots[i].sockets.size();
    std::vector<PortInfo> records(offsets.back());
    detail::parallelFor(slots.size(), threads, [&](std::size_t i) {
        const ProcessSockets& slot = slots[i];
        for (std::size_t k = 0; k < slot.sockets.size(); ++k)
            records[offsets[i] + k] = makeRecord(*slot.sockets[k], slot.process);
    });
    return records;
}

} // namespace wharvel
