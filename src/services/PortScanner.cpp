// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/PortScanner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "services/ContainerAttribution.h"
#include "services/ProcessIdentityCache.h"
#include "services/UserNames.h"
#include "services/linux/NetworkNamespaces.h"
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

SocketTable buildSocketTable(const PortScannerOptions& options, int procRoot,
                             std::span<const pid_t> pids, detail::NetworkNamespaceTags& netns,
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
        for (const auto part : detail::readNetlinkSocketTable(table, options.traffic))
            readProcNet(part);
        break;
    case SocketTableSource::netlink:
        detail::readNetlinkSocketTable(table, options.traffic);
        break;
    case SocketTableSource::procNet:
        for (const auto part : detail::allSocketTableParts)
            readProcNet(part);
        break;
    }
    if (options.allNamespaces)
        netns = detail::readOtherNamespaceSockets(
            detail::otherNetworkNamespaces(procRoot, pids, "/run/netns"), options, table);
    table.finish();
    return table;
}

std::string formatAddress(std::uint8_t family, const std::array<unsigned char, 16>& address)
{
    char text[INET6_ADDRSTRLEN];
    if (family == AF_INET6)
        return inet_ntop(AF_INET6, address.data(), text, sizeof text) ? text : "::";
    // Dotted quads by hand: glibc's inet_ntop formats them through sprintf, which was a tenth
    // of a large list's own time.
    std::string quad;
    quad.reserve(15);
    for (std::size_t i = 0; i < 4; ++i) {
        const unsigned octet = address[i];
        if (i > 0)
            quad += '.';
        if (octet >= 100)
            quad += static_cast<char>('0' + octet / 100);
        if (octet >= 10)
            quad += static_cast<char>('0' + octet / 10 % 10);
        quad += static_cast<char>('0' + octet % 10);
    }
    return quad;
}

// What PortInfo::id() is made of besides the pid, in binary: equal keys within one process
// mean equal ids. Addresses of different families never print alike, and the remote end
// counts only when the peer port is set, as in the record.
struct DedupeKey
{
    std::array<unsigned char, 40> bytes{};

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
            bytes[37] = static_cast<unsigned char>(entry.remotePort >> 8);
            bytes[38] = static_cast<unsigned char>(entry.remotePort & 0xFF);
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

// One byte per table entry, set once a process whose descriptors were read holds the socket.
// Workers mark concurrently (a socket may be shared), so every access during the scan is
// atomic; a relaxed store is a plain byte write on common hardware.
class ClaimMarks
{
public:
    void reset(std::size_t count) { m_marks.assign(count, 0); }
    void mark(std::size_t position)
    {
        std::atomic_ref<std::uint8_t> flag(m_marks[position]);
        if (flag.load(std::memory_order_relaxed) == 0)
            flag.store(1, std::memory_order_relaxed);
    }
    // Only once every worker has been joined.
    bool marked(std::size_t position) const { return m_marks[position] != 0; }

private:
    std::vector<std::uint8_t> m_marks;
};

// A process whose descriptors were read claims its sockets even when it vanishes before its
// name is read: its sockets are then on their way out with it, and listing them as sockets
// of an unknown process would only mislead.
ProcessSockets socketsOfProcess(int procRoot, pid_t pid, const std::vector<std::uint64_t>& inodes,
                                const SocketTable& table, ClaimMarks& claims,
                                procfs::DescriptorShortage& shortage,
                                const ProcessIdentityCache::Scan& identities)
{
    ProcessSockets result;
    for (const std::uint64_t inode : inodes) {
        const SocketEntry* entry = table.find(inode);
        if (!entry)
            continue;
        claims.mark(table.positionOf(entry));
        if (entry->localPort != 0)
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
    procfs::StatFields stat;
    std::optional<PortProcess> process =
        procfs::readProcess(procRoot, pid, &shortage, identities.active() ? &stat : nullptr);
    if (!process) {
        result.sockets.clear();
        return result;
    }
    result.process = std::move(*process);
    const SocketEntry& first = *result.sockets.front();
    if (auto entry = identities.lookUp(procRoot, result.process, stat,
                                       first.hasOwner ? std::optional(first.uid) : std::nullopt))
        result.process.identity = std::move(entry->identity);
    return result;
}

// The names of the owners in one scan's table, each uid looked up once.
class OwnerNames
{
public:
    void lookUp(const SocketTable& table)
    {
        for (const SocketEntry& entry : table.entries()) {
            if (entry.hasOwner && (m_names.empty() || m_names.back().first != entry.uid))
                m_names.emplace_back(entry.uid, std::nullopt);
        }
        std::sort(m_names.begin(), m_names.end());
        m_names.erase(std::unique(m_names.begin(), m_names.end()), m_names.end());
        for (auto& [uid, name] : m_names)
            name = userName(uid);
    }

    const std::optional<std::string>& nameOf(std::uint32_t uid) const
    {
        static const std::optional<std::string> none;
        const auto it = std::lower_bound(
            m_names.begin(), m_names.end(), uid,
            [](const auto& item, std::uint32_t value) { return item.first < value; });
        return it != m_names.end() && it->first == uid ? it->second : none;
    }

private:
    std::vector<std::pair<std::uint32_t, std::optional<std::string>>> m_names;
};

// Fills a default record where it lies in the result: building it elsewhere and moving it
// there would write every record twice.
void fillRecord(PortInfo& info, const SocketEntry& entry, const PortProcess* process,
                const OwnerNames& owners, const detail::NetworkNamespaceTags& netns)
{
    info.port = entry.localPort;
    info.transportProtocol = entry.protocol;
    info.state = entry.protocol == TransportProtocol::udp
                     ? SocketState::other
                     : detail::socketStateFromTcpState(entry.tcpState);
    info.localAddress = formatAddress(entry.family, entry.localAddress);
    if (entry.remotePort != 0) {
        info.remoteAddress = formatAddress(entry.family, entry.remoteAddress);
        info.remotePort = entry.remotePort;
    }
    if (process)
        info.process = *process;
    if (entry.hasOwner) {
        info.uid = entry.uid;
        info.user = owners.nameOf(entry.uid);
    }
    info.inode = entry.inode;
    if (entry.hasTraffic) {
        info.bytesSent = entry.bytesAcked;
        info.bytesReceived = entry.bytesReceived;
        if (entry.rttMicroseconds != 0)
            info.rttMicroseconds = entry.rttMicroseconds;
    }
    if (entry.netns != 0)
        info.netns = netns[entry.netns - 1];
}

} // namespace

PortScanner::PortScanner() : PortScanner(PortScannerOptions{}) {}

PortScanner::PortScanner(PortScannerOptions options)
    : m_options(std::move(options)),
      m_identities(m_options.identity ? std::make_shared<ProcessIdentityCache>() : nullptr)
{}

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
    const ProcessIdentityCache::Scan identities(m_identities.get());

