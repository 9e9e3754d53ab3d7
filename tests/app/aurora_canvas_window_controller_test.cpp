/*
 * Exercises the canvas window controller through callbacks that build, activate and present, each
 * counting or recording its calls. Two tests check the bookkeeping alone: one build per
 * controller, activation on each request, and no presenting without a window. The last test shows
 * a real window and follows its scene graph through close and show, using a painted item that
 * counts its own live nodes and pixel reads from a grab of the window. Its waits run the event
 * loop, because drawing and the release of nodes happen after showWindow() or close() has
 * returned.
 */
#include "VelmoraRelay/app/window/aurora_canvas_window_controller.h"

#include "main_window_test_support.h"

#include "support/event_loop_wait.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QSGNode>

using namespace velmora;
using velmora::testing::runEventLoopUntil;

namespace {

// A painted item that keeps, under the node of its picture, a node of its own that counts itself:
// `held` is how many pictures of it the scene graph holds.
class CountedPaintedItem : public QQuickPaintedItem {
public:
    explicit CountedPaintedItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}
    void paint(QPainter* painter) override { painter->fillRect(boundingRect(), QColor(200, 0, 0)); }
    int held = 0;

protected:
    // Relies on node ownership: a child node is deleted with its parent by default, so the Counter
    // goes exactly when the scene graph drops the picture's node.
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override
    {
        QSGNode* node = QQuickPaintedItem::updatePaintNode(oldNode, data);
        // A repaint hands back the old node, which already carries its Counter; adding another
        // would push `held` to 2 for one picture. The base class may also return null, when there
        // is nothing to draw.
        if (node && node != oldNode)
            node->appendChildNode(new Counter(&held));
        return node;
    }

private:
    struct Counter final : QSGNode {
        explicit Counter(int* count) : count(count) { ++*count; }
        ~Counter() override { --*count; }
        int* count;
    };
};

// `at` is in window units while the grab is in device pixels: at a ratio of 2, (150, 50) reads
// pixel (300, 100). A failed grab gives an invalid colour, which equals none of the expected ones.
QColor colourAt(QQuickWindow* window, QPoint at)
{
    const QImage picture = window->grabWindow();
    return picture.isNull() ? QColor() : picture.pixelColor(at * picture.devicePixelRatio());
}

TEST(AuroraCanvasWindowControllerTest, BuildsTheWindowOnceAndBringsItBackOnEveryRequest)
{
    test_support::MainWindowStores stores;
    int built = 0;
    int activated = 0;
    QList<QQuickWindow*> presented;
    QList<Qt::WindowStates> statesWhenPresented;
    AuroraCanvasWindowController controller(
        [&] {
            ++built;
            return new QQuickWindow;
        },
        [&] { ++activated; },
        [&](QQuickWindow* window) {
            presented << window;
            // Recorded during the call, so the test sees the states as they were when the
            // presenter ran, not what they became later.
            statesWhenPresented << window->windowStates();
        },
        stores.standard);
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_EQ(&controller.defaults(), stores.standard.get());

    controller.showWindow();
    QQuickWindow* window = controller.window();
    ASSERT_NE(window, nullptr);
    controller.showWindow();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(activated, 2);
    EXPECT_EQ(presented, (QList<QQuickWindow*>{window, window}));

    // A closed window comes back as the same window; a minimized one is restored first.
    window->close();
    window->setWindowStates(Qt::WindowMinimized | Qt::WindowMaximized);
    controller.showWindow();
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(built, 1);
    // Only the minimized bit is gone by the time of presenting; the maximized one set beside it
    // survives.
    EXPECT_EQ(statesWhenPresented.last(), Qt::WindowStates(Qt::WindowMaximized));
}

TEST(AuroraCanvasWindowControllerTest, AFactoryThatMakesNoWindowStillActivates)
{
    test_support::MainWindowStores stores;
    int activated = 0;
    int presented = 0;
    AuroraCanvasWindowController controller([] { return nullptr; }, [&] { ++activated; },
                                            [&](QQuickWindow*) { ++presented; }, stores.standard);
    controller.showWindow();
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(presented, 0);
    EXPECT_EQ(controller.window(), nullptr);
}

} // namespace

TEST(AuroraCanvasWindowControllerTest, AClosedWindowOnTheSoftwareSceneGraphHoldsNoPicturesAndDrawsThemAgainWhenShown)
{
    test_support::MainWindowStores stores;
    CountedPaintedItem* painted = nullptr;
    QQuickItem* rounded = nullptr;
    AuroraCanvasWindowController controller(
        [&] {
            auto* window = new QQuickWindow;
            window->resize(200, 100);
            painted = new CountedPaintedItem(window->contentItem());
            // The painted item fills x 0 to 100 and the rectangle 100 to 200, so (50, 50) and
            // (150, 50) are their centres, clear of the rounded corners.
            painted->setSize(QSizeF(100, 100));
            // A rounded rectangle, a picture of its own on the software scene graph.
            QQmlEngine* engine = new QQmlEngine(window);
            QQmlComponent component(engine);
            component.setData("import QtQuick\nRectangle { x: 100; width: 100; height: 100; radius: 12; color: \"#0000c8\" }",
                              QUrl());
            // Null if the QML fails to load; the assertion after showWindow() then ends the test.
            rounded = qobject_cast<QQuickItem*>(component.create());
            if (rounded)
                rounded->setParentItem(window->contentItem());
            return window;
        },
        [] { }, [](QQuickWindow* window) { window->show(); }, stores.standard);
    controller.showWindow();
    QQuickWindow* window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(rounded, nullptr);
    if (window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        GTEST_SKIP() << "the tests run on another scene graph";
    if (qEnvironmentVariable("QSG_RENDER_LOOP") == u"threaded")
        GTEST_SKIP() << "the threaded software loop keeps the nodes of a window it no longer shows";
    // Without this first count of 1, the wait for 0 after closing would pass on an item that had
    // never been drawn.
    ASSERT_TRUE(runEventLoopUntil([&] { return painted->held == 1; })) << "the painted item was never drawn";

    window->close();
    EXPECT_TRUE(runEventLoopUntil([&] { return painted->held == 0; })) << "the hidden window keeps the picture";
    // The items themselves stay as they were.
    EXPECT_TRUE(painted->isVisible());
    EXPECT_TRUE(rounded->isVisible());
    EXPECT_EQ(rounded->width(), 100);

    // Shown again, both draw as they did.
    controller.showWindow();
    EXPECT_TRUE(runEventLoopUntil([&] { return painted->held == 1; })) << "the painted item is not drawn again";
    EXPECT_TRUE(painted->flags().testFlag(QQuickItem::ItemHasContents));
    // The rectangle has no counter, so this flag, without which Qt Quick asks an item for no node,
    // and its pixel colour stand in for one.
    EXPECT_TRUE(rounded->flags().testFlag(QQuickItem::ItemHasContents));
    EXPECT_EQ(colourAt(window, QPoint(50, 50)), QColor(200, 0, 0));
    EXPECT_EQ(colourAt(window, QPoint(150, 50)), QColor(0, 0, 200));

    // A second close and show goes the same way.
    window->close();
    // Repeated to show that the release and the redraw work from the state the first round left
    // behind, with the count back at exactly 1.
    EXPECT_TRUE(runEventLoopUntil([&] { return painted->held == 0; }));
    controller.showWindow();
    EXPECT_TRUE(runEventLoopUntil([&] { return painted->held == 1; }));
    EXPECT_EQ(colourAt(window, QPoint(150, 50)), QColor(0, 0, 200));
}
