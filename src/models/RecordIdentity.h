// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "models/PortInfo.h"

namespace wharvel {

// The identity of the record's process, when the record has a process and it was read.
const ProcessIdentity* identityOf(const PortInfo& record);

// The container behind a record: the one its forwarder publishes for, else the one its process
// runs in, else the one its network namespace belongs to.
const ContainerRef* containerOf(const PortInfo& record);

// The systemd unit of the record's process and its manager.
const std::optional<std::string>& unitOf(const PortInfo& record);
std::optional<UnitScope> unitScopeOf(const PortInfo& record);

// The sandboxed application of the record's process.
const std::optional<std::string>& sandboxAppOf(const PortInfo& record);

// What a person calls the thing behind a socket, in one short text: the container's name, else
// the sandboxed application's id, else the systemd unit. Nothing when none is known.
std::optional<std::string> serviceLabel(const PortInfo& record);

} // namespace wharvel
