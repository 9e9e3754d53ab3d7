#pragma once

// The one timer behind the island previews' timeline: it produces entry times on the injected
// clock (by default every 60 s from the moment it starts) and announces each one, so every ring,
// grid, counter and row of a preview redraws at the same entries. It runs only while active (a
// visible window); stopping it costs no further wake-ups. Which entries follow each other is a
// replaceable schedule: a schedule that also stops at each task's freshness and one-hour deadlines
// plugs in through `setSchedule` without changing the previews.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace velmora {

class Clock;

class VelmoraActivityTimelineDriver : public QObject {
    Q_OBJECT
public:
    // The entry after `entryEpochSeconds`; must be later than it.
    using Schedule = std::function<std::int64_t(std::int64_t entryEpochSeconds)>;

    explicit VelmoraActivityTimelineDriver(QObject* parent = nullptr);

    // Not owned; the system clock by default.
    void setClock(const Clock* clock);
    const Clock& clock() const;
    // Replaces the schedule (every 60 s by default); a running driver keeps its current entry and
    // waits for the new schedule's next one.
    void setSchedule(Schedule schedule);

    // Starting takes the clock's present as the first entry and announces it; stopping keeps the
    // last entry.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isRunning() const { return m_timer.isActive(); }

    // The current entry in whole epoch seconds (the clock's present before the first start).
    std::int64_t entryEpochSeconds() const;
    // The next entry of the schedule.
    std::int64_t nextEntryEpochSeconds() const;
    // How long the timer waits for the next entry at the clock's present, in milliseconds.
    std::int64_t millisecondsToNextEntry() const;

public slots:
    // Moves to the next entry that is due at the clock's present (skipping entries a suspended
    // machine missed) and announces it; the timer calls it.
    void advance();

signals:
    void entry(qint64 entryEpochSeconds);

private:
    void arm();

    const Clock* m_clock = nullptr;
    Schedule m_schedule;
    bool m_active = false;
    bool m_started = false;
    std::int64_t m_entry = 0;
    QTimer m_timer;
};

} // namespace velmora
