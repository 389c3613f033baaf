// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "models/PortFiltering.h"

namespace wharvel {

// The grouped view's other grouping: one group per service label (serviceLabel: the
// container, else the sandboxed application, else the systemd unit), so a container's
// forwarder and its own processes stand together; each such group's process is its first
// record's. Records without a label are grouped by process (or owner) as groupPorts does.
// Labelled groups come first, ordered by label ignoring case; then the others, in
// groupPorts' order. Every group keeps its records in list order.
std::vector<ProcessGroup> groupPortsByService(const std::vector<PortInfo>& ports);

} // namespace wharvel
