// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/NetworkNamespaces.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/linux/UniqueFd.h"

namespace wharvel::detail {

namespace {

// Enough to find one still running when the first has just ended.
constexpr std::size_t holdersKept = 3;
// Dumps at a time. Each is one netlink exchange per table part, mostly kernel time; a few at
// once hide each other's latency without taking every core from the walk beside them.
constexpr std::size_t concurrentDumps = 4;

using NamespaceKey = std::pair<std::uint64_t, std::uint64_t>; // device, inode

std::optional<NamespaceKey> keyAt(int directory, const char* path)
{
    struct stat status
    {};
    if (::fstatat(directory, path, &status, 0) != 0)
        return std::nullopt;
    return NamespaceKey{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

// The `ip netns` names by the namespace each file is a mount of. A file that is no mount (a
// namespace deleted while still in use leaves none) has an inode of its own and matches
// nothing.
std::map<NamespaceKey, std::string> runNames(const std::string& runDirectory)
{
    std::map<NamespaceKey, std::string> names;
    DIR* directory = ::opendir(runDirectory.c_str());
    if (!directory)
        return names;
    const int fd = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (const auto key = keyAt(fd, entry->d_name))
            names.emplace(*key, std::string(name));
    }
    ::closedir(directory);
    return names;
}

// Opens the namespace through the first holder still in it: a pid reused meanwhile would name
// another namespace, so the file opened is checked to be the one found.
UniqueFd openNamespace(const std::string& procRoot, const OtherNetworkNamespace& space,
                       pid_t& holder)
{
    for (const pid_t pid : space.holders) {
        const std::string path = procRoot + "/" + std::to_string(pid) + "/ns/net";
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd)
            continue;
        struct stat status
        {};
        if (::fstat(fd.get(), &status) == 0 &&
            static_cast<std::uint64_t>(status.st_ino) == space.inode &&
            static_cast<std::uint64_t>(status.st_dev) == space.device) {
            holder = pid;
            return fd;
        }
    }
    return UniqueFd();
}

// Runs on a thread of its own, which it leaves in the namespace: the thread ends right after.
void dumpNamespace(const OtherNetworkNamespace& space, const PortScannerOptions& options,
                   SocketTable& out)
{
    pid_t holder = 0;
    const UniqueFd fd = openNamespace(options.procRoot, space, holder);
    if (!fd)
        return;
    const std::string holderRoot = options.procRoot + "/" + std::to_string(holder);
    if (options.socketTable == SocketTableSource::procNet) {
        // /proc/<pid>/net shows the tables of that process's namespace: nothing to enter.
        for (const auto part : allSocketTableParts)
            readProcNetSocketTable(holderRoot, part, out);
        return;
    }
    if (::setns(fd.get(), CLONE_NEWNET) != 0)
        return;
    const auto refused = readNetlinkSocketTable(out, options.traffic);
    if (options.socketTable == SocketTableSource::automatic) {
        for (const auto part : refused)
            readProcNetSocketTable(holderRoot, part, out);
    }
}

} // namespace

std::vector<OtherNetworkNamespace> otherNetworkNamespaces(int procRoot, std::span<const pid_t> pids,
                                                          const std::string& runDirectory)
{
    std::vector<OtherNetworkNamespace> found;
    // This thread's own, which is the one its sockets were read in.
    auto own = keyAt(procRoot, "thread-self/ns/net");
    if (!own)
        own = keyAt(procRoot, "self/ns/net");
    if (!own)
        return found; // without it, every namespace would look like another one
    std::map<NamespaceKey, std::size_t> positions;
    for (const pid_t pid : pids) {
        const std::string path = std::to_string(pid) + "/ns/net";
        const auto key = keyAt(procRoot, path.c_str());
        if (!key || *key == *own)
            continue;
        const auto [it, added] = positions.emplace(*key, found.size());
        if (added) {
            OtherNetworkNamespace space;
            space.device = key->first;
            space.inode = key->second;
            found.push_back(std::move(space));
        }
        auto& holders = found[it->second].holders;
        if (holders.size() < holdersKept)
            holders.push_back(pid);
    }
    if (!found.empty()) {
        const auto names = runNames(runDirectory);
        for (auto& space : found) {
            if (const auto it = names.find({space.device, space.inode}); it != names.end())
                space.name = it->second;
        }
    }
    return found;
}

NetworkNamespaceTags readOtherNamespaceSockets(const std::vector<OtherNetworkNamespace>& namespaces,
                                               const PortScannerOptions& options,
                                               SocketTable& table)
{
    NetworkNamespaceTags tags;
    tags.reserve(namespaces.size());
    for (const auto& space : namespaces) {
        NetworkNamespaceTag tag;
        tag.name = space.name ? *space.name : "net:[" + std::to_string(space.inode) + "]";
        tags.emplace_back(std::move(tag));
    }
    std::vector<SocketTable> dumps(namespaces.size());
    for (std::size_t first = 0; first < namespaces.size(); first += concurrentDumps) {
        const std::size_t last = std::min(namespaces.size(), first + concurrentDumps);
        std::vector<std::thread> threads;
        threads.reserve(last - first);
        for (std::size_t i = first; i < last; ++i) {
            // A system out of threads leaves that namespace out, like one that cannot be
            // entered; the threads already started are joined all the same.
            try {
                threads.emplace_back([&, i] { dumpNamespace(namespaces[i], options, dumps[i]); });
            } catch (const std::system_error&) {
            }
        }
        for (auto& thread : threads)
            thread.join();
    }
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        for (SocketEntry entry : dumps[i].entries()) {
            entry.netns = static_cast<std::uint32_t>(i + 1);
            table.add(entry);
        }
    }
    return tags;
}

void attachNamespaceContainers(std::span<PortInfo> records, NetworkNamespaceTags& tags)
{
    if (tags.empty())
        return;
    const auto positionOf = [&tags](const PortInfo& record) -> std::optional<std::size_t> {
        if (!record.netns)
            return std::nullopt;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (record.netns.pointer() == tags[i].pointer())
                return i;
        }
        return std::nullopt;
    };
    std::vector<std::optional<ContainerRef>> containers(tags.size());
    bool any = false;
    for (const PortInfo& record : records) {
        if (!record.netns || !record.process || !record.process->identity ||
            !record.process->identity->container)
            continue;
        const auto position = positionOf(record);
        if (position && !containers[*position]) {
            containers[*position] = record.process->identity->container;
            any = true;
        }
    }
    if (!any)
        return;
    NetworkNamespaceTags completed = tags;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (containers[i])
            completed[i] = NetworkNamespaceTag{tags[i]->name, std::move(containers[i])};
    }
    for (PortInfo& record : records) {
        if (const auto position = positionOf(record))
            record.netns = completed[*position];
    }
    tags = std::move(completed);
}

} // namespace wharvel::detail
