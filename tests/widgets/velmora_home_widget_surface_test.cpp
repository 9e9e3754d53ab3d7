// The home widget surface: the header size of each family, when the surface's view is drawn and
// when the placeholder, and the widget's one spoken summary; drawn offscreen for the recent tasks
// surface connected and not connected.

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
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


// Builds the QML source of one surface filling a panel of the family's default size. The family is
// an index into allCases() and is not range-checked, so it must be 0 to 3. The surface goes in as
// its enum number and the flag as a QML literal, which makes the scene fixed text without bindings
// to the test.
QByteArray scene(VelmoraSurfaceID surface, int family, bool configured)
{
    const QSizeF size = velmora_home_widget_size::defaultSize(velmora_home_widget_size::allCases()[family]);
    return QStringLiteral(R"(
import QtQuick
import Velmora.ViewKit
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

// Small and medium share the 11 point header, large and extra large the 13 point one. The second
// half walks through all surfaces, so a newly added one is held to the same rule: drawn when
// connected, replaced by the placeholder when not, unless it is the beacon.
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
    // The expected text comes from the beacon's own label function for the same state and time, so
    // this test checks which text is chosen and not how it is worded.
    const QString beacon = velmora_widget_accessibility::beaconLabel(state, kNow);
    // The surface's own summary, "own" here, is passed in each case but must be ignored for the
    // beacon, connected or not.
    EXPECT_EQ(accessibilitySummary({VelmoraSurfaceID::beacon, false, state, kNow, QStringLiteral("own")}), beacon);
    EXPECT_EQ(accessibilitySummary({VelmoraSurfaceID::beacon, true, state, kNow, QStringLiteral("own")}), beacon);
    EXPECT_EQ(accessibilitySummary({VelmoraSurfaceID::activeAgents, false, state, kNow, QStringLiteral("own")}),
              QStringLiteral("Open Velmora to connect this widget"));
    // A connected surface other than the beacon passes its own summary through unchanged.
    EXPECT_EQ(accessibilitySummary({VelmoraSurfaceID::runway, true, state, kNow, QStringLiteral("own")}),
              QStringLiteral("own"));
}

TEST(HomeWidgetSurface, DrawsTheRecentTasksViewOrThePlaceholder)
{
    velmora::testing::WidgetTestStores stores;
    // kNow counts seconds and the clock takes milliseconds. The clock is declared outside the
    // loops because the model keeps only its address; it has to outlive each view created below.
    ManualClock clock(kNow * 1000);
    for (int family = 0; family < 4; ++family) {
        for (bool configured : {true, false}) {
            const QString size = rawValue(velmora_home_widget_size::allCases()[family]);
            SCOPED_TRACE(size.toStdString() + (configured ? " connected" : " not connected"));
            // Each combination gets a new view and engine, so no item or model state carries over
            // from the previous one.
            velmora::testing::QmlOffscreen view;
            // This goes onto the engine before loadSource(), so it is in place when the scene's
            // items are created.
            velmora_symbol_image::install(view.engine());
            const QSizeF frame = velmora_home_widget_size::defaultSize(velmora_home_widget_size::allCases()[family]);
            ASSERT_TRUE(view.loadSource(scene(VelmoraSurfaceID::activeAgents, family, configured), {}, frame.toSize()))
                << view.errors().join(u'\n').toStdString();
            QQuickItem* host = view.find(QStringLiteral("host"));
            auto* model = qobject_cast<VelmoraHomeWidgetSurfaceModel*>(host->property("viewModel").value<QObject*>());
            // The clock is replaced before grab(), so that the drawn frame and the summary read
            // afterwards belong to the fixed time.
            model->setClock(&clock);
            view.grab();
            QQuickItem* placeholder = view.find(QStringLiteral("homeWidgetPlaceholder"));
            ASSERT_NE(placeholder, nullptr);
            // The placeholder item exists in both states and is merely hidden when connected,
            // whereas the task list is looked for by its presence: find() must give null while not
            // connected.
            EXPECT_EQ(placeholder->isVisible(), !configured);
            EXPECT_EQ(view.find(QStringLiteral("taskListWidgetSurface")) != nullptr, configured);
            // The height is checked in the connected state too, where the checklist is part of a
            // hidden placeholder. It is 28 on the small size and 36 on the other three.
            EXPECT_EQ(view.find(QStringLiteral("homeWidgetPlaceholder.Checklist"))->height(), family == 0 ? 28 : 36);
            // Connected, only the start of the summary is fixed: the application, the surface and
            // the size title. What follows depends on the tasks and is left open.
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

// Not connected, the placeholder leads with the checklist for the task lists and with the beacon
// ring of an empty state (six faint dots, 48 points across on the small size, 58 on the others)
// for every other surface.
TEST(HomeWidgetSurface, ThePlaceholderLeadsWithTheBeaconRingExceptForTheTaskLists)
{
    velmora::testing::WidgetTestStores stores;
    ManualClock clock(kNow * 1000);
    const QList<VelmoraSurfaceID> surfaces{VelmoraSurfaceID::weeklyUsage, VelmoraSurfaceID::beaconTimes,
                                           VelmoraSurfaceID::runway,      VelmoraSurfaceID::orbitBudget,
                                           VelmoraSurfaceID::activeAgents, VelmoraSurfaceID::chatTimes};
    for (VelmoraSurfaceID surface : surfaces) {
        // These two surfaces expect the checklist; the other four in the list expect the ring.
        const bool taskList = surface == VelmoraSurfaceID::activeAgents || surface == VelmoraSurfaceID::chatTimes;
        for (int family = 0; family < 4; ++family) {
            const QString size = rawValue(velmora_home_widget_size::allCases()[family]);
            SCOPED_TRACE(rawValue(surface).toStdString() + " " + size.toStdString());
            velmora::testing::QmlOffscreen view;
            velmora_symbol_image::install(view.engine());
            const QSizeF frame = velmora_home_widget_size::defaultSize(velmora_home_widget_size::allCases()[family]);
            ASSERT_TRUE(view.loadSource(scene(surface, family, false), {}, frame.toSize()))
                << view.errors().join(u'\n').toStdString();
            auto* model = qobject_cast<VelmoraHomeWidgetSurfaceModel*>(
                view.find(QStringLiteral("host"))->property("viewModel").value<QObject*>());
            ASSERT_NE(model, nullptr);
            model->setClock(&clock);
            const QImage image = view.grab();
            QQuickItem* checklist = view.find(QStringLiteral("homeWidgetPlaceholder.Checklist"));
            QQuickItem* ring = view.find(QStringLiteral("homeWidgetPlaceholder.Ring"));
            ASSERT_NE(checklist, nullptr);
            ASSERT_NE(ring, nullptr);
            // Both items exist for every surface listed, and exactly one of them is visible.
            EXPECT_EQ(checklist->isVisible(), taskList);
            EXPECT_EQ(ring->isVisible(), !taskList);
            // The geometry below concerns the ring, which is hidden for the task lists.
            if (taskList)
                continue;
            const double diameter = family == 0 ? 48 : 58;
            EXPECT_EQ(ring->width(), diameter);
            EXPECT_EQ(ring->height(), diameter);
            // Above the two texts, 10 apart.
            QQuickItem* title = view.find(QStringLiteral("homeWidgetPlaceholder.Title"));
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->y(), ring->y() + diameter + 10);
            const QVariantList dots = model->placeholderRingDots();
            // A ring of another length would make the following checks meaningless, so the test
            // stops here.
            ASSERT_EQ(dots.size(), 6);
            for (const QVariant& dot : dots) {
                const QVariantMap d = dot.toMap();
                EXPECT_TRUE(d.value(QStringLiteral("faint")).toBool());
                // Dot sizes scale with the ring in the ratio 11 to 76: about 6.9 for a diameter of
                // 48 and 8.4 for 58. The diameter is a double, so the division keeps its fraction.
                EXPECT_DOUBLE_EQ(d.value(QStringLiteral("diameter")).toDouble(), diameter * 11 / 76);
            }
            // The top dot is drawn: its centre is lighter than the empty centre of the ring.
            const QPointF topCentre = ring->mapToItem(view.root(), QPointF(diameter / 2, diameter / 2 - diameter * 25 / 76));
            // Dot centres lie 25/76 of the diameter from the middle, so on the 48 point ring the
            // top one is about 8.2 below the upper edge. Both points are mapped to the root item
            // because the image covers the whole scene, and they are used as pixel positions,
            // which takes one pixel per scene unit.
            const QPointF ringCentre = ring->mapToItem(view.root(), QPointF(diameter / 2, diameter / 2));
            // Comparing two pixels of the same image avoids fixing a colour, so a change of
            // palette does not break the check as long as the dots stay lighter than the panel.
            EXPECT_GT(image.pixelColor(topCentre.toPoint()).lightness(), image.pixelColor(ringCentre.toPoint()).lightness())
                << "the faint top beacon shows";
            if (family == 0)
                view.saveScreenshot(QStringLiteral("home_widget_placeholder_ring_%1").arg(rawValue(surface)));
        }
    }
}
