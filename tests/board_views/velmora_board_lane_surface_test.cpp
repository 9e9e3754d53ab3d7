// A lane's surface drawn by its painted item looks as the Rectangle item the lane was drawn with: both
// are drawn in the same window on the software scene graph and compared pixel by pixel, on the
// page's plain background (where the surface is drawn opaque onto it) and over a background that
// changes under the lane (where it is drawn translucent), at sizes and places off whole pixels.

#include "VelmoraRelay/board_views/velmora_board_lane_surface.h"

#include "board_views_fixtures.h"
#include "support/qml_offscreen.h"

#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::board_views_test;
using velmora::testing::QmlOffscreen;

namespace {

constexpr QSize kLaneWindow(200, 260);

// The window: the plain background, or stripes of two colours, with a lane of either kind on it.
constexpr char kLaneQml[] = R"(
import QtQuick
import Velmora.Board

Rectangle {
    id: window
    required property bool surface
    required property bool striped
    required property real at
    required property real laneWidth
    required property real laneHeight
    required property color ground
    required property color fill
    required property color stroke
    color: ground

    Repeater {
        model: window.striped ? 13 : 0
        Rectangle { y: index * 20; width: window.width; height: 10; color: "#7a3f9c" }
    }

    // Off whole pixels through an item above it, as a lane is in a scrolled row.
    Item {
        x: 10 + window.at
        y: 10 + window.at
        width: 190
        height: 250

        Rectangle {
            visible: !window.surface
            width: window.laneWidth
            height: window.laneHeight
            radius: 18
            color: window.fill
            border.width: 1
            border.color: window.stroke
        }
        VelmoraBoardLaneSurface {
            visible: window.surface
            width: window.laneWidth
            height: window.laneHeight
            radius: 18
            color: window.fill
            borderColor: window.stroke
            backdrop: window.striped ? "transparent" : window.ground
        }
    }
}
)";

QImage drawLane(bool surface, bool striped, double at, QSizeF size)
{
    QmlOffscreen view;
    const bool loaded = view.loadSource(kLaneQml,
        {{QStringLiteral("surface"), surface}, {QStringLiteral("striped"), striped}, {QStringLiteral("at"), at},
            {QStringLiteral("laneWidth"), size.width()}, {QStringLiteral("laneHeight"), size.height()},
            {QStringLiteral("ground"), QColor::fromRgbF(0.02f, 0.024f, 0.032f)},
            {QStringLiteral("fill"), QColor::fromRgbF(0.071f, 0.082f, 0.106f, 0.78f)},
            {QStringLiteral("stroke"), QColor::fromRgbF(1.0f, 0.624f, 0.039f, 0.35f)}},
        kLaneWindow);
    if (!loaded) {
        ADD_FAILURE() << view.errors().join(u'\n').toStdString();
        return {};
    }
    return view.grab();
}

TEST(BoardLaneSurface, LooksAsTheRectangleItemOnEveryBackgroundSizeAndPlace)
{
    // Large lanes stretch their middle between the corners; the small one is painted whole.
    const QSizeF sizes[] = {{160, 230}, {150.5, 211.25}, {40, 30.5}};
    const double offsets[] = {0, 0.25, 0.5, 0.75};
    for (const bool striped : {false, true}) {
        for (const QSizeF size : sizes) {
            for (const double at : offsets) {
                SCOPED_TRACE(::testing::Message()
                    << (striped ? "striped" : "plain") << " " << size.width() << "x" << size.height() << " at " << at);
                const QImage rectangle = drawLane(false, striped, at, size);
                const QImage surface = drawLane(true, striped, at, size);
                ASSERT_FALSE(rectangle.isNull());
                ASSERT_EQ(rectangle.size(), surface.size());
                const Difference difference = compare(rectangle, surface, 2);
                EXPECT_EQ(difference.differing, 0) << "largest difference " << difference.largest;
            }
        }
    }
}

// The surface follows its colours and size: the lane drawn again for each shows the new one.
TEST(BoardLaneSurface, DrawsItsNewColourAndSize)
{
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kLaneQml,
        {{QStringLiteral("surface"), true}, {QStringLiteral("striped"), false}, {QStringLiteral("at"), 0.0},
            {QStringLiteral("laneWidth"), 160.0}, {QStringLiteral("laneHeight"), 230.0},
            {QStringLiteral("ground"), QColor(Qt::black)}, {QStringLiteral("fill"), QColor(40, 60, 80, 200)},
            {QStringLiteral("stroke"), QColor(255, 255, 255, 40)}},
        kLaneWindow));
    const QImage before = view.grab();
    view.root()->setProperty("fill", QColor(90, 30, 30, 200));
    view.root()->setProperty("laneWidth", 120.0);
    const QImage after = view.grab();
    // The inside has the new colour; the old right edge is gone.
    EXPECT_NE(before.pixelColor(80, 120), after.pixelColor(80, 120));
    EXPECT_EQ(after.pixelColor(80, 120), after.pixelColor(40, 200));
    EXPECT_EQ(after.pixelColor(160, 120), QColor(Qt::black));
    EXPECT_NE(before.pixelColor(160, 120), QColor(Qt::black));
}

} // namespace
