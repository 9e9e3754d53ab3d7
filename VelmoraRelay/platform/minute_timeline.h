#pragma once

// The periodic timeline of a view whose texts move once a minute (ages, reset times, the
// atmosphere's signals): it ticks every 60 s counted from the moment the view starts it (when the
// view is shown), and the view draws the time of each tick.
//
// Views that start together share one wait: one window coming on screen starts its page's models
// and its cards a few hundred milliseconds apart, in the order they are made, and every follower
// started within the join window after the first joins that first one's anchor. All of them then
// tick in one turn of the event loop at the anchor + 60 s, + 120 s, ..., which makes the minute
// one wake-up and one frame; each of them keeps its own start to within the join window. A view
// started later (another show, another page) gets an anchor of its own. A wait is armed only while
// some follower of its anchor runs, so a hidden window, whose views stop their timelines, leaves
// nothing to wake for.
//
// The schedule counts on the clock's monotonic time (a change of the wall clock moves no tick);
// the waits go through the injected scheduler, so tests drive both with a ManualClock. Main thread
// only (the thread the timelines object was made on).

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class MinuteTimeline;

class MinuteTimelines final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPeriod{60'000};
    // How long after an anchor's start a starting follower still joins it.
    static constexpr std::chrono::milliseconds kJoinWindow{750};

    MinuteTimelines(const Clock& clock, Scheduler& scheduler, QObject* parent = nullptr);
    ~MinuteTimelines() override;

    // The process's timelines on the system clock and scheduler, made on first use, or the ones
    // put in their place.
    static MinuteTimelines& shared();
    // Puts other timelines in the place of the shared ones for the followers that start from now
    // on (null: the system's again); returns the ones replaced. A test drives a whole page's
    // followers this way.
    static MinuteTimelines* replaceShared(MinuteTimelines* timelines);

    const Clock& clock() const { return m_clock; }
    // The waits armed: one for each anchor that has a running follower.
    int armedWaits() const;
    // The followers that run, on every anchor.
    int runningFollowers() const;

private:
    friend class MinuteTimeline;
    struct Anchor;

    std::shared_ptr<Anchor> join(MinuteTimeline* follower);
    void leave(const std::shared_ptr<Anchor>& anchor, MinuteTimeline* follower);
    void arm(const std::shared_ptr<Anchor>& anchor);
    void fire(const std::shared_ptr<Anchor>& anchor);

    const Clock& m_clock;
    Scheduler& m_scheduler;
    std::vector<std::shared_ptr<Anchor>> m_anchors;
};

// A view's timeline: while it runs, `ticked` is emitted every 60 s after its start (or after the
// start of the anchor it joined). Stopping or destroying it stops its ticks; starting it again is
// a new start.
class MinuteTimeline final : public QObject {
    Q_OBJECT
public:
    explicit MinuteTimeline(QObject* parent = nullptr);
    ~MinuteTimeline() override;

    // Follows other timelines (null: the shared ones). A running timeline starts again on them.
    void setTimelines(MinuteTimelines* timelines);
    MinuteTimelines& timelines() const;

    void setRunning(bool running);
    void start() { setRunning(true); }
    void stop() { setRunning(false); }
    bool isRunning() const { return m_anchor != nullptr; }
    // While running: the monotonic time its ticks count from.
    std::optional<Clock::Monotonic> anchorTime() const;

signals:
    void ticked();

private:
    friend class MinuteTimelines;

    QPointer<MinuteTimelines> m_timelines;
    // While running: the timelines joined and the anchor there.
    QPointer<MinuteTimelines> m_joined;
    std::shared_ptr<MinuteTimelines::Anchor> m_anchor;
};

} // namespace velmora
