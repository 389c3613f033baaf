// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/CpuPercent.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace wharvel {
namespace {

TEST(CpuPercentTest, OneProcessorIsAHundredAndOddCountersAreNoUse)
{
    const struct
    {
        const char* what;
        std::uint64_t before, after;
        double elapsed;
        double percent;
    } cases[] = {
        {"idle", 100, 100, 2e9, 0.0},
        {"a quarter", 0, 500'000'000, 2e9, 25.0},
        {"four processors busy, capped", 0, 8'000'000'000, 2e9, 100.0},
        {"the counter went backwards", 500, 100, 2e9, 0.0},
        {"no time passed", 0, 1'000'000'000, 0, 0.0},
        {"the clock went backwards", 0, 1'000'000'000, -1e9, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cpuPercent(c.before, c.after, c.elapsed), c.percent) << c.what;
}

} // namespace
} // namespace wharvel
