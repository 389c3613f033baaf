// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/ConnectionClosability.h"

namespace wharvel {

Closability connectionClosability(const PortInfo& record)
{
    if (record.transportProtocol != TransportProtocol::tcp)
        return Closability::udp;
    // A listener's record has no remote end, but a state says it more plainly than an
    // absent port would.
    if (record.state == SocketState::listen || !record.remotePort)
        return Closability::noPeer;
    return Closability::closable;
}

} // namespace wharvel
