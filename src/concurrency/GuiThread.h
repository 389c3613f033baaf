// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "concurrency/Executor.h"
#include "concurrency/Inbox.h"

namespace wharvel {

// The inbox of the GUI thread. Created by the QCoreApplication's constructor (or, without
// one, on first use, which must then be on the GUI thread) and never destroyed: workers may
// still post to it while the process ends.
Inbox& guiThreadInbox();

// Runs `job` on the GUI thread, from any thread, in the order of posting.
void postToGuiThread(std::function<void()> job);

// Runs `work()` on `executor`, then `apply(result)` on the GUI thread if `context` still
// exists by then. Call it on the GUI thread, where `context` lives: that is the only thread
// that looks at it. The result and `apply` (with its captures) are released on the GUI
// thread, whether it ran or not.
template <typename Work, typename Apply>
void runThenApply(Executor& executor, QObject* context, Work work, Apply apply)
{
    auto guard = std::make_shared<QPointer<QObject>>(context);
    auto shared = std::make_shared<Apply>(std::move(apply));
    executor.post([guard, shared, work = std::move(work)]() mutable {
        auto result = std::make_shared<decltype(work())>(work());
        postToGuiThread([guard = std::move(guard), shared = std::move(shared), result] {
            if (*guard)
                (*shared)(std::move(*result));
        });
    });
}

// runThenApply for a caller that wants a future: `work()` on `executor`, then, on the GUI
// thread while `context` exists, `settle(result)`, whose value resolves the returned future.
// Whatever `settle` changes (a toast, a pending dialog) is in place before anyone waiting on
// the future hears of it. If `context` goes first, `settle` never runs and the future ends
// cancelled (its promise is released unfinished, on the GUI thread).
template <typename Work, typename Settle>
auto runThenResolve(Executor& executor, QObject* context, Work work, Settle settle)
    -> QFuture<std::invoke_result_t<Settle&, std::invoke_result_t<Work&>>>
{
    using Result = std::invoke_result_t<Settle&, std::invoke_result_t<Work&>>;
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> future = promise->future();
    runThenApply(executor, context, std::move(work),
                 [promise, settle = std::move(settle)](auto result) mutable {
                     promise->addResult(settle(std::move(result)));
                     promise->finish();
                 });
    return future;
}

// The same, resolved with `work()`'s result as it is.
template <typename Work> auto runThenResolve(Executor& executor, QObject* context, Work work)
{
    return runThenResolve(executor, context, std::move(work), [](auto result) { return result; });
}

} // namespace wharvel
