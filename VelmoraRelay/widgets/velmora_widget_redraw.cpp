/*
 * Turns colour changes, published-state changes and direct requests into one queued refresh, while
 * minute ticks refresh at once. m_queued joins the queued requests and is cleared only by
 * served(), so a refresh that skips that call blocks each later schedule().
 */
#include "VelmoraRelay/widgets/velmora_widget_redraw.h"

#include "VelmoraRelay/widgets/velmora_widget_color_settings.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

namespace velmora {

VelmoraWidgetRedraw::VelmoraWidgetRedraw(std::function<void()> refresh, QObject* parent)
    : QObject(parent), m_refresh(std::move(refresh))
{
    connect(&m_timeline, &MinuteTimeline::ticked, this, [this] { m_refresh(); });
    auto* colors = new VelmoraWidgetColorSettings(this);
    connect(colors, &VelmoraWidgetColorSettings::preferencesChanged, this, &VelmoraWidgetRedraw::schedule);
}

void VelmoraWidgetRedraw::schedule()
{
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(this, [this] { m_refresh(); }, Qt::QueuedConnection);
}

void VelmoraWidgetRedraw::setTimelineRunning(bool run)
{
    m_timeline.setRunning(run);
}

void VelmoraWidgetRedraw::follow(VelmoraPublishedState* state)
{
    // Without this, the state followed before would go on scheduling refreshes.
    disconnect(m_relayConnection);
    m_relayConnection = velmora_widget_content_source::connectChanges(state, this, &VelmoraWidgetRedraw::schedule);
}

} // namespace velmora

#include "moc_velmora_widget_redraw.cpp"
