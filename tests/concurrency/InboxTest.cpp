// SPDX-License-Identifier: GPL-3.0-or-later
#include "concurrency/Inbox.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/Executor.h"
#include "concurrency/GuiThread.h"
#include "support/QtWait.h"

namespace wharvel::test {
namespace {

QThread* guiThread()
{
    return QCoreApplication::instance()->thread();
}

// Records the thread its last copy is released on.
struct ReleaseProbe
{
    explicit ReleaseProbe(QThread*& where) : where(where) {}
    ~ReleaseProbe() { where = QThread::currentThread(); }
    QThread*& where;
};

TEST(InboxTest, JobsFromManyThreadsRunOnTheGuiThreadInEachPostersOrder)
{
    constexpr int posters = 4;
    constexpr int jobsEach = 100;
    std::map<int, std::vector<int>> seen; // GUI thread only
    int offThread = 0;
    {
        Executor executor(posters);
        for (int p = 0; p < posters; ++p) {
            executor.post([&seen, &offThread, p] {
                for (int i = 0; i < jobsEach; ++i) {
                    postToGuiThread([&seen, &offThread, p, i] {
                        if (QThread::currentThread() != guiThread())
                            ++offThread;
                        seen[p].push_back(i);
                    });
                }
            });
        }
        executor.waitForIdle();
    }
    ASSERT_TRUE(waitUntil([&] {
        std::size_t total = 0;
        for (const auto& [p, jobs] : seen)
            total += jobs.size();
        return total == posters * jobsEach;
    }));
    EXPECT_EQ(offThread, 0);
    for (const auto& [p, jobs] : seen) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(std::is_sorted(jobs.begin(), jobs.end()));
    }
}

TEST(InboxTest, RunThenApplyAppliesOnTheGuiThreadOnlyWhileTheContextLives)
{
    Executor executor(2);
    QThread* workedOn = nullptr;
    QThread* appliedOn = nullptr;
    int applied = 0;
    QObject context;
    runThenApply(
        executor, &context,
        [&workedOn] {
            workedOn = QThread::currentThread();
            return 42;
        },
        [&](int result) {
            appliedOn = QThread::currentThread();
            applied = result;
        });
    ASSERT_TRUE(waitUntil([&] { return applied == 42; }));
    EXPECT_NE(workedOn, guiThread());
    EXPECT_EQ(appliedOn, guiThread());

    // The context goes before the result arrives: nothing is applied, and the callback's
    // captures are still released on the GUI thread.
    QThread* releasedOn = nullptr;
    bool lateApply = false;
    std::atomic<bool> release = false;
    auto doomed = std::make_unique<QObject>();
    {
        auto probe = std::make_shared<ReleaseProbe>(releasedOn);
        runThenApply(
            executor, doomed.get(),
            [&release] {
                while (!release)
                    std::this_thread::yield();
                return 1;
            },
            [&lateApply, probe](int) { lateApply = true; });
    }
    doomed.reset();
    release = true;
    ASSERT_TRUE(waitUntil([&] { return releasedOn != nullptr; }));
    EXPECT_FALSE(lateApply);
    EXPECT_EQ(releasedOn, guiThread());
}

TEST(InboxTest, DestroyingAnInboxDropsItsPendingJobs)
{
    int ran = 0;
    QThread* releasedOn = nullptr;
    {
        Inbox inbox;
        auto probe = std::make_shared<ReleaseProbe>(releasedOn);
        for (int i = 0; i < 3; ++i)
            inbox.post([&ran, probe] { ++ran; });
        probe.reset();
        EXPECT_EQ(releasedOn, nullptr);
    } // the wake-up is still queued: the event loop has not run
    EXPECT_EQ(releasedOn, guiThread());
    ASSERT_TRUE(deliverPostedEvents()); // the stale wake-up finds no receiver
    EXPECT_EQ(ran, 0);
}

TEST(InboxTest, AJobThatDestroysItsInboxDropsTheJobsBehindIt)
{
    auto inbox = std::make_unique<Inbox>();
    std::vector<int> ran;
    inbox->post([&] { ran.push_back(1); });
    inbox->post([&] {
        ran.push_back(2);
        inbox.reset();
    });
    inbox->post([&] { ran.push_back(3); });
    ASSERT_TRUE(waitUntil([&] { return !inbox; }));
    ASSERT_TRUE(deliverPostedEvents());
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(InboxTest, AnInboxOnAnotherThreadRunsItsJobsThere)
{
    QThread thread;
    std::atomic<int> ran = 0;
    std::atomic<int> offThread = 0;
    std::vector<int> order; // the inbox's thread only, read after it finished
    {
        Inbox inbox(&thread);
        thread.start();
        Executor executor(1);
        for (int i = 0; i < 50; ++i) {
            executor.post([&, i] {
                inbox.post([&, i] {
                    if (QThread::currentThread() != &thread)
                        ++offThread;
                    order.push_back(i);
                    ++ran;
                });
            });
        }
        executor.waitForIdle();
        ASSERT_TRUE(waitUntil([&] { return ran == 50; }));
        thread.quit();
        thread.wait();
    } // destroyed once its thread has finished
    EXPECT_EQ(offThread, 0);
    ASSERT_EQ(order.size(), 50U);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

} // namespace
} // namespace wharvel::test
