/*
 * Derives each wall-clock form from one virtual millisecond count, which comes either from the
 * system or from a clock moved by hand. The manual clock keeps its two times and the scheduler
 * pointer under one mutex. advance() fixes the target time first, lets an attached scheduler work
 * up to it, and then moves the clock the rest of the way.
 */
#include "VelmoraRelay/platform/clock.h"

#include "VelmoraRelay/platform/scheduler.h"

#include <QDateTime>

namespace velmora {

QDateTime Clock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(nowEpochMilliseconds(), Qt::UTC);
}

qint64 Clock::nowEpochSeconds() const
{
    // Integer division truncates toward zero, as the conversion of a fractional time does.
    return nowEpochMilliseconds() / 1000;
}

double Clock::nowSecondsSinceEpoch() const
{
    return double(nowEpochMilliseconds()) / 1000.0;
}

SystemClock& SystemClock::shared()
{
    static SystemClock clock;
    return clock;
}

qint64 SystemClock::nowEpochMilliseconds() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

Clock::Monotonic SystemClock::monotonic() const
{
    return std::chrono::duration_cast<Monotonic>(std::chrono::steady_clock::now().time_since_epoch());
}

ManualClock::ManualClock(qint64 epochMilliseconds)
    : m_epochMilliseconds(epochMilliseconds)
{
}

ManualClock::~ManualClock()
{
    Q_ASSERT_X(!m_scheduler, "ManualClock", "destroy the attached ManualScheduler first");
}

qint64 ManualClock::nowEpochMilliseconds() const
{
    std::lock_guard lock(m_mutex);
    return m_epochMilliseconds;
}

Clock::Monotonic ManualClock::monotonic() const
{
    std::lock_guard lock(m_mutex);
    return m_monotonic;
}

void ManualClock::setNow(const QDateTime& now)
{
    setNowEpochMilliseconds(now.toMSecsSinceEpoch());
}

void ManualClock::setNowEpochMilliseconds(qint64 epochMilliseconds)
{
    std::lock_guard lock(m_mutex);
    m_epochMilliseconds = epochMilliseconds;
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    if (by < std::chrono::milliseconds::zero())
        by = std::chrono::milliseconds::zero();
    ManualScheduler* scheduler = nullptr;
    Monotonic target;
    {
        std::lock_guard lock(m_mutex);
        target = m_monotonic + by;
        scheduler = m_scheduler;
    }
    // Runs with the mutex released: scheduled work that reads this clock would otherwise block on
    // it.
    if (scheduler)
        scheduler->runUntil(target);
    // Does nothing when the clock already stands at the target.
    moveTo(target);
}

void ManualClock::attach(ManualScheduler* scheduler)
{
    std::lock_guard lock(m_mutex);
    Q_ASSERT_X(!m_scheduler, "ManualClock", "one ManualScheduler per clock");
    m_scheduler = scheduler;
}

void ManualClock::detach(ManualScheduler* scheduler)
{
    std::lock_guard lock(m_mutex);
    // A scheduler that is not the attached one cannot clear the pointer.
    if (m_scheduler == scheduler)
        m_scheduler = nullptr;
}

void ManualClock::moveTo(Monotonic monotonic)
{
    std::lock_guard lock(m_mutex);
    if (monotonic <= m_monotonic)
        return;
    const Monotonic step = monotonic - m_monotonic;
    m_monotonic = monotonic;
    // Added rather than assigned, so that a difference made by setNow() survives: after a step of
    // 250 ms the wall time is 250 ms past whatever was set.
    m_epochMilliseconds += std::chrono::duration_cast<std::chrono::milliseconds>(step).count();
}

} // namespace velmora
