// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace wharvel {

// What the schedule decides on, read from the updater each time it decides.
struct UpdateScheduleState
{
    bool running = false;          // started, with a key, and no question to the user open
    bool idle = false;             // no check, offer, download or installation under way
    std::optional<bool> automatic; // the user's answer on automatic checks; empty: not asked
    bool launchedBefore = false;   // this is not the first launch
    QDateTime lastCheck;           // invalid: never checked
};

// When the automatic checks run. A check is due once `checkInterval` has passed since the
// last one (at the earliest `firstCheckDelay` after the updater starts). Until the user has
// answered whether the updater may check by itself, nothing is checked; from the second
// launch on, the question is asked when the first check would be due, so that a first launch
// is not interrupted. GUI thread only.
class UpdateSchedule final
{
public:
    UpdateSchedule(std::chrono::milliseconds checkInterval,
                   std::chrono::milliseconds firstCheckDelay,
                   std::function<UpdateScheduleState()> state, std::function<void()> checkDue,
                   std::function<void()> askPermission);

    // How long until the schedule should look again, or empty when nothing is to happen by
    // itself. Timers stop while the machine sleeps, so it looks at least hourly.
    static std::optional<std::chrono::milliseconds>
    nextLook(const UpdateScheduleState& state, const QDateTime& now,
             std::chrono::milliseconds checkInterval, std::chrono::milliseconds firstCheckDelay);

    // Decides again from the current state: arms the timer, or stops it.
    void reschedule();
    void stop() { m_timer.stop(); }
    // When the schedule looks next; empty when nothing is scheduled.
    std::optional<std::chrono::milliseconds> nextCheckDelay() const;

private:
    void onTimer();

    const std::chrono::milliseconds m_checkInterval;
    const std::chrono::milliseconds m_firstCheckDelay;
    const std::function<UpdateScheduleState()> m_state;
    const std::function<void()> m_checkDue;
    const std::function<void()> m_askPermission;
    QTimer m_timer;
};

} // namespace wharvel
