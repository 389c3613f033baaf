// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProcessFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace wharvel::cli {

namespace {

std::string withDecimals(double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

} // namespace

std::string formatMemory(std::uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");

    struct Unit
    {
        const char* name;
        int decimals;
    };
    static constexpr Unit units[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    for (;;) {
        // Move up a unit when rounding at this unit's precision would print 1024 or more.
        const double scale = std::pow(10.0, units[unit].decimals);
        if (std::round(value * scale) / scale < 1024.0 || unit + 1 == std::size(units))
            break;
        value /= 1024.0;
        ++unit;
    }
    return withDecimals(value, units[unit].decimals) + " " + units[unit].name;
}

std::string formatCpuPercent(double percent)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", percent);
    return buffer;
}

std::string formatUptime(double startDate, double now)
{
    const double elapsed = std::max(0.0, now - startDate);
    const auto seconds = static_cast<std::uint64_t>(elapsed);
    const std::uint64_t days = seconds / 86400;
    const std::uint64_t hours = seconds / 3600 % 24;
    const std::uint64_t minutes = seconds / 60 % 60;
    if (days >= 1)
        return std::to_string(days) + "d " + std::to_string(hours) + "h";
    if (hours >= 1)
        return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
    return std::to_string(minutes) + "m";
}

} // namespace wharvel::cli
