// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/PortSelection.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "models/Endpoint.h"

using namespace wharvel;

namespace {

constexpr auto tcp = TransportProtocol::tcp;
constexpr auto udp = TransportProtocol::udp;

struct Owner
{
    std::optional<std::uint32_t> uid;
    std::optional<std::string> user;
};

PortInfo socket(TransportProtocol protocol, SocketState state, std::string local,
                std::uint16_t port, std::optional<std::pair<std::string, std::uint16_t>> remote,
                std::optional<std::int32_t> pid, Owner owner)
{
    PortInfo p{port, protocol, state, std::move(local), std::nullopt, std::nullopt};
    if (remote) {
        p.remoteAddress = remote->first;
        p.remotePort = remote->second;
    }
    if (pid)
        p.process = PortProcess{*pid, "proc" + std::to_string(*pid), std::nullopt, std::nullopt};
    p.uid = owner.uid;
    p.user = owner.user;
    return p;
}

const Owner root{0, "root"};
const Owner resolver{101, "systemd-resolve"};
const Owner dev{1000, "dev"};

// One socket of each kind a selection tells apart, by name.
const std::map<std::string, PortInfo> fixture = {
    {"A", socket(tcp, SocketState::listen, "0.0.0.0", 80, {}, 100, root)},
    {"B", socket(tcp, SocketState::established, "127.0.0.1", 80, {{"127.0.0.1", 5000}}, 100, root)},
    {"C", socket(tcp, SocketState::listen, "::", 22, {}, {}, root)},
    {"D", socket(udp, SocketState::other, "0.0.0.0", 53, {}, 200, resolver)},
    {"E", socket(udp, SocketState::other, "::1", 5353, {{"::1", 53}}, 200, resolver)},
    {"F", socket(tcp, SocketState::timeWait, "127.0.0.1", 40000, {{"127.0.0.1", 80}}, {}, {})},
    {"G", socket(tcp, SocketState::listen, "::ffff:127.0.0.1", 8000, {}, 300, dev)},
    {"H", socket(udp, SocketState::other, "0.0.0.0", 8000, {}, 300, dev)},
    {"I", socket(tcp, SocketState::listen, "127.0.0.1", 9000, {}, {}, Owner{1001, {}})},
};

std::set<std::string> selected(const PortSelection& selection, std::string_view text = {})
{
    std::vector<PortInfo> all;
    for (const auto& [name, port] : fixture)
        all.push_back(port);
    std::set<std::string> names;
    for (const PortInfo& p : queryPorts(all, selection, text)) {
        for (const auto& [name, port] : fixture) {
            if (port == p)
                names.insert(name);
        }
    }
    return names;
}

} // namespace

