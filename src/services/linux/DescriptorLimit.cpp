// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/DescriptorLimit.h"

#include <mutex>

#include <sys/resource.h>

namespace wharvel {

void raiseDescriptorLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
            return;
        // An unlimited hard limit cannot be the soft one: the kernel caps descriptors at
        // fs.nr_open. Such systems already allow plenty; a large round number will do.
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? 65536 : limit.rlim_max;
        (void)::setrlimit(RLIMIT_NOFILE, &limit);
    });
}

} // namespace wharvel
