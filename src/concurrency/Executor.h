// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wharvel {

// Runs jobs on background threads: with one thread, one job at a time in the order they
// were posted (a serial queue); with more, jobs start in that order and run side by side.
// Threads start when jobs need them and stay until the executor goes.
//
// Built on the standard mutex and condition variable rather than QThreadPool so that the
// hand-over of a job, and of everything it captures, is visible to ThreadSanitizer: Debian's
// Qt is not built with it, and its own locks look like no synchronisation at all.
class Executor
{
public:
    enum class Priority
    {
        normal,
        // Behind the GUI thread: a window's workers yield the processor to it, so a busy
        // scan or sort never delays a paint or a key press on a small machine. Threads the
        // jobs start inherit it.
        background,
    };

    // `name` names the threads (at most 15 bytes are kept: the kernel's limit), which makes
    // them recognisable in `top -H`, debuggers and sanitizer reports.
    explicit Executor(std::size_t maxThreads, std::string name = {},
                      Priority priority = Priority::normal);
    // Drops the jobs not started yet, then waits for the running ones. Must not be called
    // from one of this executor's own jobs.
    ~Executor();

    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Thread-safe. A job's captures are released on the thread that ran it, before the next
    // job starts there.
    void post(std::function<void()> job);
    // Forgets the jobs not started yet; running ones finish. Their captures are released on
    // the calling thread, after the queue's lock is let go. Returns how many were dropped.
    std::size_t dropPending();
    // Blocks until no job is queued or running. Must not be called from one of its jobs.
    void waitForIdle();

private:
    void run();

    const std::size_t m_maxThreads;
    const std::string m_name;
    const Priority m_priority;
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
