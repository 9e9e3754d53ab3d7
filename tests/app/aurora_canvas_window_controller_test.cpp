#include "VelmoraRelay/app/window/aurora_canvas_window_controller.h"

#include "main_window_test_support.h"

#include <gtest/gtest.h>

#include <QQuickWindow>

using namespace velmora;

namespace {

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
