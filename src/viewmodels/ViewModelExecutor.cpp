// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/ViewModelExecutor.h"

#include <algorithm>
#include <thread>

namespace wharvel {

Executor& viewModelExecutor()
{
    // The window's scans, filters and groupings yield to its GUI thread.
    static Executor* const executor =
        new Executor(std::max(16U, std::thread::hardware_concurrency() * 4), "wharvel-vm",
                     Executor::Priority::background);
    return *executor;
}

} // namespace wharvel
