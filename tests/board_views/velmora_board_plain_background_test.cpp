// The plain background drawn around a row of opaque lanes shows the frame one rectangle under the
// row shows, pixel for pixel, over a window cleared to magenta (which shows wherever a gap between
// the pieces is left undrawn): lanes on and off whole pixels, the row scrolled within and beyond
// its ends, shorter than the view, and moved after its first frame; and it leaves the lanes out only
// where they cover it opaquely. On the software scene graph here, and on OpenGL in a child.

#include "VelmoraRelay/board_views/velmora_board_plain_background.h"

#include "support/qml_offscreen.h"
#include "support/virtual_display.h"
#include "support/window_frames.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace velmora;
using velmora::testing::ChildRun;
using velmora::testing::QmlOffscreen;
using velmora::testing::runSelf;
using velmora::testing::VirtualDisplay;

namespace {

constexpr char kRowQml[] = R"(
import QtQuick
import Velmora.Board

Item {
    id: host
    required property bool oneRectangle
    required property real rowX
    required property real laneWidth
    required property int lanes
    required property real rowOpacity
    required property real rowScale
    required property bool opaqueLanes
    readonly property color ground: "#20242c"

    Rectangle {
        anchors.fill: parent
        visible: host.oneRectangle
        color: host.ground
    }
    VelmoraBoardPlainBackground {
        objectName: "background"
        anchors.fill: parent
        visible: !host.oneRectangle
        color: host.ground
        row: row
    }
    // An item between the row and the background, which moves the row with it.
    Item {
        objectName: "between"
        y: 30.5
        width: parent.width
        height: 140
        ListView {
            id: row
            objectName: "row"
            x: host.rowX
            width: 300
            height: 120
            orientation: ListView.Horizontal
            spacing: 14
            clip: true
            opacity: host.rowOpacity
            scale: host.rowScale
            model: host.lanes
            delegate: VelmoraBoardLaneSurface {
                width: host.laneWidth
                height: row.height - 4
                radius: 8
                color: "#38ffffff"
                borderColor: "#90ffffff"
                backdrop: host.opaqueLanes ? host.ground : "transparent"
            }
        }
    }
}
)";

struct Case {
    const char* name;
    double rowX;
    double laneWidth;
    int lanes;
    // Where the row is scrolled to: from its start, or (when `fromEnd`) beyond its end.
    double contentX;
    bool fromEnd;
    double opacity;
    double scale;
    bool opaqueLanes;
    // Whether the background leaves the lanes' insides out.
    bool leavesOut;
};

const Case kCases[] = {
    {"on whole pixels", 20, 60, 8, 0, false, 1, 1, true, true},
    {"off whole pixels and scrolled", 20.25, 57.3, 8, 33.6, false, 1, 1, true, true},
    {"scrolled beyond its start", 19.5, 57.3, 8, -41.5, false, 1, 1, true, true},
    {"scrolled beyond its end", 20.75, 61.45, 8, 37.25, true, 1, 1, true, true},
    {"shorter than the view", 20.4, 57.3, 2, 0, false, 1, 1, true, true},
    {"drawn translucent", 20.25, 57.3, 8, 12.5, false, 0.6, 1, true, false},
    {"lanes on no known backdrop", 20.25, 57.3, 8, 12.5, false, 1, 1, false, false},
    {"scaled", 20.25, 57.3, 8, 12.5, false, 1, 1.25, true, false},
};

// Whether a piece holds the point.
bool drawnAt(const QList<QRectF>& pieces, QPointF at)
{
    for (const QRectF& piece : pieces) {
        if (piece.contains(at))
            return true;
    }
    return false;
}

