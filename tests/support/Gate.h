// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wharvel::test {

// Holds back a fake service call on a worker thread until the test opens it, so a test
// can act while the call is in flight. `waitOpen` gives up after a generous bound so a
// broken test fails instead of hanging.
class Gate
{
public:
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

    // Called by the fake on the worker thread; also records that a call has arrived.
    bool waitOpen(std::chrono::seconds bound = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        ++m_arrivals;
        m_changed.notify_all();
        return m_changed.wait_for(lock, bound, [this] { return m_open; });
    }

    // Waits on the test thread until `count` calls have reached the gate.
    bool waitArrivals(int count, std::chrono::seconds bound = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_arrivals >= count; });
    }

    int arrivals()
    {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_arrivals = 0;
};

} // namespace wharvel::test
