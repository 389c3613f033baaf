// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/ServiceNames.h"

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "models/CommonPorts.h"
#include "models/ScanResult.h"

using namespace std::chrono_literals;

namespace wharvel {
namespace {

TEST(ServiceNames, KnownPortsHaveTheirNamesAndOthersNone)
{
    const struct
    {
        std::uint16_t port;
        const char* name; // nullptr: not in the table
    } cases[] = {
        {7, "Echo"},
        {22, "SSH"},
        {631, "IPP/CUPS"},
        {873, "rsync"},
        {2375, "Docker"},
        {3000, "Dev Server"},
        {4000, "Dev Server"},
        {5000, "Dev Server"},
        {8000, "HTTP Alt"},
        {8888, "HTTP Alt"},
        {28017, "MongoDB Web"},
        {9300, "Elasticsearch Transport"},
        {0, nullptr},
        {81, nullptr},
        {8081, nullptr},
        {65535, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const auto name = serviceName(c.port);
        if (c.name)
            EXPECT_EQ(name, std::optional<std::string_view>(c.name));
        else
            EXPECT_FALSE(name.has_value());
    }
}

TEST(ServiceNames, NamesFollowTheTransport)
{
    // 514 is the remote shell over TCP and syslog over UDP; services that exist only over UDP
    // have no name in a TCP scan, and keep theirs for a UDP socket.
    const struct
    {
        std::uint16_t port;
        const char* tcp; // nullptr: no name
        const char* udp;
    } cases[] = {
        {514, "RSH", "Syslog"},
        {67, nullptr, "DHCP Server"},
        {68, nullptr, "DHCP Client"},
        {69, nullptr, "TFTP"},
        {123, nullptr, "NTP"},
        {137, nullptr, "NetBIOS Name"},
        {138, nullptr, "NetBIOS Datagram"},
        {161, nullptr, "SNMP"},
        {162, nullptr, "SNMP Trap"},
        {520, nullptr, "RIP"},
        {139, "NetBIOS Session", "NetBIOS Session"},
        {53, "DNS", "DNS"},
        {22, "SSH", "SSH"},
        {81, nullptr, nullptr},
    };
    const auto name = [](const char* text) {
        return text ? std::optional<std::string_view>(text) : std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(serviceName(c.port, TransportProtocol::tcp), name(c.tcp));
        EXPECT_EQ(serviceName(c.port), name(c.tcp));
        EXPECT_EQ(serviceName(c.port, TransportProtocol::udp), name(c.udp));
    }
}

TEST(ServiceNames, EveryCommonPortButTheUdpOnlyOnesHasAName)
{
    // The scan's default list is what most users see: each open one shows its service. Two of
    // its ports serve only over UDP (NTP and SNMP), so a TCP scan names nothing there.
    for (const std::uint16_t port : commonPorts()) {
        SCOPED_TRACE(port);
        const auto name = serviceName(port);
        if (port == 123 || port == 161) {
            EXPECT_FALSE(name.has_value());
            continue;
        }
        ASSERT_TRUE(name.has_value());
        ASSERT_FALSE(name->empty());
        EXPECT_NE(name->front(), ' ');
        EXPECT_NE(name->back(), ' ');
    }
}

TEST(ServiceNames, ThreadsRacingOnTheFirstCallsSeeTheSameTable)
{
    // The first calls race on purpose: the table must be built once and read safely.
    using Seen = std::vector<std::pair<std::uint16_t, std::string_view>>;
    std::vector<Seen> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&found = seen[t]] {
            for (unsigned port = 0; port <= 65535; ++port) {
                if (const auto name = serviceName(static_cast<std::uint16_t>(port)))
                    found.emplace_back(static_cast<std::uint16_t>(port), *name);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_FALSE(seen[0].empty());
    for (std::size_t t = 1; t < seen.size(); ++t)
        EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
    for (const auto& [port, name] : seen[0]) {
        EXPECT_FALSE(name.empty()) << port;
        EXPECT_EQ(name, serviceName(port)) << port;
    }
}

TEST(ScanResult, FormatsLatencyWithOneDecimal)
{
    const struct
    {
        std::chrono::nanoseconds latency;
        const char* text;
    } cases[] = {
        {45600us, "45.6 ms"}, {12345us, "12.3 ms"}, {0ns, "0.0 ms"},
        {999999ns, "1.0 ms"}, {2s, "2000.0 ms"},    {3s + 250us, "3000.2 ms"},
    };
    for (const auto& c : cases) {
        ScanResult result;
        result.latency = c.latency;
        EXPECT_EQ(result.formattedLatency(), std::optional<std::string>(c.text));
    }
    EXPECT_FALSE(ScanResult{}.formattedLatency().has_value());
}

TEST(ScanResult, EveryResultGetsItsOwnVersion4Id)
{
    ScanResult a;
    a.host = "example";
    a.port = 22;
    a.isOpen = true;
    ScanResult b = a;
    EXPECT_EQ(a, b);
    b.id = makeUuid();
    EXPECT_NE(a, b); // same host, port and state, still different values

    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string text = toString(ScanResult{}.id);
        ASSERT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(CommonPorts, FiftyDistinctPortsInAscendingOrder)
{
    const auto& ports = commonPorts();
    EXPECT_EQ(ports.size(), 50u);
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
    EXPECT_EQ(std::adjacent_find(ports.begin(), ports.end()), ports.end());
    EXPECT_EQ(ports.front(), 20);
    EXPECT_EQ(ports.back(), 27018);
}

} // namespace
} // namespace wharvel
