/*
 * Turns a single-shot timer into a chain of entry times: arm() waits for the next one, and
 * advance() moves m_entry forward, arms again and emits entry(). The next time is computed from
 * m_entry and not from the moment the timer fired, so a late wake-up doesn't shift the entries
 * that follow.
 */
#include "VelmoraRelay/island/velmora_activity_timeline_driver.h"

#include "VelmoraRelay/platform/clock.h"

#include <algorithm>

namespace velmora {

VelmoraActivityTimelineDriver::VelmoraActivityTimelineDriver(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &VelmoraActivityTimelineDriver::advance);
}

void VelmoraActivityTimelineDriver::setClock(const Clock* clock)
{
    m_clock = clock;
    if (!m_active)
        return;
    // An entry taken on the previous clock means nothing on this one: start again from its now.
    m_entry = this->clock().nowEpochSeconds();
    arm();
    emit entry(m_entry);
}

const Clock& VelmoraActivityTimelineDriver::clock() const
{
    return m_clock ? *m_clock : SystemClock::shared();
}

void VelmoraActivityTimelineDriver::setSchedule(Schedule schedule)
{
    m_schedule = std::move(schedule);
    if (m_active)
        arm();
}

std::int64_t VelmoraActivityTimelineDriver::entryEpochSeconds() const
{
    return m_started ? m_entry : clock().nowEpochSeconds();
}

std::int64_t VelmoraActivityTimelineDriver::nextEntryEpochSeconds() const
{
    const std::int64_t current = entryEpochSeconds();
    const std::int64_t next = m_schedule ? m_schedule(current) : current + 60;
    // A schedule that returns its input or an earlier time is raised to one second later, so the
    // loop in advance() makes progress on each turn.
    return std::max(next, current + 1);
}

std::int64_t VelmoraActivityTimelineDriver::millisecondsToNextEntry() const
{
    const std::int64_t wait = nextEntryEpochSeconds() * 1000 - clock().nowEpochMilliseconds();
    // The cap of 86,400,000 ms fits the int that arm() casts to. An entry 30 hours away wakes
    // advance() after 24, which then waits again.
    return std::clamp<std::int64_t>(wait, 0, 24 * 3600 * 1000);
}

void VelmoraActivityTimelineDriver::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        m_timer.stop();
        return;
    }
    m_started = true;
    m_entry = clock().nowEpochSeconds();
    arm();
    emit entry(m_entry);
}

void VelmoraActivityTimelineDriver::advance()
{
    if (!m_active)
        return;
    const std::int64_t now = clock().nowEpochSeconds();
    std::int64_t next = nextEntryEpochSeconds();
    if (next > now) {
        // Woken early: wait for the entry itself.
        arm();
        return;
    }
    // Entries missed while the machine slept are not replayed one by one: the latest due one is
    // drawn.
    while (next <= now) {
        // nextEntryEpochSeconds() reads m_entry, so it is stored first. By default, with entry 100
        // and clock 250, the loop takes 160 and 220, stops at 280 and announces 220.
        m_entry = next;
        next = nextEntryEpochSeconds();
    }
    arm();
    emit entry(m_entry);
}

void VelmoraActivityTimelineDriver::arm()
{
    m_timer.start(int(millisecondsToNextEntry()));
}

} // namespace velmora

#include "moc_velmora_activity_timeline_driver.cpp"