// Draws the case's row over the background's pieces and over one rectangle, compares the frames,
// then moves the row (and the item above it) and compares again.
void expectTheFrameOfOneRectangle(const Case& c)
{
    SCOPED_TRACE(c.name);
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kRowQml,
                                {{QStringLiteral("oneRectangle"), false}, {QStringLiteral("rowX"), c.rowX},
                                 {QStringLiteral("laneWidth"), c.laneWidth}, {QStringLiteral("lanes"), c.lanes},
                                 {QStringLiteral("rowOpacity"), c.opacity}, {QStringLiteral("rowScale"), c.scale},
                                 {QStringLiteral("opaqueLanes"), c.opaqueLanes}},
                                QSize(360, 220)))
        << view.errors().join(u'\n').toStdString();
    view.window()->setColor(Qt::magenta);
    QQuickItem* row = view.find(QStringLiteral("row"));
    auto* background = qobject_cast<VelmoraBoardPlainBackground*>(view.find(QStringLiteral("background")));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(background, nullptr);
    const bool software = view.window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    view.grab();

    // Makes the change and checks the pieces as drawn next, then the frame once the lanes have
    // followed their places too (in a frame of the window's own).
    const auto compare = [&](const char* when, const std::function<void()>& change) {
        SCOPED_TRACE(when);
        change();
        view.grab();
        if (c.leavesOut && !software) {
            // The middle of each lane wholly in sight is left to the lane.
            const QRectF inSight = row->mapRectToItem(background, QRectF(0, 0, row->width(), row->height()));
            int lanes = 0;
            for (QQuickItem* lane : row->property("contentItem").value<QQuickItem*>()->childItems()) {
                const QRectF place = lane->mapRectToItem(background, QRectF(0, 0, lane->width(), lane->height()));
                if (!lane->isVisible() || !inSight.contains(place))
                    continue;
                ++lanes;
                EXPECT_FALSE(drawnAt(background->pieces(), place.center())) << "drawn under the lane at " << place.x();
            }
            EXPECT_GT(lanes, 0);
        } else {
            EXPECT_EQ(background->pieces(), QList<QRectF>{QRectF(0, 0, background->width(), background->height())});
        }
        ASSERT_TRUE(velmora::testing::drawnAfter([&] { view.window()->update(); }, {view.window()}));
        const QImage pieces = view.grab();
        view.root()->setProperty("oneRectangle", true);
        const QImage one = view.grab();
        view.root()->setProperty("oneRectangle", false);
        ASSERT_EQ(pieces.size(), one.size());
        int differ = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < one.height(); ++y) {
            for (int x = 0; x < one.width(); ++x) {
                if (pieces.pixel(x, y) != one.pixel(x, y) && differ++ == 0)
                    first = QPoint(x, y);
            }
        }
        EXPECT_EQ(differ, 0) << "first at " << first.x() << "," << first.y() << ": "
                             << std::hex << pieces.pixel(first) << " instead of " << one.pixel(first);
    };
    compare("first frame", [&] {
        const double end = row->property("contentWidth").toDouble() - row->width();
        row->setProperty("contentX", c.fromEnd ? end + c.contentX : c.contentX);
    });
    // The item between moves the row down by part of a pixel; then the row scrolls on.
    compare("moved", [&] { view.find(QStringLiteral("between"))->setY(47.75); });
    compare("scrolled on", [&] { row->setProperty("contentX", row->property("contentX").toDouble() + 71.3); });
}

TEST(BoardPlainBackground, DrawnAroundTheLanesShowsTheFrameOfOneRectangle)
{
    for (const Case& c : kCases)
        expectTheFrameOfOneRectangle(c);
}

// Started by the next test in a child on OpenGL.
TEST(BoardPlainBackground, DISABLED_DrawnAroundTheLanesOnOpenGL)
{
    for (const Case& c : kCases)
        expectTheFrameOfOneRectangle(c);
    QmlOffscreen probe;
    ASSERT_TRUE(probe.loadSource("import QtQuick\nItem {}", {}, QSize(10, 10)));
    const bool opengl = probe.window()->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGLRhi;
    std::printf("velmora-plain-background: %s\n", opengl ? "opengl" : "other");
    std::fflush(stdout);
}

TEST(BoardPlainBackground, DrawnAroundTheLanesShowsTheFrameOfOneRectangleOnOpenGL)
{
    VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    const ChildRun run = runSelf(QStringLiteral("BoardPlainBackground.DISABLED_DrawnAroundTheLanesOnOpenGL"),
                                 display.openGlEnvironment());
    velmora::testing::printChildVerdicts(run);
    EXPECT_EQ(run.exitCode, 0) << run.output.right(6000).toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-plain-background: opengl"))) << run.output.right(2000).toStdString();
}

} // namespace
