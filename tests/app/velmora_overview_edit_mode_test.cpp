// The main window's overview edit mode with the window's own pages: "Customize" on the page starts
// the window's edit mode and brings up its bar, every change the page saves lands in the user's
// defaults under "overviewSurfaceLayout" and is drawn from there, Reset stores the default
// layout, and Done ends edit mode.

#include "VelmoraRelay/app/window/velmora_canvas_window.h"
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/app/window/velmora_main_window_factory.h"
#include "VelmoraRelay/app/window/velmora_main_window_pages.h"
#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"

#include "main_window_test_support.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItem>

#include <algorithm>
#include <memory>

using namespace velmora;
using velmora::testing::QmlOffscreen;
using velmora::testing::runEventLoopFor;
using velmora::testing::runEventLoopUntil;

namespace {

class OverviewEditMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQuickWindow* made = makeVelmoraMainWindow(offscreen.engine(), nullptr, nullptr, nullptr, stores.standard,
                                                   stores.suite, &VelmoraMainWindowPages::builtIn());
        window.reset(qobject_cast<VelmoraCanvasWindow*>(made));
        ASSERT_NE(window, nullptr) << offscreen.errors().join(u'\n').toStdString();
        window->resize(1280, 800);
        offscreen.showWindow(window.get());
        view = window->findChild<VelmoraMacMainWindowView*>();
        ASSERT_NE(view, nullptr);
        settle();
    }
    QQuickItem* find(const char* name) const { return offscreen.find(QString::fromLatin1(name)); }
    // The frame slides its bar in and the cards glide: wait until the window draws the same
    // picture twice in a row after the animations' length.
    void settle()
    {
        QElapsedTimer clock;
        clock.start();
        QImage last = offscreen.grab();
        while (clock.elapsed() < 10'000) {
            runEventLoopFor(std::chrono::milliseconds(60));
            QImage next = offscreen.grab();
            if (next == last && clock.elapsed() >= 260)
                return;
            last = std::move(next);
        }
    }
    void tap(const char* name)
    {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(item->isVisible()) << name;
        // Scrolled into the window first, as a user would.
        if (QQuickItem* scroll = find("VelmoraOverviewScroll"); scroll && scroll->isAncestorOf(item)) {
            auto* content = scroll->property("contentItem").value<QQuickItem*>();
            const double top = item->mapToItem(content, QPointF()).y();
            scroll->setProperty("contentY", std::max(0.0, top - 200));
            settle();
        }
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier,
                              QPointingDevice::primaryPointingDevice());
            QCoreApplication::sendEvent(window.get(), &event);
        }
        settle();
    }
    VelmoraOverviewSurfaceLayout stored() const
    {
        return VelmoraOverviewSurfaceLayout::fromEncodedString(stores.standard->string(QStringLiteral("overviewSurfaceLayout")));
    }

    test_support::MainWindowStores stores;
    QmlOffscreen offscreen;
    std::unique_ptr<VelmoraCanvasWindow> window;
    VelmoraMacMainWindowView* view = nullptr;
};

} // namespace

TEST_F(OverviewEditMode, CustomizeStartsTheWindowsEditModeAndItsBarSavesAndEnds)
{
    ASSERT_NE(find("VelmoraOverviewPage"), nullptr);
    EXPECT_FALSE(view->overviewEditModeActive());
    tap("VelmoraOverviewCustomize");
    ASSERT_TRUE(view->overviewEditModeActive());
    ASSERT_TRUE(runEventLoopUntil([&] {
        QQuickItem* bar = find("VelmoraOverviewEditModeBar");
        return bar && bar->isVisible();
    }));
    settle();
    QQuickItem* done = find("VelmoraOverviewDone");
    EXPECT_TRUE(!done || !done->isVisible()) << "the window's bar ends its edit mode, not the page";
    EXPECT_FALSE(find("VelmoraOverviewEditModeReset")->isEnabled()) << "nothing stored is the default layout";
    offscreen.saveScreenshot(QStringLiteral("main_window_overview_edit_mode"));

    // A change on the page is stored and drawn from the store.
    tap("VelmoraOverviewRemove-Hero");
    EXPECT_FALSE(stored().isHeroVisible);
    EXPECT_FALSE(find("VelmoraOverviewHeroSection")->isVisible());
    EXPECT_TRUE(find("VelmoraOverviewEditModeReset")->isEnabled());

    tap("VelmoraOverviewEditModeReset");
    EXPECT_EQ(stored(), VelmoraOverviewSurfaceLayout::defaultLayout().normalized());
    EXPECT_TRUE(find("VelmoraOverviewHeroSection")->isVisible());

    tap("VelmoraOverviewEditModeDone");
    EXPECT_FALSE(view->overviewEditModeActive());
    QQuickItem* remove = find("VelmoraOverviewRemove-Hero");
    EXPECT_TRUE(!remove || !remove->isVisible());
}
