// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/ProcessIdentity.h"
#include "models/SocketState.h"

namespace wharvel {

// A port of the host an engine publishes for a container.
struct PublishedPort
{
    TransportProtocol protocol = TransportProtocol::tcp;
    std::string hostAddress; // "0.0.0.0", "127.0.0.1", "::", or empty for every address
    std::uint16_t hostPort = 0;
    std::uint16_t containerPort = 0;

    bool operator==(const PublishedPort&) const = default;
};

// One running container as its engine describes it.
struct KnownContainer
{
    ContainerRef ref;                   // with the engine's name for it
    std::vector<std::string> addresses; // its addresses on the engine's networks ("172.17.0.2")
    std::vector<PublishedPort> ports;

    bool operator==(const KnownContainer&) const = default;
};

// The running containers of the engines the caller can reach: through an engine's API socket
// when the caller may connect to it, else from the engine's state files the caller may read.
// Thread-safe; an implementation may answer from a short-lived cache.
class ContainerDirectory
{
public:
    virtual ~ContainerDirectory() = default;
    // Every running container of `engine` that can be learned; empty when none can.
    virtual std::vector<KnownContainer> containers(ContainerEngine engine) = 0;
};

} // namespace wharvel
