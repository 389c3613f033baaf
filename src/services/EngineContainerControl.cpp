// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/EngineContainerControl.h"

#include <string>
#include <vector>

#include "services/EngineAnswers.h"
#include "services/linux/EngineApi.h"

namespace wharvel {
namespace {

ContainerStopOutcome outcome(ContainerStopResult result, std::string detail = {})
{
    ContainerStopOutcome stop;
    stop.result = result;
    stop.detail = std::move(detail);
    return stop;
}

// What the engine's answer to a stop means.
ContainerStopOutcome fromAnswer(const EngineResponse& response)
{
    const auto message = engine::errorMessage(response.body);
    switch (response.status) {
    case 204:
        return outcome(ContainerStopResult::stopped);
    case 304:
        return outcome(ContainerStopResult::alreadyStopped);
    case 404:
        return outcome(ContainerStopResult::notFound, message.value_or(""));
    default:
        return outcome(ContainerStopResult::failed,
                       message.value_or("the engine answered with HTTP status " +
                                        std::to_string(response.status)));
    }
}

} // namespace

EngineContainerControl::EngineContainerControl(EngineEndpoints endpoints,
                                               std::chrono::seconds stopGrace)
    : m_endpoints(std::move(endpoints)), m_stopGrace(stopGrace)
{}

ContainerStopOutcome EngineContainerControl::stopContainer(const ContainerRef& container)
{
    const std::vector<std::string>* sockets = nullptr;
    std::string program;
    switch (container.engine) {
    case ContainerEngine::docker:
        sockets = &m_endpoints.dockerSockets;
        program = "docker";
        break;
    case ContainerEngine::podman:
        sockets = &m_endpoints.podmanSockets;
        program = "podman";
        break;
    case ContainerEngine::containerd:
    case ContainerEngine::lxc:
        return outcome(ContainerStopResult::failed,
                       std::string(displayName(container.engine)) +
                           " containers are stopped with the tools that started them");
    }

    // The id is what the engine knows for certain; a name only when the id is unknown.
    // Either goes into the request's path, so it must be nothing but id and name characters.
    const std::string& reference = container.id.empty() ? container.name : container.id;
    if (!engine::isContainerReference(reference))
        return outcome(ContainerStopResult::failed, "not a container id or name");

    const std::string target =
        "/containers/" + reference + "/stop?t=" + std::to_string(m_stopGrace.count());
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(m_stopGrace) +
                         m_endpoints.requestTimeout;

    std::optional<ContainerStopOutcome> notFound;
    std::optional<std::string> denied;
    std::string unreachable;
    for (const std::string& socket : *sockets) {
        const EngineResponse response =
            EngineApi(socket, m_endpoints.requestTimeout).post(target, timeout);
        switch (response.error) {
        case EngineApiError::none:
            break;
        case EngineApiError::permissionDenied:
            denied = response.detail;
            continue;
        case EngineApiError::noSocket:
        case EngineApiError::refused:
            unreachable = response.detail;
            continue;
        case EngineApiError::timedOut:
        case EngineApiError::failed:
            // The engine was reached and may be stopping the container still: asking
            // another one, or naming a command, would only confuse.
            return outcome(ContainerStopResult::failed, response.detail);
        }
        ContainerStopOutcome answer = fromAnswer(response);
        // Another of the engine's sockets may be the one that runs it.
        if (answer.result == ContainerStopResult::notFound) {
            if (!notFound)
                notFound = std::move(answer);
            continue;
        }
        return answer;
    }
    // The container runs somewhere (its processes said so): when one socket refused the
    // caller, that engine most likely runs it, whatever the others said.
    if (denied)
        return outcome(ContainerStopResult::permissionDenied, *denied);
    if (notFound)
        return *notFound;

    // Names are safe on a command line once they pass the same check as ids.
    const std::string& shown =
        engine::isContainerReference(container.name) ? container.name : reference;
    ContainerStopOutcome stop = outcome(ContainerStopResult::engineUnreachable, unreachable);
    stop.command = program + " stop " + shown;
    return stop;
}

} // namespace wharvel
