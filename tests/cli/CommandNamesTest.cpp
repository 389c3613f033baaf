// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandNames.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wharvel::cli {
namespace {

// A mistyped command gets the name it begins or the one within two edits; case counts, and
// a guess far from every name gets nothing.
TEST(CommandNamesTest, ClosestNameToAMistypedCommand)
{
    const std::vector<std::string> names{"list", "kill", "inspect", "scan"};
    EXPECT_EQ(closestName("KILL", names), std::nullopt);
    EXPECT_EQ(closestName("lis", names), "list");
    EXPECT_EQ(closestName("i", names), "inspect");
    EXPECT_EQ(closestName("xx", names), std::nullopt);
    EXPECT_EQ(closestName("inspcet", names), "inspect");
}

} // namespace
} // namespace wharvel::cli
