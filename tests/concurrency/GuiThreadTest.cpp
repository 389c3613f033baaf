// SPDX-License-Identifier: GPL-3.0-or-later
#include "concurrency/GuiThread.h"

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "concurrency/Executor.h"
#include "support/QtWait.h"

namespace wharvel::test {
namespace {

QThread* guiThread()
{
    return QCoreApplication::instance()->thread();
}

TEST(GuiThreadTest, RunThenResolveSettlesOnTheGuiThreadBeforeTheFutureResolves)
{
    Executor executor(2);
    QObject context;
    std::atomic<QThread*> workedOn = nullptr;
    QThread* settledOn = nullptr;
    // What settle leaves behind must already be there when the future is seen finished.
    std::string state;
    QFuture<std::string> future = runThenResolve(
        executor, &context,
        [&workedOn] {
            workedOn = QThread::currentThread();
            return 21;
        },
        [&](int half) {
            settledOn = QThread::currentThread();
            state = "settled";
            return std::to_string(half * 2);
        });
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_FALSE(future.isCanceled());
    EXPECT_EQ(future.result(), "42");
    EXPECT_EQ(state, "settled");
    EXPECT_NE(workedOn.load(), guiThread());
    EXPECT_EQ(settledOn, guiThread());

    // Without a settle step the work's own result resolves it.
    QFuture<int> plain = runThenResolve(executor, &context, [] { return 7; });
    ASSERT_TRUE(waitUntil([&] { return plain.isFinished(); }));
    EXPECT_EQ(plain.result(), 7);
}

TEST(GuiThreadTest, RunThenResolveIsCancelledWhenItsContextGoesFirst)
{
    Executor executor(1);
    std::atomic<bool> release = false;
    bool settled = false;
    auto doomed = std::make_unique<QObject>();
    QFuture<int> future = runThenResolve(
        executor, doomed.get(),
        [&release] {
            while (!release)
                std::this_thread::yield();
            return 1;
        },
        [&settled](int value) {
            settled = true;
            return value;
        });
    doomed.reset();
    release = true;
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_TRUE(future.isCanceled());
    EXPECT_FALSE(settled);
}

} // namespace
} // namespace wharvel::test
