// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/ProcessIdentity.h"

namespace wharvel {

std::string_view rawValue(ContainerEngine engine)
{
    switch (engine) {
    case ContainerEngine::docker:
        return "docker";
    case ContainerEngine::podman:
        return "podman";
    case ContainerEngine::containerd:
        return "containerd";
    case ContainerEngine::lxc:
        return "lxc";
    }
    return "docker";
}

std::optional<ContainerEngine> containerEngineFromRawValue(std::string_view text)
{
    for (const auto engine : {ContainerEngine::docker, ContainerEngine::podman,
                              ContainerEngine::containerd, ContainerEngine::lxc}) {
        if (rawValue(engine) == text)
            return engine;
    }
    return std::nullopt;
}

std::string_view displayName(ContainerEngine engine)
{
    switch (engine) {
    case ContainerEngine::docker:
        return "Docker";
    case ContainerEngine::podman:
        return "Podman";
    case ContainerEngine::containerd:
        return "containerd";
    case ContainerEngine::lxc:
        return "LXC";
    }
    return "Docker";
}

std::string_view rawValue(UnitScope scope)
{
    return scope == UnitScope::user ? "user" : "system";
}

} // namespace wharvel
