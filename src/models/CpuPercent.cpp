// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/CpuPercent.h"

#include <algorithm>

namespace wharvel {

double cpuPercent(std::uint64_t previousNanos, std::uint64_t currentNanos, double elapsedNanos)
{
    if (elapsedNanos <= 0)
        return 0;
    const double delta =
        currentNanos > previousNanos ? static_cast<double>(currentNanos - previousNanos) : 0.0;
    return std::min(delta / elapsedNanos * 100.0, 100.0);
}

} // namespace wharvel
