#pragma once

#include "VelmoraRelay/atmosphere/atmosphere_time_accumulator.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

class QQuickWindow;

namespace velmora {

class Clock;

// The animation clock of aurora backgrounds: the accumulated time, the date of the latest frame
// any of its users drew, and the frames themselves. Each background has one of its own; a window
// may carry one that every background in it reads instead, so that they all move in step and a
// background made again by navigation continues the window's clock.
//
// It ticks only while at least one user runs (each user stops running while its window is
// hidden or inactive, motion is reduced or it shows a still picture), at most once per the
// shortest interval its running users asked for; every tick advances the clock once, by the
// speed of the user that has been running longest, and tells every user the time. When the last
// user stops, the frame dates are forgotten and the time reached is kept, so the next start goes
// on from it without a jump. Main thread only.
class AuroraPaydayTimelineState : public QObject {
    Q_OBJECT

public:
    explicit AuroraPaydayTimelineState(QObject* parent = nullptr);
    ~AuroraPaydayTimelineState() override;

    // The clock shared by the aurora backgrounds of `window`; none unless one was installed.
    static AuroraPaydayTimelineState* shared(const QQuickWindow* window);
    // Gives `window` its shared clock, owned by the window (once: later calls return it).
    static AuroraPaydayTimelineState* installShared(QQuickWindow* window);

    // The dates of the frames; the system clock unless another is given (it must outlive this).
    void setClock(Clock* clock);

    const AtmosphereTimeAccumulator& accumulator() const { return m_accumulator; }
    const std::optional<double>& latestFrameDate() const { return m_latestFrameDate; }

    // One frame dated `date` (seconds since the epoch): the frame date is the later of `date` and
    // the latest frame date, so the clock never runs backwards and a frame drawn again at the same
    // date adds nothing. Running, the time moves by `speed` times the seconds since the last frame
    // (the first frame after a pause only notes its date); not running, it pauses. Returns the
    // time to draw with.
    double frame(double date, double speed, bool running);
    // Forgets both frame dates; the time reached stays.
    void reset();

    // `user` runs from now on, at `speed`, asking for a frame at most every `interval`; running
    // again only updates its speed and interval.
    void join(const QObject* user, double speed, std::chrono::milliseconds interval);
    void leave(const QObject* user);
    bool isTicking() const { return m_timer.isActive(); }
    // The time between two ticks while ticking.
    std::chrono::milliseconds tickInterval() const { return m_timer.intervalAsDuration(); }
    qsizetype runningUsers() const { return m_users.size(); }

signals:
    // After every tick, with the time to draw.
    void advanced(double time);

private:
    struct User {
        const QObject* id = nullptr;
        double speed = 0;
        std::chrono::milliseconds interval{0};
    };
    double now() const;
    void tick();
    void scheduleTicks();

    Clock* m_clock;
    AtmosphereTimeAccumulator m_accumulator;
    std::optional<double> m_latestFrameDate;
    QList<User> m_users;
    QTimer m_timer;
};

} // namespace velmora
