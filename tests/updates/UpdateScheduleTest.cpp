// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateSchedule.h"

#include <QDateTime>
#include <chrono>
#include <optional>

#include <gtest/gtest.h>

namespace wharvel {
namespace {

using namespace std::chrono_literals;

// When the schedule looks next, from the state alone: the timers themselves are exercised
// through the updater in UpdaterTest.
TEST(UpdateScheduleTest, NextLookFollowsTheAnswerTheLastCheckAndTheHourlyCap)
{
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2026-12-07T10:00:00Z"), Qt::ISODate);
    const auto ago = [&](std::chrono::minutes minutes) {
        return now.addSecs(-minutes.count() * 60);
    };
    struct Case
    {
        const char* name;
        UpdateScheduleState state;
        std::chrono::milliseconds interval;
        std::optional<std::chrono::milliseconds> expected;
    };
    const auto state = [](bool running, std::optional<bool> automatic, bool launchedBefore,
                          QDateTime last) {
        UpdateScheduleState s;
        s.running = running;
        s.idle = true;
        s.automatic = automatic;
        s.launchedBefore = launchedBefore;
        s.lastCheck = std::move(last);
        return s;
    };
    const Case cases[] = {
        {"not started, or no key", state(false, true, true, {}), 24h, std::nullopt},
        {"never asked, first launch: nothing", state(true, std::nullopt, false, {}), 24h,
         std::nullopt},
        {"never asked, later launch: the question when the first check would be due",
         state(true, std::nullopt, true, {}), 24h, 30s},
        {"refused", state(true, false, true, ago(48h)), 24h, std::nullopt},
        {"never checked: the first check", state(true, true, true, {}), 24h, 30s},
        {"overdue: the first check's delay", state(true, true, true, ago(48h)), 24h, 30s},
        {"due in ten minutes", state(true, true, true, ago(24h - 10min)), 24h, 10min},
        {"due in a day: looked at again within the hour", state(true, true, true, ago(0min)), 24h,
         1h},
        {"a check in the future (the clock went back): as if overdue",
         state(true, true, true, now.addDays(1)), 24h, 30s},
        {"an interval shorter than the cap", state(true, true, true, ago(2min)), 10min, 8min},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpdateSchedule::nextLook(c.state, now, c.interval, 30s), c.expected);
    }
}

} // namespace
} // namespace wharvel
