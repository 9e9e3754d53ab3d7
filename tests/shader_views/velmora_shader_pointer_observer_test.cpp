/*
 * Checks how a mouse position over an item becomes an optional point, first through two static
 * geometry functions and then through a live item in an offscreen window. One function clips the
 * item to its window and answers in the item's own coordinates; the other lets a local point
 * through if it lies in such a rectangle. The last test sends mouse moves and a click through the
 * window and reads what the signal reports.
 */
#include "VelmoraRelay/shader_views/velmora_shader_pointer_observer.h"

#include "tests/support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QTest>

#include <optional>
#include <vector>

using namespace velmora;

namespace {

TEST(ShaderPointerObserver, VisibleRectIsTheItemClippedToItsWindow)
{
    struct Case {
        const char* name;
        QPointF itemInWindow;
        QSizeF itemSize;
        QSizeF windowSize;
        QRectF expected;
    };
    // An item at (-30, -10) has its first 30 columns and 10 rows cut off, so its visible part
    // starts at (30, 10) and measures 70 by 40. With nothing visible the result equals QRectF(),
    // not an empty rectangle at some offset.
    const std::vector<Case> cases = {
        {"inside", {10, 20}, {100, 50}, {400, 300}, {0, 0, 100, 50}},
        {"past the right and bottom", {350, 280}, {100, 50}, {400, 300}, {0, 0, 50, 20}},
        {"above and left of the window", {-30, -10}, {100, 50}, {400, 300}, {30, 10, 70, 40}},
        {"outside", {500, 0}, {100, 50}, {400, 300}, {}},
        {"no size", {0, 0}, {0, 0}, {400, 300}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VelmoraShaderPointerObserver::visibleRect(c.itemInWindow, c.itemSize, c.windowSize), c.expected)
            << c.name;
}

TEST(ShaderPointerObserver, ReportsOnlyPointsInTheVisibleRect)
{
    struct Case {
        QPointF local;
        QRectF visible;
        std::optional<QPointF> expected;
    };
    const QRectF clipped(30, 10, 70, 40);
    // QRectF::contains() counts the right and bottom edges as inside, so it would not meet these
    // cases alone: 30 + 70 puts the right edge at x = 100, and 10 + 40 the bottom at y = 50.
    const std::vector<Case> cases = {
        {{50, 20}, clipped, QPointF(50, 20)},
        {{30, 10}, clipped, QPointF(30, 10)},  // the top left corner is inside
        {{100, 20}, clipped, std::nullopt},    // the right edge is outside
        {{50, 50}, clipped, std::nullopt},     // the bottom edge is outside
        {{10, 20}, clipped, std::nullopt},     // in the item, but clipped away by the window
        {{-1, -1}, clipped, std::nullopt},
        {{0, 0}, QRectF(), std::nullopt},      // nothing visible
    };
    for (const auto& c : cases)
        EXPECT_EQ(VelmoraShaderPointerObserver::locate(c.local, c.visible), c.expected)
            << c.local.x() << "," << c.local.y();
}

// The observer sits behind the page: the mouse over it is reported in its own coordinates (y
// downwards), leaving reports none, and a click goes to the control under it.
TEST(ShaderPointerObserver, ReportsHoverAndLetsClicksThrough)
{
    velmora::testing::QmlOffscreen view;
    // The observer is declared after the MouseArea and so stacks above it; a click reaches the
    // MouseArea only if the observer does not take it.
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.ShaderViews
Item {
    width: 400; height: 300
    property int clicks: 0
    MouseArea { anchors.fill: parent; onClicked: parent.clicks += 1 }
    VelmoraShaderPointerObserver { objectName: "observer"; x: 100; y: 50; width: 200; height: 100 }
}
)",
                                {}, QSize(400, 300)))
        << view.errors().join('\n').toStdString();
    auto* observer = qobject_cast<VelmoraShaderPointerObserver*>(view.find(QStringLiteral("observer")));
    ASSERT_TRUE(observer);
    std::vector<std::optional<QPointF>> reports;
    QObject::connect(observer, &VelmoraShaderPointerObserver::changed,
                     [&](const std::optional<QPointF>& p) { reports.push_back(p); });

    // Starting outside the observer makes the next move an entry into it.
    QTest::mouseMove(view.window(), QPoint(5, 5));
    QTest::mouseMove(view.window(), QPoint(150, 80));
    QTest::mouseMove(view.window(), QPoint(250, 120));
    ASSERT_FALSE(reports.empty());
    // Window (250, 120) less the item's position (100, 50) gives (150, 70). Just the last report
    // is compared, so the number of reports along the way is left open.
    EXPECT_EQ(reports.back(), QPointF(150, 70));
    // Still inside the window, but outside the item, which spans x 100 to 300 and y 50 to 150.
    QTest::mouseMove(view.window(), QPoint(350, 250));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::nullopt);

    // This point lies over the observer, so the count proves that the click passed through it.
    view.click(QPointF(200, 100));
    EXPECT_EQ(view.root()->property("clicks").toInt(), 1);
}

} // namespace
