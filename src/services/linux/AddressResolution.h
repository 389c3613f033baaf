// SPDX-License-Identifier: GPL-3.0-or-later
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
// duplicates, keeping the addresses of `family`. `cannotResolveHost` when it gives no such
// address; `outOfResources` when the look-up itself ran out of descriptors or memory.
Expected<std::vector<ConnectTarget>, RemoteScanError>
resolveConnectTargets(const std::string& host, AddressFamily family = AddressFamily::any);

// The address in numeric form: "192.0.2.1", "2001:db8::1", "fe80::1%eth0".
std::string addressText(const ConnectTarget& target);

} // namespace wharvel
