// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/ProcessIdentity.h"
#include "models/SocketState.h"

// The processes container engines run around their containers, told apart by name and command
// line: the forwarders that hold published ports, the engines themselves, and the monitors of
// rootless containers. Pure functions over what /proc says.
namespace wharvel::containerprocesses {

struct Role
{
    ProcessRole role = ProcessRole::ordinary;
    std::optional<ContainerEngine> engine;

    bool operator==(const Role&) const = default;
};

// Whether a program's command line decides its role: only Podman's is both the command-line
// program and, as `podman system service`, the engine's API service.
bool roleNeedsCommandLine(std::string_view name, std::string_view exeBasename);

// The role of a process from its name (its comm, expanded), the basename of its executable
// and its arguments (argv[0] first; may be empty when roleNeedsCommandLine says so). The name
// counts as well as the executable: a forwarder started through a link carries the link's
// name, and a deleted or unreadable executable says nothing.
Role roleOf(std::string_view name, std::string_view exeBasename,
            const std::vector<std::string>& arguments);

// docker-proxy's command line: `-proto tcp -host-ip 127.0.0.1 -host-port 8080 -container-ip
// 172.17.0.2 -container-port 80` (flags may also be given as `--flag` or `-flag=value`).
struct DockerProxyArguments
{
    TransportProtocol protocol = TransportProtocol::tcp;
    std::string hostAddress;
    std::uint16_t hostPort = 0;
    std::string containerAddress;
    std::uint16_t containerPort = 0;

    bool operator==(const DockerProxyArguments&) const = default;
};

// Nothing unless both the container's address and port are given.
std::optional<DockerProxyArguments>
parseDockerProxyArguments(const std::vector<std::string>& arguments);

// "172.17.0.2:80", "[fd00::2]:80": an address and port as one text.
std::string joinAddressAndPort(std::string_view address, std::uint16_t port);

// The container id conmon monitors, from its `-c <id>` / `--cid <id>` arguments.
std::optional<std::string> conmonContainerId(const std::vector<std::string>& arguments);

// Whether the NUL-separated environment of a process holds `container=podman`: what Podman
// sets in every container it starts, rootless ones included.
bool environmentNamesPodman(std::string_view environment);

// A NUL-separated /proc/<pid>/cmdline as its arguments.
std::vector<std::string> splitCommandLine(std::string_view text);

} // namespace wharvel::containerprocesses
