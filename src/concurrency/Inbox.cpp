// SPDX-License-Identifier: GPL-3.0-or-later
#include "concurrency/Inbox.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <deque>
#include <mutex>
#include <utility>

namespace wharvel {

struct InboxState
{
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    // Null once the inbox is gone: later posts are dropped.
    QObject* receiver = nullptr;
    // How many drains are running (a job may spin a nested event loop).
    int draining = 0;
};

namespace {

// Lives on the inbox's thread; its only task is to run the queued jobs when woken.
class InboxReceiver final : public QObject
{
    Q_OBJECT

public:
    explicit InboxReceiver(std::shared_ptr<InboxState> state) : m_state(std::move(state)) {}

    Q_INVOKABLE void drain()
    {
        // A job may destroy the inbox, and with it this receiver: from here on only the
        // state, held by this copy, is touched.
        const std::shared_ptr<InboxState> state = m_state;
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard lock(state->mutex);
            jobs.swap(state->jobs);
            ++state->draining;
        }
        while (!jobs.empty()) {
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            job();
            job = nullptr;
            std::lock_guard lock(state->mutex);
            if (!state->receiver)
                break; // the inbox went: the jobs behind are dropped with `jobs`
        }
        std::lock_guard lock(state->mutex);
        --state->draining;
    }

private:
    std::shared_ptr<InboxState> m_state;
};

} // namespace

Inbox::Inbox(QThread* thread) : m_state(std::make_shared<InboxState>())
{
    auto* receiver = new InboxReceiver(m_state);
    if (thread && thread != QThread::currentThread())
        receiver->moveToThread(thread);
    m_state->receiver = receiver;
}

Inbox::~Inbox()
{
    std::deque<std::function<void()>> dropped; // released after the lock is let go
    QObject* receiver = nullptr;
    bool draining = false;
    {
        std::lock_guard lock(m_state->mutex);
        receiver = std::exchange(m_state->receiver, nullptr);
        dropped.swap(m_state->jobs);
        draining = m_state->draining > 0;
    }
    // Destroyed from one of its own jobs, the receiver is still inside drain(): Qt deletes it
    // once that returns.
    if (draining)
        receiver->deleteLater();
    else
        delete receiver;
}

void Inbox::post(std::function<void()> job)
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->receiver)
        return;
    const bool wake = m_state->jobs.empty();
    m_state->jobs.push_back(std::move(job));
    // Queued under the lock, so the receiver cannot be deleted in between; a wake-up still
    // queued when it is deleted is discarded by Qt.
    if (wake)
        QMetaObject::invokeMethod(m_state->receiver, "drain", Qt::QueuedConnection);
}

} // namespace wharvel

#include "Inbox.moc"
