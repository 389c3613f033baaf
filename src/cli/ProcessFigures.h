// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace wharvel::cli {

// Resident memory in 1024-based units: "512 bytes", "12 KB", "45.2 MB", "1.25 GB".
// Kilobytes are whole, megabytes carry one decimal and larger units two; trailing zeros
// are dropped ("1 MB", not "1.0 MB").
std::string formatMemory(std::uint64_t bytes);

// One decimal and a percent sign: "12.5%", "0.0%".
std::string formatCpuPercent(double percent);

// Time since `startDate` (seconds since the Unix epoch) at `now`: "3d 4h", "2h 5m", "1m",
// "0m"; a start in the future counts as now.
std::string formatUptime(double startDate, double now);

} // namespace wharvel::cli
