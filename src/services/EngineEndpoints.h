// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wharvel {

// Where the container engines of this machine can be asked about their containers: their
// API sockets, in the order to try them, and their state folders for when no socket
// answers. The engine services take one, so that tests point them at sockets and folders of
// their own.
struct EngineEndpoints
{
    std::vector<std::string> dockerSockets;
    std::vector<std::string> podmanSockets;
    // Docker's data root, holding containers/<id>/config.v2.json and hostconfig.json.
    std::string dockerStateRoot;
    // Podman's storage folders (containers/storage), holding <driver>-containers/containers.json.
    std::vector<std::string> podmanStorageRoots;
    // How long one request to an API socket may take.
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(3);

    // The usual places, as the engines' own clients find them: Docker's socket from
    // DOCKER_HOST (unix:// only: another machine's engine knows nothing of this one's
    // processes), then /var/run/docker.sock, then rootless Docker's in XDG_RUNTIME_DIR;
    // Podman's from CONTAINER_HOST, then the caller's rootless one, then the system's. A
    // variable is read through `variable` (the process environment by default).
    static EngineEndpoints fromEnvironment(
        const std::function<std::optional<std::string>(std::string_view name)>& variable = {});
};

} // namespace wharvel
