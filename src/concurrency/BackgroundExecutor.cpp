// SPDX-License-Identifier: GPL-3.0-or-later
#include "concurrency/BackgroundExecutor.h"

#include <algorithm>
#include <thread>

namespace wharvel {

Executor& backgroundExecutor()
{
    // Never destroyed: jobs may still be running while the process ends.
    static Executor* const executor =
        new Executor(std::max(16U, std::thread::hardware_concurrency() * 4), "wharvel-bg",
                     Executor::Priority::background);
    return *executor;
}

} // namespace wharvel
