#pragma once

#include <string>
#include <vector>

#include <sys/socket.h>

#include "models/Expected.h"
#include "services/RemoteScanning.h"

namespace wharvel {

// One resolved address of the scanned host; its port is set per probe.
struct ConnectTarget
{
    sockaddr_storage address{};
    socklen_t length = 0;
};

// Resolves a host name or an IPv4/IPv6 literal once, in the resolver's order, without
// duplicates. `cannotResolveHost` when it gives no IPv4 or IPv6 address; `outOfResources`
// when the look-up itself ran out of descriptors or memory.
Expected<std::vector<ConnectTarget>, RemoteScanError>
resolveConnectTargets(const std::string& host);

} // namespace wharvel