    // First pass: the socket table is read on one worker while the others walk descriptor
    // tables, which is most of the work. Iteration 0 is the table, i + 1 is process i. Once the
    // table is ready, a process is finished right after its walk, so that its name is read
    // while its descriptors are still fresh; the few walked before are finished afterwards.
    // The owners' names are looked up on the table's worker too, while the walk goes on.
    SocketTable table;
    ClaimMarks claims;
    OwnerNames owners;
    detail::NetworkNamespaceTags netns;
    std::atomic<bool> tableReady{false};
    std::vector<std::vector<std::uint64_t>> inodes(pids->size());
    std::vector<ProcessSockets> slots(pids->size());
    std::vector<char> finished(pids->size(), 0);
    detail::parallelFor(pids->size() + 1, threads, [&](std::size_t i) {
        if (i == 0) {
            table = buildSocketTable(m_options, root.get(), *pids, netns, shortage);
            claims.reset(table.size());
            tableReady.store(true, std::memory_order_release);
            owners.lookUp(table);
            return;
        }
        const std::size_t p = i - 1;
        inodes[p] = procfs::socketInodes(root.get(), (*pids)[p], &shortage);
        if (inodes[p].empty() || tableReady.load(std::memory_order_acquire)) {
            if (!inodes[p].empty())
                slots[p] = socketsOfProcess(root.get(), (*pids)[p], inodes[p], table, claims,
                                            shortage, identities);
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
        slots[p] = socketsOfProcess(root.get(), (*pids)[p], inodes[p], table, claims, shortage,
                                    identities);
        inodes[p] = {};
    });
    if (shortage.raised())
        return unexpected(PortScanError::outOfDescriptors);

    // The sockets no readable process holds: other users' (without root), TIME_WAIT and
    // request sockets, orphans, and sockets held by the kernel itself. Each is one record.
    std::vector<const SocketEntry*> unclaimed;
    const std::span<const SocketEntry> entries = table.entries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!claims.marked(k) && entries[k].localPort != 0)
            unclaimed.push_back(&entries[k]);
    }

    // Third pass: the records go straight to their place in the result, so no second copy of
    // the list ever exists. Processes first, then the unclaimed sockets in chunks.
    constexpr std::size_t chunk = 512;
    std::vector<std::size_t> offsets(slots.size() + 1, 0);
    for (std::size_t i = 0; i < slots.size(); ++i)
        offsets[i + 1] = offsets[i] + slots[i].sockets.size();
    const std::size_t attributed = offsets.back();
    std::vector<PortInfo> records(attributed + unclaimed.size());
    const std::size_t chunks = (unclaimed.size() + chunk - 1) / chunk;
    detail::parallelFor(slots.size() + chunks, threads, [&](std::size_t i) {
        if (i < slots.size()) {
            const ProcessSockets& slot = slots[i];
            for (std::size_t k = 0; k < slot.sockets.size(); ++k)
                fillRecord(records[offsets[i] + k], *slot.sockets[k], &slot.process, owners, netns);
            return;
        }
        const std::size_t first = (i - slots.size()) * chunk;
        const std::size_t last = std::min(unclaimed.size(), first + chunk);
        for (std::size_t k = first; k < last; ++k)
            fillRecord(records[attributed + k], *unclaimed[k], nullptr, owners, netns);
    });
    if (m_identities)
        attributeContainers(std::span(records).first(attributed), *m_identities,
                            m_options.containers.get());
    detail::attachNamespaceContainers(records, netns);
    return records;
}

} // namespace wharvel
