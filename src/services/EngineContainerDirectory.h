// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "services/ContainerDirectory.h"
#include "services/EngineEndpoints.h"

namespace wharvel {

// The running containers of Docker and Podman: from each engine's API sockets that answer
// (the containers of every one of them), else from the engine's state files the caller may
// read (Docker's full records; Podman's storage names every container it keeps, running or
// not, without addresses or ports). containerd and LXC have no such API: none of theirs.
//
// An answer is kept for `cacheFor` per engine, so that a list refreshed every second costs
// the engine one request per period; a caller arriving while another asks waits for that
// answer instead of asking again. Thread-safe.
class EngineContainerDirectory final : public ContainerDirectory
{
public:
    explicit EngineContainerDirectory(EngineEndpoints endpoints,
                                      std::chrono::milliseconds cacheFor = std::chrono::seconds(2));

    std::vector<KnownContainer> containers(ContainerEngine engine) override;

private:
    struct Cached
    {
        std::mutex mutex;
        std::optional<std::chrono::steady_clock::time_point> taken; // guarded by mutex
        std::vector<KnownContainer> containers;                     // guarded by mutex
    };

    std::vector<KnownContainer> lookUp(ContainerEngine engine) const;

    const EngineEndpoints m_endpoints;
    const std::chrono::milliseconds m_cacheFor;
    Cached m_docker;
    Cached m_podman;
};

} // namespace wharvel
