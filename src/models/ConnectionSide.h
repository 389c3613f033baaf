// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>

#include "models/PortInfo.h"

namespace wharvel {

// Whether a connection's local end is the server's: a socket listens on its local port, on its
// address or on every address (a connecting socket cannot take a port a listener holds, so
// whose listener it is does not matter). A confirmation then names the peer first, as the one
// who connected.
bool isAcceptedConnection(const PortInfo& connection, std::span<const PortInfo> records);

// "from 127.0.0.1:51234 to 127.0.0.1:5432": the client's end first. Requires a peer.
std::string connectionFromTo(const PortInfo& connection, std::span<const PortInfo> records);

} // namespace wharvel
