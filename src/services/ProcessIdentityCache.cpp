// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ProcessIdentityCache.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

#include "services/linux/Cgroups.h"
#include "services/linux/ProcFs.h"

namespace wharvel {

namespace {

using namespace containerprocesses;

// How far up the parents of a rootless Podman container's process conmon is looked for: its
// init's parent is conmon, and a server's workers sit a level or two below its init.
constexpr int conmonSearchDepth = 16;

std::string_view basename(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> commandLineOf(int root, pid_t pid)
{
    const std::optional<std::string> text = procfs::readProcessFile(root, pid, "cmdline");
    return text ? splitCommandLine(*text) : std::vector<std::string>{};
}

// A rootless Podman container without a cgroup of its own (cgroup v1 gives rootless
// containers none): Podman marks the environment of its containers, and the container's
// monitor, conmon, names the container on its command line. The environment is readable only
// by the process's owner and root, which are the ones who can see its sockets anyway.
std::optional<ContainerRef> rootlessPodmanContainer(int root, pid_t pid, pid_t parent)
{
    const std::optional<std::string> environment = procfs::readProcessFile(root, pid, "environ");
    if (!environment || !environmentNamesPodman(*environment))
        return std::nullopt;
    for (int depth = 0; depth < conmonSearchDepth && parent > 1; ++depth) {
        std::optional<std::string> comm = procfs::readProcessFile(root, parent, "comm");
        if (!comm)
            return std::nullopt;
        if (!comm->empty() && comm->back() == '\n')
            comm->pop_back();
        if (*comm == "conmon") {
            const std::optional<std::string> id = conmonContainerId(commandLineOf(root, parent));
            if (!id)
                return std::nullopt;
            return ContainerRef{ContainerEngine::podman, *id, cgroups::shortId(*id)};
        }
        const std::optional<procfs::StatFields> stat = procfs::readStat(root, parent);
        if (!stat)
            return std::nullopt;
        parent = stat->parentId;
    }
    return std::nullopt;
}

// Rootless containers run where their user's podman ran: in a login session, under the user's
// own manager, or nowhere systemd knows. A system service is none of these, and its
// environment is not worth a read (nor is a process of root's: see lookUp).
bool mayBeRootlessPodman(const ProcessIdentity& identity)
{
    return !identity.unit || identity.unitScope == UnitScope::user ||
           identity.unit->starts_with("session-");
}

ProcessIdentityCache::Entry readEntry(int root, pid_t pid, const PortProcess& process, pid_t parent,
                                      std::optional<std::uint32_t> ownerUid)
{
    const std::optional<std::string> cgroupText = procfs::readProcessFile(root, pid, "cgroup");
    ProcessIdentity identity = cgroupText ? cgroups::parse(*cgroupText) : ProcessIdentity{};
    const std::string_view exe = process.path ? basename(*process.path) : std::string_view();

    ProcessIdentityCache::Entry entry;
    Role role = roleOf(process.name, exe, {});
    const bool dockerProxy =
        role.role == ProcessRole::portForwarder && role.engine == ContainerEngine::docker;
    if (dockerProxy || roleNeedsCommandLine(process.name, exe)) {
        const std::vector<std::string> arguments = commandLineOf(root, pid);
        role = roleOf(process.name, exe, arguments);
        if (dockerProxy)
            entry.proxy = parseDockerProxyArguments(arguments);
    }
    identity.role = role.role;
    identity.engine = role.engine;
    if (!identity.container && role.role == ProcessRole::ordinary && ownerUid != 0u &&
        mayBeRootlessPodman(identity))
        identity.container = rootlessPodmanContainer(root, pid, parent);
    entry.identity = std::make_shared<const ProcessIdentity>(std::move(identity));
    return entry;
}

} // namespace

std::uint64_t ProcessIdentityCache::beginScan()
{
    const std::unique_lock lock(m_mutex);
    const std::uint64_t scan = ++m_scans;
    m_running.push_back(scan);
    return scan;
}

ProcessIdentityCache::Entry ProcessIdentityCache::lookUp(int procRoot, const PortProcess& process,
                                                         const procfs::StatFields& stat,
                                                         std::optional<std::uint32_t> ownerUid,
                                                         std::uint64_t scan)
{
    const pid_t pid = process.id;
    {
        const std::shared_lock lock(m_mutex);
        const auto it = m_slots.find(pid);
        // A process that called exec() since is another program with the same pid and start
        // time: dockerd's child holds the published port before it becomes docker-proxy.
        if (it != m_slots.end() && it->second->startTicks == stat.startTicks &&
            it->second->name == process.name && it->second->path == process.path) {
            Slot& slot = *it->second;
            std::uint64_t seen = slot.lastScan.load(std::memory_order_relaxed);
            while (seen < scan &&
                   !slot.lastScan.compare_exchange_weak(seen, scan, std::memory_order_relaxed)) {
            }
            return slot.entry;
        }
    }
    // Read without the lock: two workers meeting one new process read it twice, and the second
    // answer replaces an equal first one.
    Entry entry = readEntry(procRoot, pid, process, stat.parentId, ownerUid);
    m_reads.fetch_add(1, std::memory_order_relaxed);
    const std::unique_lock lock(m_mutex);
    std::unique_ptr<Slot>& slot = m_slots[pid];
    if (!slot)
        slot = std::make_unique<Slot>();
    slot->startTicks = stat.startTicks;
    slot->name = process.name;
    slot->path = process.path;
    slot->entry = entry;
    if (slot->lastScan.load(std::memory_order_relaxed) < scan)
        slot->lastScan.store(scan, std::memory_order_relaxed);
    return entry;
}

std::optional<ProcessIdentityCache::Entry> ProcessIdentityCache::find(pid_t pid) const
{
    const std::shared_lock lock(m_mutex);
    const auto it = m_slots.find(pid);
    if (it == m_slots.end())
        return std::nullopt;
    return it->second->entry;
}

void ProcessIdentityCache::endScan(std::uint64_t scan)
{
    const std::unique_lock lock(m_mutex);
    std::erase(m_running, scan);
    // An older scan still running keeps what it looked up: it may still ask for it.
    std::uint64_t oldest = scan;
    for (const std::uint64_t running : m_running)
        oldest = std::min(oldest, running);
    std::erase_if(m_slots, [oldest](const auto& item) {
        return item.second->lastScan.load(std::memory_order_relaxed) < oldest;
    });
}

std::size_t ProcessIdentityCache::size() const
{
    const std::shared_lock lock(m_mutex);
    return m_slots.size();
}

} // namespace wharvel
