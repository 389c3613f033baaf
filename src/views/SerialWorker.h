#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace wharvel {

// One background thread that runs jobs in the order they were posted. Jobs are handed over
// under a standard mutex, so the hand-over is visible to ThreadSanitizer (Qt's own pool
// synchronises in uninstrumented code). The destructor drops jobs not yet started and
// waits for the running one.
class SerialWorker
{
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace wharvel
