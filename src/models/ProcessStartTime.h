// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace wharvel {

// When a process started, in the kernel's own count: clock ticks after boot (starttime in
// /proc/<pid>/stat). With the pid it names one process for the life of the system. It is
// compared exactly, so unlike a wall-clock date it does not move when the clock is set.
struct ProcessStartTime
{
    std::uint64_t ticks = 0;

    bool operator==(const ProcessStartTime&) const = default;
};

} // namespace wharvel
