// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateVersion.h"

#include <string>

#include <gtest/gtest.h>

namespace wharvel {
namespace {

struct VersionCase
{
    const char* older;
    const char* newer;
};

class VersionOrderTest : public testing::TestWithParam<VersionCase>
{};

TEST_P(VersionOrderTest, OrdersBothWays)
{
    const auto [older, newer] = GetParam();
    EXPECT_TRUE(compareVersions(older, newer) < 0) << older << " < " << newer;
    EXPECT_TRUE(compareVersions(newer, older) > 0) << newer << " > " << older;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionOrderTest,
    testing::Values(VersionCase{"1.9", "1.10"}, VersionCase{"1.9.9", "1.10.0"},
                    VersionCase{"0.1.0", "0.2"}, VersionCase{"2", "10"},
                    VersionCase{"1.2", "1.2.1"}, VersionCase{"2.0-beta", "2.0"},
                    VersionCase{"2.0-beta.2", "2.0-beta.10"}, VersionCase{"2.0b2", "2.0b10"},
                    VersionCase{"2.0-alpha", "2.0-beta"}, VersionCase{"2.0-rc.1", "2.0.1"},
                    VersionCase{"2.0-beta.1", "2.0-beta.1.1"},
                    VersionCase{"99999999999999999999998", "99999999999999999999999"},
                    VersionCase{"", "0.0.1"}));

TEST(VersionEquality, EquivalentSpellingsAreEqual)
{
    for (const auto& [a, b] :
         {std::pair{"1.0", "1.0.0"}, std::pair{"v1.2", "1.2"}, std::pair{"1.2+build.7", "1.2"},
          std::pair{"01.002", "1.2"}, std::pair{"1.2-beta1", "1.2-beta.1"}}) {
        EXPECT_TRUE(compareVersions(a, b) == 0) << a << " == " << b;
    }
}

} // namespace
} // namespace wharvel
