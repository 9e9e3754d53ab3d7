#include "VelmoraRelay/widgets/velmora_home_widget_views.h"

#include "VelmoraRelay/widgets/velmora_glance_widget_model.h"

namespace velmora::velmora_home_widget_views {

namespace {

VelmoraHomeWidgetViewTable& installed()
{
    static VelmoraHomeWidgetViewTable views;
    return views;
}

bool isTaskList(VelmoraSurfaceID surface)
{
    return surface == VelmoraSurfaceID::activeAgents || surface == VelmoraSurfaceID::chatTimes;
}

} // namespace

QUrl ownViewURL(VelmoraSurfaceID surface)
{
    if (isTaskList(surface))
        return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Widgets/TaskListWidgetSurface.qml"));
    return velmora_glance_widgets::widgetViewURL(surface);
}

QUrl overviewViewURL(VelmoraSurfaceID surface)
{
    if (isTaskList(surface))
        return QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Widgets/TaskListOverviewSurface.qml"));
    return {};
}

void installViews(VelmoraHomeWidgetViewTable views) { installed() = std::move(views); }

QUrl viewURL(VelmoraSurfaceID surface)
{
    if (QUrl own = ownViewURL(surface); !own.isEmpty())
        return own;
    return installed() ? installed()(surface) : QUrl();
}

} // namespace velmora::velmora_home_widget_views
