#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wharvel {

// A small pool of std::threads running jobs in the order they were posted. Built on the
// standard mutex and condition variable rather than QThreadPool so that every hand-over
// between threads is visible to ThreadSanitizer (Qt's own locks are not instrumented).
class WorkQueue
{
public:
    explicit WorkQueue(std::size_t maxThreads);
    // Runs the jobs already posted, then joins the threads.
    ~WorkQueue();

    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Queues a job; starts a thread when none is idle and the limit allows.
    void post(std::function<void()> job);
    // Blocks until no job is queued or running.
    void waitForIdle();

private:
    void run();

    const std::size_t m_maxThreads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_waiting = 0; // threads waiting for a job
    std::size_t m_running = 0; // jobs being run
    bool m_stopping = false;
};

} // namespace wharvel
