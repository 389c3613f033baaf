#include "viewmodels/Background.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>

namespace wharvel {

namespace {

// Receives the jobs posted to the GUI thread. A wake-up is queued through Qt's event loop
// only when the inbox goes from empty to not empty; the jobs themselves pass under
// m_mutex.
class GuiInbox final : public QObject
{
    Q_OBJECT

public:
    void post(std::function<void()> job)
    {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            wake = m_jobs.empty();
            m_jobs.push_back(std::move(job));
        }
        if (wake)
            QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    }

    Q_INVOKABLE void drain()
    {
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard lock(m_mutex);
            jobs.swap(m_jobs);
        }
        for (std::function<void()>& job : jobs) {
            job();
            job = nullptr;
        }
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
};

GuiInbox& guiInbox()
{
    // Created on the GUI thread by the first view model and never destroyed: worker
    // threads may still post to it while the process ends.
    static GuiInbox* const inbox = [] {
        auto* created = new GuiInbox;
        if (QCoreApplication::instance())
            created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return *inbox;
}

} // namespace

WorkQueue& viewModelWorkQueue()
{
    guiInbox(); // make sure it exists, created on the GUI thread
    static WorkQueue* const queue =
        new WorkQueue(std::max(16U, std::thread::hardware_concurrency() * 4));
    return *queue;
}

void postToGuiThread(std::function<void()> job)
{
    guiInbox().post(std::move(job));
}

} // namespace wharvel

#include "Background.moc"
