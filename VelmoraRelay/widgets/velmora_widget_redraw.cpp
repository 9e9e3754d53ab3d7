#include "VelmoraRelay/widgets/velmora_widget_redraw.h"

#include "VelmoraRelay/widgets/velmora_widget_color_settings.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include <chrono>

namespace velmora {

namespace {

constexpr std::chrono::seconds kTimelineInterval{60};

} // namespace

VelmoraWidgetRedraw::VelmoraWidgetRedraw(std::function<void()> refresh, QObject* parent)
    : QObject(parent), m_refresh(std::move(refresh))
{
    m_timeline.setInterval(kTimelineInterval);
    connect(&m_timeline, &QTimer::timeout, this, [this] { m_refresh(); });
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
    if (run && !m_timeline.isActive())
        m_timeline.start();
    else if (!run && m_timeline.isActive())
        m_timeline.stop();
}

void VelmoraWidgetRedraw::follow(VelmoraPublishedState* state)
{
    disconnect(m_relayConnection);
    m_relayConnection = velmora_widget_content_source::connectChanges(state, this, &VelmoraWidgetRedraw::schedule);
}

} // namespace velmora

#include "moc_velmora_widget_redraw.cpp"
