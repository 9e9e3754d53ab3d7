/*
 * Chooses the QML file that draws a surface, trying the sources in a fixed order: the task list,
 * the canonical summary, the glance widgets and finally the host's table of views. An empty URL
 * means that a source has no view to give.
 */
#include "VelmoraRelay/widgets/velmora_home_widget_views.h"

#include "VelmoraRelay/widgets/velmora_canonical_widget_summary.h"
#include "VelmoraRelay/widgets/velmora_glance_widget_model.h"
#include "VelmoraRelay/widgets/velmora_surface_views.h"

namespace velmora::velmora_home_widget_views {

namespace {

bool isTaskList(VelmoraSurfaceID surface)
{
    return surface == VelmoraSurfaceID::activeAgents || surface == VelmoraSurfaceID::chatTimes;
}

} // namespace

QUrl ownViewURL(VelmoraSurfaceID surface, const VelmoraSurfaceViews* views)
{
    if (isTaskList(surface))
        return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Widgets/TaskListWidgetSurface.qml"));
    // The summary holds the surface's dedicated view, once one draws it.
    if (velmora_canonical_widget_summary::drawsSurface(surface))
        return velmora_canonical_widget_summary::viewURL(surface, views);
    return velmora_glance_widgets::widgetViewURL(surface);
}

QUrl overviewViewURL(VelmoraSurfaceID surface)
{
    if (isTaskList(surface))
        return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Widgets/TaskListOverviewSurface.qml"));
    return {};
}

QUrl viewURL(VelmoraSurfaceID surface, const VelmoraSurfaceViews* views)
{
    // An empty result can mean two things: the canonical summary draws the surface but has no view
    // for it, which ends the search below, or there is no widget view, which leads on to the
    // host's table.
    if (QUrl own = ownViewURL(surface, views); !own.isEmpty())
        return own;
    // A surface the canonical summary draws is drawn through it only.
    if (velmora_canonical_widget_summary::drawsSurface(surface))
        return {};
    return views ? views->widgetView(surface) : QUrl();
}

} // namespace velmora::velmora_home_widget_views
