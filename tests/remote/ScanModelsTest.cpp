#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "models/CommonPorts.h"
#include "models/ScanResult.h"
#include "models/ServiceNames.h"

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

TEST(ServiceNames, TableHoldsEveryEntryOnceBuiltFromManyThreads)
{
    // The first calls race on purpose: the table must be built once and read safely.
    std::vector<std::thread> threads;
    std::vector<int> found(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &found] {
            for (unsigned port = 0; port <= 65535; ++port)
                found[static_cast<std::size_t>(t)] +=
                    serviceName(static_cast<std::uint16_t>(port)) ? 1 : 0;
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int count : found)
        EXPECT_EQ(count, 85);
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
