/*
 * Forwards the QML timer to a MinuteTimeline held as a QObject child, and relays each of its ticks
 * as `triggered`.
 */
#include "VelmoraRelay/view_kit/velmora_minute_timer.h"

#include "VelmoraRelay/platform/minute_timeline.h"

namespace velmora {

VelmoraMinuteTimer::VelmoraMinuteTimer(QObject* parent)
    : QObject(parent), m_timeline(new MinuteTimeline(this))
{
    connect(m_timeline, &MinuteTimeline::ticked, this, &VelmoraMinuteTimer::triggered);
}

VelmoraMinuteTimer::~VelmoraMinuteTimer() = default;

bool VelmoraMinuteTimer::isRunning() const { return m_timeline->isRunning(); }

void VelmoraMinuteTimer::setRunning(bool running)
{
    // The current state is asked of the timeline, as no copy is kept here; a repeated value emits
    // no signal.
    if (running == isRunning())
        return;
    m_timeline->setRunning(running);
    emit runningChanged();
}

void VelmoraMinuteTimer::setTimelines(MinuteTimelines* timelines) { m_timeline->setTimelines(timelines); }

} // namespace velmora

#include "moc_velmora_minute_timer.cpp"
