// SPDX-License-Identifier: GPL-3.0-or-later
#include "concurrency/ReleaseOnWorker.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/Executor.h"
#include "support/Gate.h"

namespace wharvel::test {
namespace {

// Where, if anywhere, a value was destroyed; written by whichever thread destroys it and
// read by the test after the executor is idle (its lock orders the two).
class Destruction
{
public:
    void record()
    {
        std::lock_guard lock(m_mutex);
        m_thread = std::this_thread::get_id();
    }
    std::optional<std::thread::id> thread()
    {
        std::lock_guard lock(m_mutex);
        return m_thread;
    }

private:
    std::mutex m_mutex;
    std::optional<std::thread::id> m_thread;
};

// A list as the window keeps them: empty() decides whether freeing it is worth a job.
struct ProbedList
{
    ProbedList(Destruction& destruction, std::size_t size) : destruction(destruction), items(size)
    {}
    ~ProbedList() { destruction.record(); }
    bool empty() const { return items.empty(); }

    Destruction& destruction;
    std::vector<std::string> items;
};

// Any other value: always released on the worker when this was its last owner.
struct ProbedValue
{
    explicit ProbedValue(Destruction& destruction) : destruction(destruction) {}
    ~ProbedValue() { destruction.record(); }
    Destruction& destruction;
};

TEST(ReleaseOnWorkerTest, TheLastOwnerOfABigValueHasItFreedOnTheExecutor)
{
    Executor executor(1, "test-release");
    struct Case
    {
        const char* name;
        bool list;
        std::size_t size;
        bool onWorker;
    };
    const Case cases[] = {
        {"a list with records", true, 10'000, true},
        {"an empty list: cheap, freed right here", true, 0, false},
        {"a value without empty()", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Destruction destruction;
        if (c.list)
            releaseOnWorker(executor, std::make_shared<const ProbedList>(destruction, c.size));
        else
            releaseOnWorker(executor, std::make_shared<ProbedValue>(destruction));
        executor.waitForIdle();
        ASSERT_TRUE(destruction.thread());
        EXPECT_EQ(*destruction.thread() != std::this_thread::get_id(), c.onWorker);
    }
}

TEST(ReleaseOnWorkerTest, AValueStillHeldElsewhereIsLeftToItsLastOwner)
{
    Executor executor(1, "test-release");
    // The worker is busy: a job posted now would hold its copy until the gate opens.
    Gate gate;
    executor.post([&] { gate.waitOpen(); });
    ASSERT_TRUE(gate.waitArrivals(1));

    Destruction destruction;
    auto kept = std::make_shared<const ProbedList>(destruction, 10'000);
    releaseOnWorker(executor, kept);
    // The remaining owner frees it where it lets go, without waiting for the worker.
    kept.reset();
    ASSERT_TRUE(destruction.thread());
    EXPECT_EQ(*destruction.thread(), std::this_thread::get_id());

    // Nothing at all is fine too.
    releaseOnWorker(executor, std::shared_ptr<const ProbedList>());
    gate.open();
    executor.waitForIdle();
}

} // namespace
} // namespace wharvel::test
