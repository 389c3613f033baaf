// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace wharvel {

// Raises the soft RLIMIT_NOFILE to the hard limit, once per process.
void raiseDescriptorLimit();

} // namespace wharvel
