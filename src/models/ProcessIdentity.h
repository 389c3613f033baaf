// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wharvel {

// The container engines whose containers a process can be told to run in.
enum class ContainerEngine
{
    docker,
    podman,
    containerd, // containerd itself, and Kubernetes' pods through it or CRI-O
    lxc,
};

// "docker", "podman", "containerd", "lxc": the names the JSON output uses.
std::string_view rawValue(ContainerEngine engine);
std::optional<ContainerEngine> containerEngineFromRawValue(std::string_view text);
// "Docker", "Podman", "containerd", "LXC": how people write the engine's name.
std::string_view displayName(ContainerEngine engine);

// One container.
struct ContainerRef
{
    ContainerEngine engine = ContainerEngine::docker;
    std::string id;   // the engine's full id (64 hex digits for Docker and Podman); may be empty
                      // for a forwarder whose container could not be learned
    std::string name; // the engine's name for it ("web"), else the short id (12 characters)

    bool operator==(const ContainerRef&) const = default;
};

// Which systemd manager a unit belongs to.
enum class UnitScope
{
    system,
    user, // a user's own manager (user@<uid>.service)
};

// "system", "user".
std::string_view rawValue(UnitScope scope);

// What a process is to the containers around it.
enum class ProcessRole
{
    ordinary,
    // Holds a published port on the host for a container and hands its traffic on:
    // docker-proxy, rootlessport, slirp4netns's port handler. Quitting it breaks the
    // container's port and leaves the container running.
    portForwarder,
    // Runs containers (dockerd, containerd, podman's service): quitting it stops every
    // container it runs. dockerd also holds published ports itself when its userland proxy is
    // off.
    containerEngine,
};

// What stands behind a process: the systemd unit that started it, the container it runs in,
// the sandboxed application it belongs to, and its role. Read once per process (pid and start
// time) and shared by every record of the process.
struct ProcessIdentity
{
    std::optional<std::string> unit;    // "nginx.service", "session-2.scope", "user.slice", ...
    std::optional<UnitScope> unitScope; // present exactly when unit is
    std::optional<ContainerRef> container;
    std::optional<std::string> sandboxApp; // Flatpak application id or Snap name
    ProcessRole role = ProcessRole::ordinary;
    // Whose forwarder or engine the process is; absent for ordinary processes.
    std::optional<ContainerEngine> engine;

    bool operator==(const ProcessIdentity&) const = default;
};

// The container a forwarding socket publishes a port for, where its traffic goes.
struct PortForward
{
    ContainerEngine engine = ContainerEngine::docker;
    std::optional<ContainerRef> container; // absent when the forwarder does not say which
    std::optional<std::string> forwardsTo; // "172.17.0.2:80", "[fd00::2]:80", when known

    bool operator==(const PortForward&) const = default;
};

// The network namespace a socket lives in, when it is not the caller's own.
struct NetworkNamespaceTag
{
    std::string name; // the `ip netns` name when /run/netns holds it, else "net:[<inode>]"
    std::optional<ContainerRef> container; // the container the namespace belongs to

    bool operator==(const NetworkNamespaceTag&) const = default;
};

} // namespace wharvel
