// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "models/PortInfo.h"
#include "models/ProcessIdentity.h"

// Socket records with what stands behind their process, as the scanner fills them on a machine
// with containers and systemd services: a container's forwarder, the engine, a service.
namespace wharvel::test {

// A listener of `pid` on 127.0.0.1.
inline PortInfo listener(std::int32_t pid, std::string name, std::uint16_t port)
{
    PortInfo info;
    info.port = port;
    info.transportProtocol = TransportProtocol::tcp;
    info.state = SocketState::listen;
    info.localAddress = "127.0.0.1";
    info.process = PortProcess{pid, name, "/usr/bin/" + name, std::nullopt};
    info.uid = 0;
    info.user = "root";
    info.inode = 9000 + static_cast<std::uint64_t>(pid);
    return info;
}

// A Docker container; its id is made of the name's first letter, so tests can tell ids apart.
inline ContainerRef dockerContainer(std::string name,
                                    ContainerEngine engine = ContainerEngine::docker)
{
    const char digit = name.empty() ? '0' : name.front();
    return ContainerRef{engine, std::string(64, digit), std::move(name)};
}

inline ProcessIdentity serviceIdentity(std::string unit, UnitScope scope = UnitScope::system)
{
    ProcessIdentity identity;
    identity.unit = std::move(unit);
    identity.unitScope = scope;
    return identity;
}

inline ProcessIdentity forwarderIdentity(ContainerEngine engine = ContainerEngine::docker)
{
    ProcessIdentity identity = serviceIdentity("docker.service");
    identity.role = ProcessRole::portForwarder;
    identity.engine = engine;
    return identity;
}

inline ProcessIdentity engineIdentity(ContainerEngine engine = ContainerEngine::docker)
{
    ProcessIdentity identity = serviceIdentity("docker.service");
    identity.role = ProcessRole::containerEngine;
    identity.engine = engine;
    return identity;
}

inline ProcessIdentity containerIdentity(ContainerRef container)
{
    ProcessIdentity identity;
    identity.container = std::move(container);
    return identity;
}

inline PortInfo withIdentity(PortInfo record, ProcessIdentity identity)
{
    if (record.process)
        record.process->identity = std::move(identity);
    return record;
}

// The socket a forwarder (or the engine itself) holds for a container's published port.
inline PortInfo forwarded(PortInfo record, ProcessIdentity holder,
                          std::optional<ContainerRef> container,
                          std::optional<std::string> forwardsTo)
{
    const ContainerEngine engine = holder.engine.value_or(ContainerEngine::docker);
    record = withIdentity(std::move(record), std::move(holder));
    record.forward = PortForward{engine, std::move(container), std::move(forwardsTo)};
    return record;
}

} // namespace wharvel::test
