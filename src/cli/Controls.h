// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "services/ContainerControlling.h"
#include "services/ContainerDirectory.h"
#include "services/UnitControlling.h"

namespace wharvel::cli {

// The ways `kill --stop-container` and `kill --stop-service` reach a container engine's API
// and systemd's manager. Made only when the command runs, so other commands never open a bus
// or an engine's socket.
std::unique_ptr<ContainerControlling> makeContainerControl();
std::unique_ptr<UnitControlling> makeUnitControl();

// Where the scans of `list`, `kill` and `inspect` learn the names of containers and the ports
// their engines publish: the engines' API sockets and state files, as the engines' own
// clients find them.
std::shared_ptr<ContainerDirectory> makeContainerDirectory();

} // namespace wharvel::cli
