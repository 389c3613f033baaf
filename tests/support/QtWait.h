// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace wharvel::test {

// Runs the event loop for a few milliseconds, sleeping while nothing happens.
inline void pumpEvents(std::chrono::milliseconds slice = std::chrono::milliseconds(5))
{
    QEventLoop loop;
    QTimer::singleShot(slice, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `condition` holds or `bound` passes; returns the condition.
// The bound is generous on purpose: it is a hang guard, not a timing claim.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    QDeadlineTimer deadline(bound);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        pumpEvents();
    }
    return true;
}

// Runs the event loop until every event posted to this thread before the call has been
// delivered (queued calls, deferred deletes aside): a marker posted now comes after them.
// For "nothing happened": whatever was on its way has arrived by then.
inline bool deliverPostedEvents()
{
    bool arrived = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&arrived] { arrived = true; }, Qt::QueuedConnection);
    return waitUntil([&arrived] { return arrived; });
}

// Runs the event loop for `duration` (to let things happen that must not).
inline void spin(std::chrono::milliseconds duration)
{
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired())
        pumpEvents();
}

} // namespace wharvel::test
