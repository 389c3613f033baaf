#pragma once

#include <string>
#include <vector>

#include <sys/socket.h>

namespace wharvel {

// One resolved address of the scanned host; its port is set per probe.
struct ConnectTarget
{
    sockaddr_storage address{};
    socklen_t length = 0;
};

// Resolves a host name or an IPv4/IPv6 literal once, in the resolver's order, without
// duplicates. Empty when the name cannot be resolved.
std::vector<ConnectTarget> resolveConnectTargets(const std::string& host);

} // namespace wharvel
