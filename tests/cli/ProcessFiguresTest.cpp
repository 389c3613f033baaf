// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProcessFigures.h"

#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

using namespace wharvel::cli;

namespace {

TEST(ProcessFigures, MemoryInTwoToTheTenUnits)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {1024 * 1023, "1023 KB"},
        {1024 * 1024 - 1, "1 MB"},
        {1024 * 1024, "1 MB"},
        {47'395'635, "45.2 MB"},
        {1024ULL * 1024 * 1024 * 5 / 4, "1.25 GB"},
        {1024ULL * 1024 * 1024 * 1024 * 3, "3 TB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatMemory(bytes), text) << bytes;
}

TEST(ProcessFigures, UptimeAndCpuPercentText)
{
    const double start = 1'700'000'000;
    const std::pair<double, const char*> uptimes[] = {
        {-30, "0m"},
        {0, "0m"},
        {59.9, "0m"},
        {90, "1m"},
        {2 * 3600 + 5 * 60, "2h 5m"},
        {86399, "23h 59m"},
        {3 * 86400 + 4 * 3600 + 59, "3d 4h"},
    };
    for (const auto& [elapsed, text] : uptimes)
        EXPECT_EQ(formatUptime(start, start + elapsed), text) << elapsed;

    EXPECT_EQ(formatCpuPercent(0), "0.0%");
    EXPECT_EQ(formatCpuPercent(12.5), "12.5%");
    EXPECT_EQ(formatCpuPercent(100), "100.0%");
}

} // namespace
