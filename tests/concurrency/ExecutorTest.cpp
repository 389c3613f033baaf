// SPDX-License-Identifier: GPL-3.0-or-later
#include "concurrency/Executor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/Gate.h"

namespace wharvel::test {
namespace {

// Counts the jobs running at once and remembers the most seen.
class Occupancy
{
public:
    void enter()
    {
        std::lock_guard lock(m_mutex);
        m_most = std::max(m_most, ++m_now);
    }
    void leave()
    {
        std::lock_guard lock(m_mutex);
        --m_now;
    }
    int most()
    {
        std::lock_guard lock(m_mutex);
        return m_most;
    }

private:
    std::mutex m_mutex;
    int m_now = 0;
    int m_most = 0;
};

// Records the thread its last copy is released on.
struct ReleaseProbe
{
    explicit ReleaseProbe(std::atomic<std::thread::id>& where) : where(where) {}
    ~ReleaseProbe() { where = std::this_thread::get_id(); }
    std::atomic<std::thread::id>& where;
};

// Polls `condition` until it holds; the bound only guards against a hang.
template <typename Condition> bool eventually(Condition condition)
{
    for (int i = 0; i < 20000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Whether a thread of this process is asleep (blocked), as the kernel reports its state.
bool sleeping(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state follows the command name, which is in parentheses and may hold anything.
    const std::size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

TEST(ExecutorTest, OneThreadRunsJobsOneAtATimeInPostingOrder)
{
    Executor executor(1, "test-serial");
    Occupancy occupancy;
    std::vector<int> order; // touched by the one worker only, read after waitForIdle
    for (int i = 0; i < 200; ++i) {
        executor.post([&, i] {
            occupancy.enter();
            order.push_back(i);
            std::this_thread::yield();
            occupancy.leave();
        });
    }
    executor.waitForIdle();
    ASSERT_EQ(order.size(), 200U);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(occupancy.most(), 1);
}

TEST(ExecutorTest, SeveralThreadsRunJobsSideBySideUpToTheLimit)
{
    Executor executor(3);
    Occupancy occupancy;
    Gate gate;
    std::atomic<int> done = 0;
    for (int i = 0; i < 5; ++i) {
        executor.post([&] {
            occupancy.enter();
            gate.waitOpen();
            occupancy.leave();
            ++done;
        });
    }
    // Three jobs wait at the gate together: they run side by side.
    ASSERT_TRUE(gate.waitArrivals(3));
    gate.open();
    executor.waitForIdle();
    EXPECT_EQ(done, 5);
    EXPECT_EQ(occupancy.most(), 3);
    EXPECT_EQ(gate.arrivals(), 5);
}

TEST(ExecutorTest, WaitForIdleWaitsForRunningJobsToo)
{
    Executor executor(2);
    Gate gate;
    std::atomic<bool> finished = false;
    executor.post([&] {
        gate.waitOpen();
        finished = true;
    });
    ASSERT_TRUE(gate.waitArrivals(1));
    // The job ends only once this thread sleeps, inside waitForIdle().
    const pid_t waiter = static_cast<pid_t>(::gettid());
    std::thread opener([&] {
        eventually([&] { return sleeping(waiter); });
        gate.open();
    });
    executor.waitForIdle();
    EXPECT_TRUE(finished);
    opener.join();
}

TEST(ExecutorTest, DropPendingForgetsQueuedJobsAndReleasesThemOnTheCaller)
{
    Executor executor(1);
    Gate gate;
    std::atomic<int> ran = 0;
    executor.post([&] {
        gate.waitOpen();
        ++ran;
    });
    ASSERT_TRUE(gate.waitArrivals(1)); // the first job runs; the next ones queue behind it
    std::atomic<std::thread::id> releasedOn;
    {
        auto probe = std::make_shared<ReleaseProbe>(releasedOn);
        for (int i = 0; i < 4; ++i)
            executor.post([&ran, probe] { ++ran; });
    }
    EXPECT_EQ(executor.dropPending(), 4U);
    EXPECT_EQ(releasedOn.load(), std::this_thread::get_id());
    gate.open();
    executor.waitForIdle();
    EXPECT_EQ(ran, 1);

    // The executor still works afterwards.
    executor.post([&] { ++ran; });
    executor.waitForIdle();
    EXPECT_EQ(ran, 2);
}

TEST(ExecutorTest, DestructionDropsPendingJobsAndWaitsForTheRunningOne)
{
    Gate gate;
    std::atomic<int> started = 0;
    std::atomic<bool> runningFinished = false;
    std::atomic<int> postedLate = 0;
    std::atomic<std::thread::id> releasedOn;
    auto executor = std::make_unique<Executor>(1);
    Executor* raw = executor.get();
    executor->post([&, raw] {
        ++started;
        gate.waitOpen();
        // Posted while the executor is being destroyed: dropped, never run.
        raw->post([&] { ++postedLate; });
        runningFinished = true;
    });
    ASSERT_TRUE(gate.waitArrivals(1));
    {
        auto probe = std::make_shared<ReleaseProbe>(releasedOn);
        executor->post([&started, probe] { ++started; });
    }
    std::atomic<std::thread::id> destroyerId;
    std::thread destroyer([&] {
        destroyerId = std::this_thread::get_id();
        executor.reset();
    });
    // The destructor has dropped the queued job once its captures are gone; it then waits
    // for the running one, which may finish now.
    ASSERT_TRUE(eventually([&] { return releasedOn.load() != std::thread::id(); }));
    EXPECT_FALSE(runningFinished);
    gate.open();
    destroyer.join();
    EXPECT_TRUE(runningFinished);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(postedLate, 0);
    EXPECT_EQ(releasedOn.load(), destroyerId.load());
}

} // namespace
} // namespace wharvel::test
