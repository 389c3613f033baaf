#pragma once

namespace wharvel {

// Raises the soft RLIMIT_NOFILE to the hard limit, once per process.
void raiseDescriptorLimit();

} // namespace wharvel
