// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "models/PortInfo.h"

namespace wharvel {

// What quitting the process behind a socket would really do, and what to offer instead. One
// rule for the window's confirmations and `wharvel-cli kill`.
enum class QuitRoute
{
    // An ordinary process: quit it.
    quitProcess,
    // A process of a systemd service: systemd may start it again; stopping the service is the
    // way to keep it stopped. Both are offered.
    serviceProcess,
    // A process inside a container: quitting it may stop the container (or the engine may
    // restart it); stopping the container is offered beside the quit.
    containerProcess,
    // A forwarder holding a published port for a container (or the engine holding it itself):
    // quitting it would break the port and leave the container running. Never quit on the way
    // to a port; stopping the container is the action.
    portForwarder,
    // A container engine: quitting it stops every container it runs. Only on an explicit
    // request for its pid, after a warning.
    containerEngine,
};

struct QuitGuidance
{
    QuitRoute route = QuitRoute::quitProcess;
    std::optional<ContainerRef> container; // portForwarder (when known), containerProcess
    std::optional<ContainerEngine> engine; // portForwarder, containerProcess, containerEngine
    std::optional<std::string> forwardsTo; // portForwarder, when known
    std::optional<std::string> unit;       // serviceProcess
    std::optional<UnitScope> unitScope;    // serviceProcess

    bool operator==(const QuitGuidance&) const = default;
};

// The guidance for quitting the process that holds `record`'s socket.
QuitGuidance quitGuidance(const PortInfo& record);

// The guidance for quitting a process known by its identity alone (a quit by pid). A forwarder
// is told by its role; which container it forwards for is then unknown.
QuitGuidance quitGuidance(const ProcessIdentity* identity);

// True for a unit that is a service (its name ends in ".service"): scopes and slices group
// processes that systemd did not start and will not start again.
bool isServiceUnit(const std::string& unit);

} // namespace wharvel