TEST(PortSelection, OptionsCombine)
{
    const auto ports = [](std::vector<PortTarget> targets) {
        PortSelection s;
        s.ports = std::move(targets);
        return s;
    };
    const auto with = [](auto change) {
        PortSelection s;
        change(s);
        return s;
    };
    const std::set<std::string> all = {"A", "B", "C", "D", "E", "F", "G", "H", "I"};
    struct Case
    {
        const char* what;
        PortSelection selection;
        const char* text;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"nothing set", {}, "", all},
        {"listening: TCP LISTEN and UDP without a peer",
         with([](auto& s) { s.listening = true; }),
         "",
         {"A", "C", "D", "G", "H", "I"}},
        {"TCP", with([](auto& s) { s.tcp = true; }), "", {"A", "B", "C", "F", "G", "I"}},
        {"UDP", with([](auto& s) { s.udp = true; }), "", {"D", "E", "H"}},
        {"TCP and UDP", with([](auto& s) { s.tcp = s.udp = true; }), "", all},
        {"IPv4", with([](auto& s) { s.ipv4 = true; }), "", {"A", "B", "D", "F", "H", "I"}},
        {"IPv6, mapped addresses included",
         with([](auto& s) { s.ipv6 = true; }),
         "",
         {"C", "E", "G"}},
        {"IPv4 and IPv6", with([](auto& s) { s.ipv4 = s.ipv6 = true; }), "", all},
        {"a port over both transports", ports({{8000, {}}}), "", {"G", "H"}},
        {"a port over UDP", ports({{8000, udp}}), "", {"H"}},
        {"local port only, not the peer's", ports({{53, {}}}), "", {"D"}},
        {"several ports", ports({{80, {}}, {53, udp}}), "", {"A", "B", "D"}},
        {"pid", with([](auto& s) { s.pid = 100; }), "", {"A", "B"}},
        {"pid of nothing", with([](auto& s) { s.pid = 999; }), "", {}},
        {"user by name", with([](auto& s) { s.user = "root"; }), "", {"A", "B", "C"}},
        {"user by uid", with([](auto& s) { s.user = "0"; }), "", {"A", "B", "C"}},
        {"user without a name, by uid", with([](auto& s) { s.user = "1001"; }), "", {"I"}},
        {"user that owns nothing", with([](auto& s) { s.user = "nobody"; }), "", {}},
        {"user, listening, IPv6",
         with([](auto& s) {
             s.user = "dev";
             s.listening = true;
             s.ipv6 = true;
         }),
         "",
         {"G"}},
        {"listening TCP IPv4 on 80",
         with([](auto& s) {
             s.listening = s.tcp = s.ipv4 = true;
             s.ports = {{80, {}}};
         }),
         "",
         {"A"}},
        {"pid, UDP, IPv6",
         with([](auto& s) {
             s.pid = 200;
             s.udp = s.ipv6 = true;
         }),
         "",
         {"E"}},
        {"search text :8000 is the port", {}, ":8000", {"G", "H"}},
        {"search text 8000/tcp is the port over TCP", {}, "8000/tcp", {"G"}},
        {"plain search text matches the user name", {}, "dev", {"G", "H"}},
        {"plain digits stay a search by port prefix", {}, "80", {"A", "B", "G", "H"}},
        {"selection and port text", with([](auto& s) { s.tcp = true; }), ":80", {"A", "B"}},
        {"selection and search text", with([](auto& s) { s.udp = true; }), "syst", {"D", "E"}},
        {"port option and another port text", ports({{80, {}}}), ":22", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(selected(c.selection, c.text), c.expected);
    }
}

TEST(PortSelection, SearchTextKeepsItsPortOrderAndPortTextKeepsListOrder)
{
    const std::vector<PortInfo> list = {fixture.at("H"), fixture.at("A"), fixture.at("G")};
    const auto ports = [](const std::vector<PortInfo>& records) {
        std::vector<std::uint16_t> out;
        for (const PortInfo& p : records)
            out.push_back(p.port);
        return out;
    };
    EXPECT_EQ(ports(queryPorts(list, {}, "0")), (std::vector<std::uint16_t>{80, 8000, 8000}));
    const auto byPortText = queryPorts(list, {}, ":8000");
    ASSERT_EQ(byPortText.size(), 2U);
    EXPECT_EQ(byPortText[0], fixture.at("H"));
    EXPECT_EQ(byPortText[1], fixture.at("G"));
    EXPECT_EQ(queryPorts(list, {}, ""), list);
}

TEST(PortTarget, ReadsPortsAsFuserAndSsWriteThem)
{
    struct Case
    {
        const char* text;
        BareNumber bare;
        std::optional<PortTarget> expected;
    };
    const Case cases[] = {
        {":3000", BareNumber::rejected, PortTarget{3000, {}}},
        {"3000/tcp", BareNumber::rejected, PortTarget{3000, tcp}},
        {"53/UDP", BareNumber::rejected, PortTarget{53, udp}},
        {":65535", BareNumber::rejected, PortTarget{65535, {}}},
        {"3000", BareNumber::rejected, std::nullopt},
        {"3000", BareNumber::port, PortTarget{3000, {}}},
        {"1/Tcp", BareNumber::port, PortTarget{1, tcp}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsePortTarget(c.text, c.bare), c.expected) << c.text;
    for (const char* text : {"", ":", ":0", "0", ":65536", "65536", ":-1", "-1", "+5", ":+5", " 80",
                             "80 ", "3000/sctp", "/tcp", "3000/", ":80/tcp", "0x50", "8o"})
        EXPECT_FALSE(parsePortTarget(text, BareNumber::port).has_value()) << text;
}

TEST(Endpoint, Ipv6AddressesAreBracketed)
{
    EXPECT_EQ(endpointText("127.0.0.1", 6379), "127.0.0.1:6379");
    EXPECT_EQ(endpointText("::1", 22), "[::1]:22");
    EXPECT_EQ(endpointText("::ffff:127.0.0.1", 5432), "[::ffff:127.0.0.1]:5432");
    EXPECT_EQ(endpointText("fe80::1%eth0", 1), "[fe80::1%eth0]:1");
}
