// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

#include "models/PortInfo.h"
#include "models/ProcessIdentity.h"
#include "models/SharedValue.h"
#include "services/PortScanner.h"
#include "services/linux/SocketTable.h"

namespace wharvel::detail {

// A network namespace some process holds, other than the caller's own.
struct OtherNetworkNamespace
{
    std::uint64_t inode = 0; // of /proc/<pid>/ns/net, as `ip netns identify` and ss show it
    std::uint64_t device = 0;
    // The first few processes found in it: one of them may be gone by the time it is entered.
    std::vector<pid_t> holders;
    std::optional<std::string> name; // its `ip netns` name, when <runDirectory> holds it
};

// The tags of one scan's other namespaces: a socket entry's netns, less one, is its position.
using NetworkNamespaceTags = std::vector<SharedValue<NetworkNamespaceTag>>;

// The distinct network namespaces the processes `pids` hold (<procRoot>/<pid>/ns/net, told
// apart by inode and device), other than the one this thread runs in, in the order their first
// holder comes in `pids`. A process whose namespace cannot be read (gone, or another user's
// without root) is passed over. Names come from the files in `runDirectory`, which
// `ip netns add` bind-mounts there.
std::vector<OtherNetworkNamespace> otherNetworkNamespaces(int procRoot, std::span<const pid_t> pids,
                                                          const std::string& runDirectory);

// Reads the socket tables of `namespaces` into `table`, each entry's netns set to its
// namespace's position plus one, and returns the namespaces' tags by the same positions.
// Netlink dumps run on a thread of their own per namespace, which enters it (setns) and ends
// with the dump: a thread in another namespace never does anything else. A few run at a time.
// A namespace that cannot be entered (its processes gone, no CAP_SYS_ADMIN) adds nothing.
// The /proc/net source reads <procRoot>/<holder>/net instead and enters nothing.
NetworkNamespaceTags readOtherNamespaceSockets(const std::vector<OtherNetworkNamespace>& namespaces,
                                               const PortScannerOptions& options,
                                               SocketTable& table);

// Gives each tag of `tags` the container of a process holding a socket in its namespace, as
// that process's identity says, and re-points the records at the completed tags. Identity is
// read per process, so this runs once the records are built; without identities it changes
// nothing.
void attachNamespaceContainers(std::span<PortInfo> records, NetworkNamespaceTags& tags);

} // namespace wharvel::detail
