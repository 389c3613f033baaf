// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/ConnectionClosability.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace wharvel {
namespace {

PortInfo record(TransportProtocol protocol, SocketState state, std::optional<std::uint16_t> peer)
{
    PortInfo p;
    p.port = 5432;
    p.transportProtocol = protocol;
    p.state = state;
    p.localAddress = "127.0.0.1";
    if (peer) {
        p.remoteAddress = "127.0.0.1";
        p.remotePort = *peer;
    }
    return p;
}

TEST(ConnectionClosability, OnlyATcpSocketWithAPeerHasAConnectionToClose)
{
    constexpr auto tcp = TransportProtocol::tcp;
    constexpr auto udp = TransportProtocol::udp;
    const struct
    {
        const char* what;
        PortInfo record;
        Closability expected;
    } cases[] = {
        {"established", record(tcp, SocketState::established, 51234), Closability::closable},
        {"closing, peer still known", record(tcp, SocketState::closeWait, 51234),
         Closability::closable},
        {"time-wait", record(tcp, SocketState::timeWait, 51234), Closability::closable},
        {"connecting", record(tcp, SocketState::synSent, 443), Closability::closable},
        {"listening", record(tcp, SocketState::listen, std::nullopt), Closability::noPeer},
        // A listener is never a connection, even were a peer recorded with it.
        {"listening with a peer", record(tcp, SocketState::listen, 51234), Closability::noPeer},
        {"tcp without a peer", record(tcp, SocketState::other, std::nullopt), Closability::noPeer},
        {"udp", record(udp, SocketState::other, std::nullopt), Closability::udp},
        // A connected UDP socket has a peer, but still no connection to reset.
        {"connected udp", record(udp, SocketState::other, 53), Closability::udp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(connectionClosability(c.record), c.expected);
        EXPECT_EQ(isClosableConnection(c.record), c.expected == Closability::closable);
    }
}

} // namespace
} // namespace wharvel
