// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "services/ContainerControlling.h"
#include "services/UnitControlling.h"

namespace wharvel::cli {

// The ways `kill --stop-container` and `kill --stop-service` reach a container engine's API
// and systemd's manager. Made only when the command runs, so other commands never open a bus
// or an engine's socket.
std::unique_ptr<ContainerControlling> makeContainerControl();
std::unique_ptr<UnitControlling> makeUnitControl();

} // namespace wharvel::cli
