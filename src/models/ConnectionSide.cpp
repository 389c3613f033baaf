// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/ConnectionSide.h"

#include <algorithm>

#include "models/Endpoint.h"

namespace wharvel {

namespace {

bool isWildcard(const std::string& address)
{
    return address == "0.0.0.0" || address == "::";
}

} // namespace

bool isAcceptedConnection(const PortInfo& connection, std::span<const PortInfo> records)
{
    return std::any_of(records.begin(), records.end(), [&](const PortInfo& other) {
        if (other.state != SocketState::listen || other.port != connection.port ||
            other.transportProtocol != connection.transportProtocol)
            return false;
        return other.localAddress == connection.localAddress || isWildcard(other.localAddress);
    });
}

std::string connectionFromTo(const PortInfo& connection, std::span<const PortInfo> records)
{
    const std::string local = endpointText(connection.localAddress, connection.port);
    const std::string remote = endpointText(connection.remoteAddress.value_or(std::string()),
                                            connection.remotePort.value_or(0));
    return isAcceptedConnection(connection, records) ? "from " + remote + " to " + local
                                                     : "from " + local + " to " + remote;
}

} // namespace wharvel
