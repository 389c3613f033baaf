// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "concurrency/Executor.h"

namespace wharvel {

// The threads the view models run blocking service calls on. More than the processor count,
// because the jobs mostly wait (quit watches, DNS, connect scans). Created on first use and
// kept until the process ends.
Executor& viewModelExecutor();

} // namespace wharvel
