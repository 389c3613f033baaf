// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <utility>

#include "concurrency/Executor.h"

namespace wharvel {

// Lets go of `value` so that, when this was its last owner, it is destroyed by a job on
// `executor` rather than by the caller: freeing tens of thousands of socket records takes
// long enough to drop a frame on the GUI thread. A value someone else still holds is only
// let go of here (its last owner frees it), and so is an empty container, which is cheap to
// free and not worth a job.
template <typename T> void releaseOnWorker(Executor& executor, std::shared_ptr<T> value)
{
    if (!value || value.use_count() != 1)
        return;
    if constexpr (requires { value->empty(); }) {
        if (value->empty())
            return;
    }
    executor.post([value = std::move(value)]() mutable { value.reset(); });
}

} // namespace wharvel
