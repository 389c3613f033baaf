// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

#include "services/ContainerControlling.h"
#include "services/EngineEndpoints.h"

namespace wharvel {

// Stops Docker and Podman containers with POST /containers/{id}/stop on the engine's API
// socket (Podman's compatible API takes the same request). The engine sends the container
// its stop signal and, after `stopGrace`, kills it; the request waits for that, so it may
// take the grace and a few seconds more. Podman's sockets are tried in turn (the caller's
// rootless engine and the system's each know only their own containers). Without a socket
// that answers, the outcome names the command that would stop the container; it is never
// run. containerd's and LXC's containers have no such API and are not stopped.
class EngineContainerControl final : public ContainerControlling
{
public:
    explicit EngineContainerControl(EngineEndpoints endpoints,
                                    std::chrono::seconds stopGrace = std::chrono::seconds(10));

    ContainerStopOutcome stopContainer(const ContainerRef& container) override;

private:
    const EngineEndpoints m_endpoints;
    const std::chrono::seconds m_stopGrace;
};

} // namespace wharvel
