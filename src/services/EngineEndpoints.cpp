// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/EngineEndpoints.h"

#include <algorithm>
#include <cstdlib>

namespace wharvel {
namespace {

// The socket path of a "unix:///run/x.sock" address; nothing for any other kind.
std::optional<std::string> unixSocketPath(const std::optional<std::string>& address)
{
    constexpr std::string_view scheme = "unix://";
    if (!address || !address->starts_with(scheme))
        return std::nullopt;
    std::string path = address->substr(scheme.size());
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    return path;
}

// Only absolute paths: a relative XDG_RUNTIME_DIR or HOME would name a place that depends
// on where the program happens to run.
std::optional<std::string> absolute(const std::optional<std::string>& path)
{
    if (!path || path->empty() || path->front() != '/')
        return std::nullopt;
    return path;
}

void addOnce(std::vector<std::string>& list, std::string item)
{
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(std::move(item));
}

} // namespace

EngineEndpoints EngineEndpoints::fromEnvironment(
    const std::function<std::optional<std::string>(std::string_view name)>& variable)
{
    const auto read = [&](std::string_view name) -> std::optional<std::string> {
        if (variable)
            return variable(name);
        const char* value = std::getenv(std::string(name).c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto runtimeDir = absolute(read("XDG_RUNTIME_DIR"));
    auto dataHome = absolute(read("XDG_DATA_HOME"));
    if (!dataHome) {
        if (const auto home = absolute(read("HOME")))
            dataHome = *home + "/.local/share";
    }

    EngineEndpoints endpoints;
    if (const auto path = unixSocketPath(read("DOCKER_HOST")))
        addOnce(endpoints.dockerSockets, *path);
    addOnce(endpoints.dockerSockets, "/var/run/docker.sock");
    if (runtimeDir)
        addOnce(endpoints.dockerSockets, *runtimeDir + "/docker.sock");

    if (const auto path = unixSocketPath(read("CONTAINER_HOST")))
        addOnce(endpoints.podmanSockets, *path);
    if (runtimeDir)
        addOnce(endpoints.podmanSockets, *runtimeDir + "/podman/podman.sock");
    addOnce(endpoints.podmanSockets, "/run/podman/podman.sock");

    endpoints.dockerStateRoot = "/var/lib/docker";
    if (dataHome)
        addOnce(endpoints.podmanStorageRoots, *dataHome + "/containers/storage");
    addOnce(endpoints.podmanStorageRoots, "/var/lib/containers/storage");
    return endpoints;
}

} // namespace wharvel
