// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "concurrency/Executor.h"

namespace wharvel {

// The window's shared background threads: the view models run their blocking service calls
// here (scans, quits, samples, DNS, connect scans) and the views their file reads and the
// release of big lists. More threads than processors, because the jobs mostly wait. They run
// behind the GUI thread (Executor::Priority::background). Created on first use and kept
// until the process ends.
Executor& backgroundExecutor();

} // namespace wharvel
