#include "VelmoraRelay/platform/minute_timeline.h"

#include <algorithm>
#include <utility>

namespace velmora {

struct MinuteTimelines::Anchor {
    Clock::Monotonic start{};
    // Ticks delivered so far.
    std::int64_t ticks = 0;
    ScheduledWork wait;
    // Running followers, in the order they started.
    std::vector<MinuteTimeline*> followers;
};

MinuteTimelines::MinuteTimelines(const Clock& clock, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_clock(clock), m_scheduler(scheduler)
{
}

MinuteTimelines::~MinuteTimelines()
{
    for (const std::shared_ptr<Anchor>& anchor : m_anchors) {
        anchor->wait.cancel();
        for (MinuteTimeline* follower : anchor->followers)
            follower->m_anchor.reset();
    }
}

namespace {

MinuteTimelines* g_replacement = nullptr;

} // namespace

MinuteTimelines& MinuteTimelines::shared()
{
    if (g_replacement)
        return *g_replacement;
    // Kept for the life of the process; followers may outlive any owner.
    static MinuteTimelines* const timelines = new MinuteTimelines(SystemClock::shared(), SystemScheduler::shared());
    return *timelines;
}

MinuteTimelines* MinuteTimelines::replaceShared(MinuteTimelines* timelines)
{
    return std::exchange(g_replacement, timelines);
}

int MinuteTimelines::armedWaits() const
{
    return static_cast<int>(std::count_if(m_anchors.begin(), m_anchors.end(),
                                          [](const std::shared_ptr<Anchor>& a) { return a->wait.isPending(); }));
}

int MinuteTimelines::runningFollowers() const
{
    std::size_t running = 0;
    for (const std::shared_ptr<Anchor>& anchor : m_anchors)
        running += anchor->followers.size();
    return static_cast<int>(running);
}

std::shared_ptr<MinuteTimelines::Anchor> MinuteTimelines::join(MinuteTimeline* follower)
{
    const Clock::Monotonic now = m_clock.monotonic();
    // The newest anchor started within the join window, before its first tick.
    for (auto it = m_anchors.rbegin(); it != m_anchors.rend(); ++it) {
        const std::shared_ptr<Anchor>& anchor = *it;
        if (anchor->ticks == 0 && now >= anchor->start && now - anchor->start < kJoinWindow) {
            anchor->followers.push_back(follower);
            return anchor;
        }
    }
    auto anchor = std::make_shared<Anchor>();
    anchor->start = now;
    anchor->followers.push_back(follower);
    m_anchors.push_back(anchor);
    arm(anchor);
    return anchor;
}

void MinuteTimelines::leave(const std::shared_ptr<Anchor>& anchor, MinuteTimeline* follower)
{
    std::erase(anchor->followers, follower);
    if (!anchor->followers.empty())
        return;
    anchor->wait.cancel();
    std::erase(m_anchors, anchor);
}

void MinuteTimelines::arm(const std::shared_ptr<Anchor>& anchor)
{
    using std::chrono::ceil;
    using std::chrono::milliseconds;
    const Clock::Monotonic now = m_clock.monotonic();
    // The next tick of the anchor's schedule that lies ahead: a turn that came late (a loaded or
    // suspended machine) skips the ticks it missed rather than delivering them at once.
    Clock::Monotonic due = anchor->start + kPeriod * (anchor->ticks + 1);
    if (due <= now)
        due += kPeriod * ((now - due) / kPeriod + 1);
    std::weak_ptr<Anchor> weak = anchor;
    anchor->wait = m_scheduler.schedule(ceil<milliseconds>(due - now), this, [this, weak] {
        if (std::shared_ptr<Anchor> fired = weak.lock())
            fire(fired);
    });
}

void MinuteTimelines::fire(const std::shared_ptr<Anchor>& anchor)
{
    if (std::find(m_anchors.begin(), m_anchors.end(), anchor) == m_anchors.end())
        return;
    // Which tick this is, counted from the anchor's start.
    anchor->ticks = std::max<std::int64_t>(anchor->ticks + 1, (m_clock.monotonic() - anchor->start) / kPeriod);
    arm(anchor);
    // A tick may stop or start followers (its own or others'): each one still running on this
    // anchor when its turn comes ticks once.
    const std::vector<MinuteTimeline*> followers = anchor->followers;
    std::vector<QPointer<MinuteTimeline>> guarded(followers.begin(), followers.end());
    for (const QPointer<MinuteTimeline>& follower : guarded) {
        if (follower && follower->m_anchor == anchor)
            emit follower->ticked();
    }
}

MinuteTimeline::MinuteTimeline(QObject* parent) : QObject(parent) { }

MinuteTimeline::~MinuteTimeline() { stop(); }

void MinuteTimeline::setTimelines(MinuteTimelines* timelines)
{
    if (timelines == m_timelines.data())
        return;
    const bool running = isRunning();
    stop();
    m_timelines = timelines;
    if (running)
        start();
}

MinuteTimelines& MinuteTimeline::timelines() const { return m_timelines ? *m_timelines : MinuteTimelines::shared(); }

void MinuteTimeline::setRunning(bool running)
{
    if (running == isRunning())
        return;
    if (running) {
        m_joined = &timelines();
        m_anchor = m_joined->join(this);
    } else {
        std::shared_ptr<MinuteTimelines::Anchor> anchor = std::move(m_anchor);
        m_anchor.reset();
        if (MinuteTimelines* joined = m_joined.data())
            joined->leave(anchor, this);
        m_joined.clear();
    }
}

std::optional<Clock::Monotonic> MinuteTimeline::anchorTime() const
{
    if (!m_anchor)
        return std::nullopt;
    return m_anchor->start;
}

} // namespace velmora

#include "moc_minute_timeline.cpp"
