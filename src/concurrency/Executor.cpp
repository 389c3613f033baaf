// SPDX-License-Identifier: GPL-3.0-or-later
#include "concurrency/Executor.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace wharvel {

Executor::Executor(std::size_t maxThreads, std::string name, Priority priority)
    : m_maxThreads(maxThreads == 0 ? 1 : maxThreads), m_name(std::move(name)), m_priority(priority)
{}

Executor::~Executor()
{
    {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            dropped.swap(m_jobs);
        }
        m_work.notify_all();
    } // the dropped jobs' captures are released here, before the wait
    for (std::thread& thread : m_threads)
        thread.join();
}

void Executor::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return; // posted by a job still running during destruction: dropped
        m_jobs.push_back(std::move(job));
        if (m_waiting < m_jobs.size() && m_threads.size() < m_maxThreads)
            m_threads.emplace_back([this] { run(); });
    }
    m_work.notify_one();
}

std::size_t Executor::dropPending()
{
    // Destroyed after the lock is let go: a capture's destructor may post again.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_jobs);
        if (m_running == 0)
            m_idle.notify_all();
    }
    return dropped.size();
}

void Executor::waitForIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && m_running == 0; });
}

void Executor::run()
{
    if (!m_name.empty())
        pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    // On Linux the nice value belongs to the thread (PRIO_PROCESS with a thread id), and
    // threads it creates start with it. Raising it needs no privilege; should it fail, the
    // thread keeps the normal priority, which costs the GUI some smoothness, nothing more.
    if (m_priority == Priority::background) {
        constexpr int backgroundNice = 10;
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), backgroundNice) != 0) {
            // Nothing to do: see above.
        }
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_waiting;
        m_work.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        --m_waiting;
        if (m_stopping)
            return; // the destructor took the queue; nothing more starts
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_running;
        lock.unlock();
        job();
        job = nullptr; // captures are released here, on the worker, outside the lock
        lock.lock();
        --m_running;
        if (m_jobs.empty() && m_running == 0)
            m_idle.notify_all();
    }
}

} // namespace wharvel
