// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace wharvel {

// CPU use between two samples of a process's CPU time, relative to one processor and capped
// at 100; a counter that went backwards counts as no use, and so does no time elapsed (the
// caller decides whether such a pair is worth a figure at all).
double cpuPercent(std::uint64_t previousNanos, std::uint64_t currentNanos, double elapsedNanos);

} // namespace wharvel
