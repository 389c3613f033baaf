// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <gmock/gmock.h>

#include "models/PortInfo.h"
#include "models/ProcessIdentity.h"
#include "services/ContainerControlling.h"
#include "services/UnitControlling.h"
#include "support/FakeServices.h"

// Socket records with what stands behind their process, as the scanner fills them on a machine
// with containers and systemd services (a container's forwarder, the engine, a service, a
// sandboxed application), and GoogleMock controls that stop containers and services.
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

inline const std::string webContainerId =
    "3f2a1b0c9d8e7f6a5b4c3d2e1f0a9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d4e3f2a";

inline ContainerRef webContainer()
{
    return ContainerRef{ContainerEngine::docker, webContainerId, "web"};
}

// A process of a systemd service.
inline PortInfo makeServicePort(std::int32_t pid, std::string name, std::uint16_t port,
                                std::string unit, UnitScope scope = UnitScope::system)
{
    ProcessIdentity identity;
    identity.unit = std::move(unit);
    identity.unitScope = scope;
    return withIdentity(makePort(pid, std::move(name), port), std::move(identity));
}

// A process running inside a container (here, in a Docker container's cgroup, which systemd
// knows as a scope of docker).
inline PortInfo makeContainerPort(std::int32_t pid, std::string name, std::uint16_t port,
                                  ContainerRef container = webContainer())
{
    ProcessIdentity identity;
    identity.container = std::move(container);
    return withIdentity(makePort(pid, std::move(name), port), std::move(identity));
}

// A port a forwarder (docker-proxy) holds on the host for a container.
inline PortInfo makeForwardedPort(std::int32_t pid, std::uint16_t port,
                                  std::optional<ContainerRef> container = webContainer(),
                                  std::optional<std::string> forwardsTo = "172.17.0.2:80")
{
    ProcessIdentity identity;
    identity.role = ProcessRole::portForwarder;
    identity.engine = ContainerEngine::docker;
    identity.unit = "docker.service";
    identity.unitScope = UnitScope::system;
    PortInfo record =
        withIdentity(makePort(pid, "docker-proxy", port, "127.0.0.1"), std::move(identity));
    record.process->path = "/usr/sbin/docker-proxy";
    record.forward =
        PortForward{ContainerEngine::docker, std::move(container), std::move(forwardsTo)};
    return record;
}

// A container engine's own socket (dockerd's).
inline PortInfo makeEnginePort(std::int32_t pid, std::uint16_t port)
{
    ProcessIdentity identity;
    identity.role = ProcessRole::containerEngine;
    identity.engine = ContainerEngine::docker;
    identity.unit = "docker.service";
    identity.unitScope = UnitScope::system;
    return withIdentity(makePort(pid, "dockerd", port), std::move(identity));
}

// A sandboxed application's process.
inline PortInfo makeSandboxedPort(std::int32_t pid, std::string name, std::uint16_t port,
                                  std::string app)
{
    ProcessIdentity identity;
    identity.sandboxApp = std::move(app);
    identity.unit = "app-flatpak-" + identity.sandboxApp.value() + "-1234.scope";
    identity.unitScope = UnitScope::user;
    return withIdentity(makePort(pid, std::move(name), port), std::move(identity));
}

class MockContainerControl : public ContainerControlling
{
public:
    MOCK_METHOD(ContainerStopOutcome, stopContainer, (const ContainerRef&), (override));
};

class MockUnitControl : public UnitControlling
{
public:
    MOCK_METHOD(UnitStopOutcome, stopUnit, (const std::string&, UnitScope), (override));
    MOCK_METHOD(std::optional<std::string>, restartSetting, (const std::string&, UnitScope),
                (override));
};

} // namespace wharvel::test
