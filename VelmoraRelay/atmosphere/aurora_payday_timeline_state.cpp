/*
 * Keeps one animation time for a set of running users and ticks a timer while the set is not
 * empty. Joining or leaving changes the set and re-plans the timer; each tick turns the clock's
 * current date into an accumulated time and emits it. The frame dates are dropped when the last
 * user leaves, while the accumulator lives on for the next start.
 */
#include "VelmoraRelay/atmosphere/aurora_payday_timeline_state.h"

#include "VelmoraRelay/platform/clock.h"

#include <QQuickWindow>

#include <algorithm>

namespace velmora {

namespace {

constexpr char kSharedName[] = "velmoraSharedAuroraTimeline";

} // namespace

AuroraPaydayTimelineState::AuroraPaydayTimelineState(QObject* parent)
    : QObject(parent), m_clock(&SystemClock::shared())
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AuroraPaydayTimelineState::tick);
}

AuroraPaydayTimelineState::~AuroraPaydayTimelineState() = default;

AuroraPaydayTimelineState* AuroraPaydayTimelineState::shared(const QQuickWindow* window)
{
    if (!window)
        return nullptr;
    return window->findChild<AuroraPaydayTimelineState*>(QLatin1String(kSharedName), Qt::FindDirectChildrenOnly);
}

AuroraPaydayTimelineState* AuroraPaydayTimelineState::installShared(QQuickWindow* window)
{
    if (!window)
        return nullptr;
    if (AuroraPaydayTimelineState* existing = shared(window))
        return existing;
    auto* timeline = new AuroraPaydayTimelineState(window);
    // The name is what `shared` searches for among the window's direct children; without it a
    // second call would create another timeline.
    timeline->setObjectName(QLatin1String(kSharedName));
    return timeline;
}

void AuroraPaydayTimelineState::setClock(Clock* clock)
{
    m_clock = clock ? clock : &SystemClock::shared();
}

double AuroraPaydayTimelineState::now() const { return m_clock->nowSecondsSinceEpoch(); }

double AuroraPaydayTimelineState::frame(double date, double speed, bool running)
{
    // A date earlier than the latest is replaced by it: after 100.0, a frame dated 99.5 counts as
    // 100.0.
    const double f = m_latestFrameDate ? std::max(*m_latestFrameDate, date) : date;
    m_latestFrameDate = f;
    return m_accumulator.advance(f, speed, running);
}

void AuroraPaydayTimelineState::reset()
{
    m_accumulator.pause();
    m_latestFrameDate.reset();
}

void AuroraPaydayTimelineState::join(const QObject* user, double speed, std::chrono::milliseconds interval)
{
    const auto found = std::find_if(m_users.begin(), m_users.end(), [&](const User& u) { return u.id == user; });
    if (found != m_users.end()) {
        // Updating in place keeps the user's position, and the front of the list sets the speed in
        // `tick`.
        found->speed = speed;
        found->interval = interval;
    } else {
        const bool starts = m_users.isEmpty();
        m_users.append(User{user, speed, interval});
        // The first running frame only notes its date: no jump by the time spent paused.
        if (starts)
            frame(now(), speed, true);
    }
    scheduleTicks();
}

void AuroraPaydayTimelineState::leave(const QObject* user)
{
    const qsizetype removed = m_users.removeIf([&](const User& u) { return u.id == user; });
    if (removed == 0)
        return;
    if (m_users.isEmpty()) {
        m_timer.stop();
        reset();
        return;
    }
    scheduleTicks();
}

void AuroraPaydayTimelineState::scheduleTicks()
{
    if (m_users.isEmpty())
        return;
    std::chrono::milliseconds shortest = m_users.front().interval;
    for (const User& u : std::as_const(m_users))
        shortest = std::min(shortest, u.interval);
    // A zero interval would make the timer fire on every pass of the event loop.
    shortest = std::max(shortest, std::chrono::milliseconds(1));
    // Starting a running timer begins its wait again, so repeated joins with an unchanged interval
    // must not restart it or they could keep postponing the tick.
    if (!m_timer.isActive() || m_timer.intervalAsDuration() != shortest)
        m_timer.start(shortest);
}

void AuroraPaydayTimelineState::tick()
{
    if (m_users.isEmpty()) {
        m_timer.stop();
        return;
    }
    emit advanced(frame(now(), m_users.front().speed, true));
}

} // namespace velmora

#include "moc_aurora_payday_timeline_state.cpp"
