#pragma once

// The placements a usage surface is drawn in and the offscreen scene of one host per surface, side
// by side on the widget background, that the view tests load.

#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

namespace velmora::usage_fixtures {

// Where a surface is placed: a home widget size, the lock screen or the island.
struct Placement {
    const char* name;
    int family; // -1 for the lock screen and the island
    const char* host;
};

inline constexpr Placement kPlacements[] = {
    {"homeSmall", 0, "UsageHomeWidgetSurface"},   {"homeMedium", 1, "UsageHomeWidgetSurface"},
    {"homeLarge", 2, "UsageHomeWidgetSurface"},   {"homeExtraLarge", 3, "UsageHomeWidgetSurface"},
    {"lockScreen", -1, "UsageLockScreenSurface"}, {"dynamicIsland", -1, "UsageDynamicIslandSurface"},
};

inline QSizeF widgetSize(int family)
{
    return velmora_home_widget_size::defaultSize(velmora_home_widget_size::allCases()[family]);
}

// One host per surface, named "host_<surface number>", each on a rounded panel that clips it; home
// widgets at their size, the lock screen and the island 364 points wide at their own height.
inline QByteArray usageScene(const Placement& placement, const QList<VelmoraSurfaceID>& surfaces)
{
    QSizeF size(364, 0);
    if (placement.family >= 0)
        size = widgetSize(placement.family);
    QString hosts;
    for (const VelmoraSurfaceID id : surfaces) {
        hosts += QStringLiteral(R"(
        Rectangle {
            color: VelmoraPalette.panel
            radius: 18
            width: %1
            height: host_%2.height
            clip: true
            %3 {
                id: host_%2
                objectName: "host_%2"
                width: %1
                height: %4
                surfaceID: %2
                %5
            }
        })")
                     .arg(size.width())
                     .arg(int(id))
                     .arg(QLatin1String(placement.host))
                     .arg(placement.family >= 0 ? QString::number(size.height()) : QStringLiteral("implicitHeight"))
                     .arg(placement.family >= 0 ? QStringLiteral("family: %1").arg(placement.family) : QString());
    }
    return QStringLiteral(R"(
import QtQuick
import Velmora.ViewKit
import Velmora.UsageViews

Rectangle {
    color: VelmoraPalette.canvas
    Row {
        x: 12; y: 12
        spacing: 12
%1
    }
}
)")
        .arg(hosts)
        .toUtf8();
}

} // namespace velmora::usage_fixtures
