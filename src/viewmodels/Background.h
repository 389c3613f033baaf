#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <utility>

namespace wharvel {

// The pool that view models run blocking service calls on. Larger than the processor
// count because its tasks mostly wait (quit watches, DNS, connect scans), and separate
// from the global pool so they never starve Qt's own users of it. Owned by the
// application object; call it from the GUI thread.
QThreadPool* viewModelThreadPool();

// Runs `work()` on `pool`, then `apply(result)` on the GUI thread if `context` still
// exists by then. The application object serves as the always-alive receiver of the
// queued call; `context` is only looked at on the GUI thread, where it lives.
template <typename Work, typename Apply>
void runThenApply(QThreadPool* pool, QObject* context, Work work, Apply apply)
{
    QPointer<QObject> guard(context);
    pool->start([guard, work = std::move(work), apply = std::move(apply)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, apply = std::move(apply), result = std::move(result)]() mutable {
                if (guard)
                    apply(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace wharvel
