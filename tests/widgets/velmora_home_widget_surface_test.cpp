// The home widget surface: the header size of each family, when the surface's view is drawn and
// when the placeholder, and the widget's one spoken summary; drawn offscreen for the recent tasks
// surface connected and not connected.

#include "VelmoraRelay/model/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/widgets/velmora_home_widget_surface.h"
#include "VelmoraRelay/widgets/velmora_widget_accessibility.h"

#include "support/qml_offscreen.h"
#include "widget_test_stores.h"
#include "widgets/widget_test_clock.h"

#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace velmora;

namespace {


QByteArray scene(VelmoraSurfaceID surface, int family, bool configured)
{
    const QSizeF size = velmora_home_widget_size::defaultSize(velmora_home_widget_size::allCases()[family]);
    return QStringLiteral(R"(
import QtQuick
import Velmora.Model
import Velmora.Widgets
Rectangle {
    color: VelmoraPalette.panel
    width: %1
    height: %2
    VelmoraHomeWidgetSurface {
        objectName: "host"
        anchors.fill: parent
        surfaceID: %3
        family: %4
        isConfigured: %5
    }
})")
        .arg(size.width())
        .arg(size.height())
        .arg(int(surface))
        .arg(family)
        .arg(configured ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

} // namespace

TEST(HomeWidgetSurface, HeaderSizeAndWhenTheViewIsDrawn)
{
    using velmora_home_widget_surface::drawsView;
    using velmora_home_widget_surface::headerPointSize;
    EXPECT_EQ(headerPointSize(VelmoraHomeWidgetSize::small), 11);
    EXPECT_EQ(headerPointSize(VelmoraHomeWidgetSize::medium), 11);
    EXPECT_EQ(headerPointSize(VelmoraHomeWidgetSize::large), 13);
    EXPECT_EQ(headerPointSize(VelmoraHomeWidgetSize::extraLarge), 13);
    for (VelmoraSurfaceID surface : velmora_surface_id::allCases()) {
        SCOPED_TRACE(rawValue(surface).toStdString());
        EXPECT_TRUE(drawsView(surface, true));
        // Not connected, only the beacon still draws itself.
        EXPECT_EQ(drawsView(surface, false), surface == VelmoraSurfaceID::beacon);
    }
}

TEST(HomeWidgetSurface, TheBeaconSpeaksItsDotsEvenUnconnectedAndOthersAskToConnect)
{
    velmora::testing::WidgetTestStores stores;
    const VelmoraContentState state;
    using velmora_home_widget_surface::accessibilitySummary;
    const QString beacon = velmora_widget_accessibility::beaconLabel(state, kNow);
    EXPECT_EQ(accessibilitySummary({VelmoraSurfaceID::beacon, false, state, kNow, QStringLiteral("own")}), beacon);
    EXPECT_EQ(accessibilitySummary({VelmoraSurfaceID::beacon, true, state, kNow, QStringLiteral("own")}), beacon);
    EXPECT_EQ(accessibilitySummary({VelmoraSurfaceID::activeAgents, false, state, kNow, QStringLiteral("own")}),
              QStringLiteral("Open Velmora to connect this widget"));
    EXPECT_EQ(accessibilitySummary({VelmoraSurfaceID::runway, true, state, kNow, QStringLiteral("own")}),
              QStringLiteral("own"));
}

TEST(HomeWidgetSurface, DrawsTheRecentTasksViewOrThePlaceholder)
{
    velmora::testing::WidgetTestStores stores;
    ManualClock clock(kNow * 1000);
    for (int family = 0; family < 4; ++family) {
        for (bool configured : {true, false}) {
            const QString size = rawValue(velmora_home_widget_size::allCases()[family]);
            SCOPED_TRACE(size.toStdString() + (configured ? " connected" : " not connected"));
            velmora::testing::QmlOffscreen view;
            velmora_symbol_image::install(view.engine());
            const QSizeF frame = velmora_home_widget_size::defaultSize(velmora_home_widget_size::allCases()[family]);
            ASSERT_TRUE(view.loadSource(scene(VelmoraSurfaceID::activeAgents, family, configured), {}, frame.toSize()))
                << view.errors().join(u'\n').toStdString();
            QQuickItem* host = view.find(QStringLiteral("host"));
            auto* model = qobject_cast<VelmoraHomeWidgetSurfaceModel*>(host->property("viewModel").value<QObject*>());
            model->setClock(&clock);
            view.grab();
            QQuickItem* placeholder = view.find(QStringLiteral("homeWidgetPlaceholder"));
            ASSERT_NE(placeholder, nullptr);
            EXPECT_EQ(placeholder->isVisible(), !configured);
            EXPECT_EQ(view.find(QStringLiteral("taskListWidgetSurface")) != nullptr, configured);
            EXPECT_EQ(view.find(QStringLiteral("homeWidgetPlaceholder.Checklist"))->height(), family == 0 ? 28 : 36);
            const QString spoken = model->accessibilitySummary();
            if (configured)
                EXPECT_TRUE(spoken.startsWith(QStringLiteral("Velmora, Recent Tasks, ") + velmora_home_widget_size::title(velmora_home_widget_size::allCases()[family])))
                    << spoken.toStdString();
            else
                EXPECT_EQ(spoken, QStringLiteral("Open Velmora to connect this widget"));
            if (!configured)
                view.saveScreenshot(QStringLiteral("home_widget_placeholder_recent_tasks_%1").arg(size));
        }
    }
}
