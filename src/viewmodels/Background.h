#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <utility>

#include "viewmodels/WorkQueue.h"

namespace wharvel {

// The threads view models run blocking service calls on. More than the processor count,
// because the jobs mostly wait (quit watches, DNS, connect scans). Lives until the
// process ends.
WorkQueue& viewModelWorkQueue();

// Runs `job` on the GUI thread, from any thread. Jobs run in the order they were posted.
// The hand-over uses a standard mutex, so ThreadSanitizer sees it.
void postToGuiThread(std::function<void()> job);

// Runs `work()` on the work queue, then `apply(result)` on the GUI thread if `context`
// still exists by then. `context` is only looked at on the GUI thread, where it lives.
template <typename Work, typename Apply>
void runThenApply(WorkQueue& queue, QObject* context, Work work, Apply apply)
{
    auto guard = std::make_shared<QPointer<QObject>>(context);
    auto shared = std::make_shared<Apply>(std::move(apply));
    queue.post([guard, shared, work = std::move(work)]() mutable {
        auto result = std::make_shared<decltype(work())>(work());
        // The guard and the callback move on, so they are released on the GUI thread.
        postToGuiThread([guard = std::move(guard), shared = std::move(shared), result] {
            if (*guard)
                (*shared)(std::move(*result));
        });
    });
}

} // namespace wharvel
