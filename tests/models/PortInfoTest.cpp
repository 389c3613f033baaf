// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/PortInfo.h"

#include <limits>
#include <unordered_set>

#include <gtest/gtest.h>

using namespace wharvel;

namespace {

PortInfo record(std::int32_t pid, TransportProtocol proto, std::uint16_t port, std::string local,
                std::optional<std::string> remote = std::nullopt,
                SocketState state = SocketState::listen, std::string name = "app")
{
    return PortInfo{port,
                    proto,
                    state,
                    std::move(local),
                    std::move(remote),
                    PortProcess{pid, std::move(name), std::nullopt, std::nullopt}};
}

} // namespace

TEST(PortInfoId, JoinsFieldsWithHyphensAndEndsInHyphenWithoutPeer)
{
    struct Case
    {
        PortInfo info;
        const char* id;
    };
    const Case cases[] = {
        {record(123, TransportProtocol::tcp, 8080, "0.0.0.0"), "123-TCP-8080-0.0.0.0-"},
        {record(88, TransportProtocol::udp, 5353, "0.0.0.0"), "88-UDP-5353-0.0.0.0-"},
        {record(7, TransportProtocol::tcp, 65535, "::"), "7-TCP-65535-::-"},
        {record(-1, TransportProtocol::tcp, 1, "127.0.0.1", "127.0.0.1"),
         "-1-TCP-1-127.0.0.1-127.0.0.1"},
        {record(std::numeric_limits<std::int32_t>::max(), TransportProtocol::udp, 53, "fe80::1",
                "fe80::2"),
         "2147483647-UDP-53-fe80::1-fe80::2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.info.id(), c.id);
}

TEST(PortInfoId, WildcardsOfBothFamiliesAreDistinctRecords)
{
    const auto v4 = record(5, TransportProtocol::tcp, 80, "0.0.0.0");
    const auto v6 = record(5, TransportProtocol::tcp, 80, "::");
    EXPECT_NE(v4.id(), v6.id());
    EXPECT_NE(v4, v6);
}

TEST(PortInfoId, PeerPortAndUnknownOwnerKeepDistinctSocketsApart)
{
    auto connected = [](std::uint16_t peerPort) {
        auto r = record(40, TransportProtocol::tcp, 6379, "127.0.0.1", "127.0.0.1",
                        SocketState::established);
        r.remotePort = peerPort;
        return r;
    };
    EXPECT_EQ(connected(51234).id(), "40-TCP-6379-127.0.0.1-127.0.0.1-51234");
    // Two clients on one peer address: the server holds two sockets, and a hung-up one in
    // CLOSE_WAIT must not hide behind the live one.
    EXPECT_NE(connected(51234).id(), connected(51235).id());

    // Without a process the socket's inode stands in for the pid: two listeners of other users
    // sharing a port through SO_REUSEPORT stay two records.
    auto hidden = [](std::uint64_t inode) {
        PortInfo r{80,        TransportProtocol::tcp, SocketState::listen,
                   "0.0.0.0", std::nullopt,           std::nullopt};
        r.uid = 0;
        r.user = "root";
        r.inode = inode;
        return r;
    };
    EXPECT_EQ(hidden(4711).id(), "s4711-TCP-80-0.0.0.0-");
    EXPECT_NE(hidden(4711).id(), hidden(4712).id());

    // Listening sockets keep the id they always had.
    EXPECT_EQ(record(123, TransportProtocol::tcp, 8080, "0.0.0.0").id(), "123-TCP-8080-0.0.0.0-");
}

TEST(PortInfoId, SocketsOfAnotherNetworkNamespaceNameIt)
{
    // Two containers' TIME_WAIT sockets between the same loopback ends: no inode, no process,
    // nothing but the namespace keeps them apart.
    auto waiting = [](std::optional<std::string> netns) {
        PortInfo r{
            80,          TransportProtocol::tcp, SocketState::timeWait, "127.0.0.1", "127.0.0.1",
            std::nullopt};
        r.remotePort = 41000;
        if (netns)
            r.netns = NetworkNamespaceTag{*netns, std::nullopt};
        return r;
    };
    EXPECT_EQ(waiting(std::nullopt).id(), "s0-TCP-80-127.0.0.1-127.0.0.1-41000");
    EXPECT_EQ(waiting("net:[4026532290]").id(),
              "s0-TCP-80-127.0.0.1-127.0.0.1-41000@net:[4026532290]");
    EXPECT_EQ(waiting("blue").id(), "s0-TCP-80-127.0.0.1-127.0.0.1-41000@blue");
    EXPECT_NE(waiting("blue").id(), waiting("net:[4026532290]").id());
}

TEST(PortInfoEquality, SameIdButDifferentStateOrNameIsNotEqual)
{
    const auto a =
        record(9, TransportProtocol::tcp, 22, "0.0.0.0", std::nullopt, SocketState::listen, "sshd");
    auto b = a;
    b.state = SocketState::closeWait;
    auto c = a;
    c.process->name = "sshd2";
    auto d = a;
    d.process->path = "/usr/sbin/sshd";
    auto e = a;
    e.user = "root";
    for (const auto& other : {b, c, d, e}) {
        EXPECT_EQ(a.id(), other.id());
        EXPECT_NE(a, other);
    }
    EXPECT_EQ(a, PortInfo(a));
    EXPECT_EQ(std::hash<PortInfo>{}(a), std::hash<PortInfo>{}(PortInfo(a)));
}

TEST(PortInfoHash, DistinguishesOptionalPresenceAndFillsASet)
{
    // An absent path and an empty path must not collide by construction.
    PortProcess absent{1, "x", std::nullopt, std::nullopt};
    PortProcess empty{1, "x", std::string(), std::nullopt};
    EXPECT_NE(absent, empty);
    EXPECT_NE(std::hash<PortProcess>{}(absent), std::hash<PortProcess>{}(empty));

    std::unordered_set<PortInfo> set;
    set.insert(record(1, TransportProtocol::tcp, 80, "0.0.0.0"));
    set.insert(record(1, TransportProtocol::tcp, 80, "0.0.0.0"));
    set.insert(record(1, TransportProtocol::udp, 80, "0.0.0.0"));
    EXPECT_EQ(set.size(), 2u);
}

TEST(SocketState, RawValuesDisplayNamesAndColours)
{
    struct Row
    {
        SocketState state;
        const char* raw;
        const char* display;
        StatusColor color;
    };
    const Row rows[] = {
        {SocketState::listen, "LISTEN", "Listen", StatusColor::green},
        {SocketState::established, "ESTABLISHED", "Established", StatusColor::green},
        {SocketState::closeWait, "CLOSE_WAIT", "Close Wait", StatusColor::orange},
        {SocketState::timeWait, "TIME_WAIT", "Time Wait", StatusColor::orange},
        {SocketState::synSent, "SYN_SENT", "SYN Sent", StatusColor::orange},
        {SocketState::other, "OTHER", "Other", StatusColor::gray},
    };
    ASSERT_EQ(std::size(rows), allSocketStates.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(allSocketStates[i], rows[i].state) << "declaration order";
        EXPECT_EQ(rawValue(rows[i].state), rows[i].raw);
        EXPECT_EQ(displayName(rows[i].state), rows[i].display);
        EXPECT_EQ(statusColor(rows[i].state), rows[i].color);
        EXPECT_EQ(socketStateFromRawValue(rows[i].raw), rows[i].state);
    }
}

TEST(SocketState, OnlyExactRawValuesConvert)
{
    for (const char* bad : {"listen", "Listen", "LISTEN ", "", "CLOSED", "UDP"})
        EXPECT_FALSE(socketStateFromRawValue(bad).has_value()) << bad;
    EXPECT_EQ(transportProtocolFromRawValue("TCP"), TransportProtocol::tcp);
    EXPECT_EQ(transportProtocolFromRawValue("UDP"), TransportProtocol::udp);
    EXPECT_FALSE(transportProtocolFromRawValue("tcp").has_value());
    EXPECT_EQ(allTransportProtocols[0], TransportProtocol::tcp);
}
