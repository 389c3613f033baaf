// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateSchedule.h"

#include <QObject>
#include <algorithm>
#include <utility>

namespace wharvel {
namespace {

using namespace std::chrono_literals;

// Look again at least this often: timers stop while the machine sleeps.
constexpr std::chrono::milliseconds maxTimerStep = 1h;

bool isDue(const QDateTime& last, const QDateTime& now, std::chrono::milliseconds interval)
{
    return !last.isValid() || last > now || last.msecsTo(now) >= qint64(interval.count());
}

} // namespace

UpdateSchedule::UpdateSchedule(std::chrono::milliseconds checkInterval,
                               std::chrono::milliseconds firstCheckDelay,
                               std::function<UpdateScheduleState()> state,
                               std::function<void()> checkDue, std::function<void()> askPermission)
    : m_checkInterval(checkInterval), m_firstCheckDelay(firstCheckDelay), m_state(std::move(state)),
      m_checkDue(std::move(checkDue)), m_askPermission(std::move(askPermission))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { onTimer(); });
}

std::optional<std::chrono::milliseconds>
UpdateSchedule::nextLook(const UpdateScheduleState& state, const QDateTime& now,
                         std::chrono::milliseconds checkInterval,
                         std::chrono::milliseconds firstCheckDelay)
{
    if (!state.running)
        return std::nullopt;
    if (!state.automatic) {
        if (state.launchedBefore)
            return firstCheckDelay; // then the question
        return std::nullopt;
    }
    if (!*state.automatic)
        return std::nullopt;
    std::chrono::milliseconds remaining{0};
    if (state.lastCheck.isValid() && state.lastCheck <= now)
        remaining = checkInterval - std::chrono::milliseconds(state.lastCheck.msecsTo(now));
    remaining = std::max(remaining, firstCheckDelay);
    remaining = std::min({remaining, maxTimerStep, checkInterval});
    return std::max(remaining, std::chrono::milliseconds(0));
}

void UpdateSchedule::reschedule()
{
    m_timer.stop();
    const auto next =
        nextLook(m_state(), QDateTime::currentDateTimeUtc(), m_checkInterval, m_firstCheckDelay);
    if (next)
        m_timer.start(*next);
}

std::optional<std::chrono::milliseconds> UpdateSchedule::nextCheckDelay() const
{
    if (!m_timer.isActive())
        return std::nullopt;
    return std::chrono::milliseconds(m_timer.remainingTime());
}

void UpdateSchedule::onTimer()
{
    const UpdateScheduleState state = m_state();
    if (!state.automatic) {
        m_askPermission();
        return;
    }
    if (*state.automatic && state.idle &&
        isDue(state.lastCheck, QDateTime::currentDateTimeUtc(), m_checkInterval))
        m_checkDue();
    else
        reschedule();
}

} // namespace wharvel
