// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

#include "models/PortInfo.h"

namespace wharvel {

class ContainerDirectory;
class ProcessIdentityCache;

// The last step of a scan with identities: containers get their engines' names, and the
// sockets of forwarders their PortInfo::forward.
//
// - docker-proxy says on its command line where it forwards to ("172.17.0.2:80"); the container
//   with that address, when the directory knows it, is the one published.
// - dockerd (userland proxy off), rootlessport and slirp4netns say nothing of the kind: a socket
//   of theirs whose port a container publishes is that container's.
// - A process in a container takes the name the directory gives its container; without one it
//   keeps the short id.
//
// `records` is a scan's result, the records of one process next to each other, identities
// filled from `cache`, whose entries for them are still held. The directory (may be null) is
// asked at most once per engine, and only when a forwarder, Docker's engine or a container's
// process holds one of the sockets.
void attributeContainers(std::span<PortInfo> records, const ProcessIdentityCache& cache,
                         ContainerDirectory* directory);

} // namespace wharvel
