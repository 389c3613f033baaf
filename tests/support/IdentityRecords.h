// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records of processes with something behind them (a systemd service, a container, a
// sandboxed application, a container's forwarder or engine), and GoogleMock controls that
// stop containers and services.

#include <optional>
#include <string>

#include <gmock/gmock.h>

#include "services/ContainerControlling.h"
#include "services/UnitControlling.h"
#include "support/FakeServices.h"

namespace wharvel::test {

inline const std::string webContainerId =
    "3f2a1b0c9d8e7f6a5b4c3d2e1f0a9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d4e3f2a";

inline ContainerRef webContainer()
{
    return ContainerRef{ContainerEngine::docker, webContainerId, "web"};
}

inline PortInfo withIdentity(PortInfo record, ProcessIdentity identity)
{
    record.process->identity = std::move(identity);
    return record;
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
