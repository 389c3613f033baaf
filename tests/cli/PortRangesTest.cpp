// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/PortRanges.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wharvel {
namespace {

using PortVector = std::vector<std::uint16_t>;

TEST(PortRanges, ParsesPortsAndRangesInOrderWithoutRepeats)
{
    const struct
    {
        const char* text;
        PortVector ports;
    } cases[] = {
        {"22", {22}},
        {"0", {0}},
        {"65535", {65535}},
        {"22,80,443", {22, 80, 443}},
        {" 443 , 22 ", {443, 22}},
        {"5-8", {5, 6, 7, 8}},
        {"9 - 9", {9}},
        {"80,1-3,2,80", {80, 1, 2, 3}},
        {"65534-65535", {65534, 65535}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = cli::parsePortRanges(c.text);
        ASSERT_TRUE(parsed.hasValue()) << parsed.error();
        EXPECT_EQ(*parsed, c.ports);
    }
    const auto full = cli::parsePortRanges("1-65535");
    ASSERT_TRUE(full.hasValue());
    EXPECT_EQ(full->size(), 65535u);
}

TEST(PortRanges, RejectsMalformedListsWithTheReason)
{
    const struct
    {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "empty"},
        {"  ", "empty"},
        {"22,", "empty item"},
        {",22", "empty item"},
        {"22,,80", "empty item"},
        {"65536", "outside 0-65535"},
        {"1-70000", "outside 0-65535"},
        {"99999999999999999999", "outside 0-65535"},
        {"-1", "not a port"},
        {"+22", "not a port"},
        {"0x16", "not a port"},
        {"ssh", "not a port"},
        {"1-2-3", "not a port"},
        {"1-", "not a port"},
        {"22 80", "not a port"},
        {"100-20", "ends before it starts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = cli::parsePortRanges(c.text);
        ASSERT_FALSE(parsed.hasValue());
        EXPECT_NE(parsed.error().find(c.reason), std::string::npos) << parsed.error();
    }
}

} // namespace
} // namespace wharvel
