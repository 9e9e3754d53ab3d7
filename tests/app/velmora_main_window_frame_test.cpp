/*
 * Drives the main window's QML frame offscreen and checks its layout, floating controls, sidebar
 * and handling of mouse presses. The fixture writes small test pages into a temporary folder, has
 * the factory build the window around them and sends mouse events straight to that window. Results
 * are read back from the scene rectangles of named items, from the values the view writes to the
 * stores, and from the list of drags the window asks the system for. A test that needs a different
 * page overwrites its file before the window is opened. Changes that run over time, such as a fade
 * or a zoom, are awaited with the event loop instead of being read at once.
 */
#include "VelmoraRelay/app/window/velmora_canvas_window.h"
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/app/destinations/velmora_mac_tidewarden_destination.h"
#include "VelmoraRelay/app/window/velmora_main_window_factory.h"
#include "VelmoraRelay/app/window/velmora_main_window_pages.h"
#include "VelmoraRelay/view_kit/velmora_environment.h"

#include "main_window_test_support.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>
#include <QImage>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>

using namespace velmora;
using velmora::testing::QmlOffscreen;
using velmora::testing::runEventLoopUntil;

namespace {

// A page of the test folder: a panel that names itself, with the view it was handed.
QByteArray pageSource(const char* name, const char* color, const char* label)
{
    // The QML is cut inside its string literals: each raw piece ends with an opening quote or
    // starts with a closing one, so name, color and label land between quotes. With "TestSidebar"
    // the line reads objectName: "TestSidebar". None of the three is escaped, so they must hold no
    // quote or backslash. The label's closing quote is followed by an expression, so the drawn
    // text also shows the view's current tab.
    return QByteArray(R"(
import QtQuick
import Velmora.App

Rectangle {
    required property VelmoraMacMainWindowView view
    objectName: ")") + name + R"("
    color: ")" + color + R"("
    Text {
        anchors.centerIn: parent
        color: "white"
        font.pixelSize: 18
        text: ")" + label + R"( · " + parent.view.currentTab
    }
}
)";
}

// Each test gets its own stores, page folder, engine and window, so a stored tab or sidebar choice
// does not carry over from one test to the next.
class MainWindowFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The object names start with "Test", which lets a lookup tell these pages from the
        // built-in ones, whose items are named after their files.
        writePage("VelmoraOverviewPage.qml", pageSource("TestOverviewPage", "#10243d", "Overview page"));
        writePage("VelmoraSurfacesPage.qml", pageSource("TestSurfacesPage", "#1d3b2a", "Surfaces page"));
        writePage("VelmoraSettingsDetail.qml", pageSource("TestSettingsDetail", "#2b1f3d", "Settings detail"));
        // The color has zero alpha, so whatever the window paints behind the sidebar stays visible
        // in the screenshots.
        writePage("VelmoraMainWindowSidebar.qml", pageSource("TestSidebar", "#00000000", "Sidebar"));
        writePage("VelmoraTidewardenSidebar.qml", pageSource("TestTidewardenSidebar", "#00000000", "Tidewarden sidebar"));
        writePage("VelmoraTidewardenPage.qml", pageSource("TestTidewardenPage", "#3d2a10", "Tidewarden page"));
        pages = std::make_unique<VelmoraMainWindowPages>(VelmoraMainWindowPages::inFolder(pagesDir.path()));
    }

    // WriteOnly truncates, so a second call with the same file name replaces the page SetUp wrote.
    // The assertion returns from this helper only; the test goes on after a failed open, though it
    // is marked as failed.
    void writePage(const char* fileName, const QByteArray& source)
    {
        QFile file(pagesDir.filePath(QString::fromLatin1(fileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed when it goes out of scope, so the engine reads the whole
        // text later.
        file.write(source);
    }

    // Builds the window through the factory and shows it.
    VelmoraCanvasWindow* open(const VelmoraMainWindowPages* withPages)
    {
        // The window works on the fixture's own stores, which is why tests can read in
        // stores.standard what a click saved.
        QQuickWindow* made =
            makeVelmoraMainWindow(offscreen.engine(), nullptr, nullptr, nullptr, stores.standard, stores.suite, withPages);
        // The cast gives null both for a missing window and for one of another type. Callers
        // assert on the returned pointer before they touch `window`.
        window.reset(qobject_cast<VelmoraCanvasWindow*>(made));
        if (!window)
            return nullptr;
        // Takes the place of the system move and resize. An empty edge set stands for moving the
        // window, named edges for resizing it from there. The answer is read at the time of the
        // drag, so a test may change windowSystemTakesDrags up to the press; false makes the
        // window follow the pointer itself.
        window->setSystemDragHandler([this](Qt::Edges edges) {
            drags << edges;
            return windowSystemTakesDrags;
        });
        offscreen.showWindow(window.get());
        return window.get();
    }

    // Null until a window exists. The search goes through the window's QObject children, so it
    // relies on the view being parented below the window.
    VelmoraMacMainWindowView* view() const
    {
        return window ? window->findChild<VelmoraMacMainWindowView*>() : nullptr;
    }

    // Look an item up again after a page switch: the old page is gone by then and the toggle row
    // is made anew, so a pointer from before the switch must not be used.
    QQuickItem* find(const char* name) const { return offscreen.find(QString::fromLatin1(name)); }

    // Measured in scene coordinates, so items nested at different depths can be compared directly.
    // A missing item gives an empty rectangle at the origin, which fails a comparison instead of
    // crashing.
    QRectF sceneRect(QQuickItem* item) const
    {
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }

    // Hands the event to the window directly, so nothing turns two quick clicks into a
    // double-click: a test that wants one has to send MouseButtonDblClick itself. The point is in
    // window coordinates.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton, quint64 timestamp = 0)
    {
        // These are the buttons still held after the event: a left press reports LeftButton, its
        // release reports none. Only one button is simulated at a time.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        // A move carries the held buttons but no button of its own.
        const Qt::MouseButton own = type == QEvent::MouseMove ? Qt::NoButton : button;
        QMouseEvent event(type, at, at, window->mapToGlobal(at), own, buttons, Qt::NoModifier,
                          QPointingDevice::primaryPointingDevice());
        // Zero means that no time is set. Tests that depend on the gap between two presses pass
        // their own times, so they do not depend on how fast they run.
        if (timestamp)
            event.setTimestamp(timestamp);
        // sendEvent returns once the event has been handled, so the event may live on the stack.
        // The pass after it runs what the handlers queued.
        QCoreApplication::sendEvent(window.get(), &event);
        QCoreApplication::processEvents();
    }

    // Carries no timestamps, so it suits controls; presses in the title band whose spacing matters
    // go through send() with explicit times.
    void click(QPointF at)
    {
        send(QEvent::MouseButtonPress, at);
        send(QEvent::MouseButtonRelease, at);
    }

    // One pass can queue work for the next, hence several, and the grab then renders a frame. This
    // does not wait for an animation to end; use runEventLoopUntil with a condition for that.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        offscreen.grab();
    }

    // A picture that cannot be saved fails the test but does not stop it, so the checks that
    // follow still run.
    QString screenshot(const char* name)
    {
        settle();
        const QString path = offscreen.saveScreenshot(QString::fromLatin1(name));
        EXPECT_FALSE(path.isEmpty()) << name;
        return path;
    }

    test_support::MainWindowStores stores;
    QTemporaryDir pagesDir;
    // Handed to the factory as a plain pointer, so it is declared before `window` and is destroyed
    // after it.
    std::unique_ptr<VelmoraMainWindowPages> pages;
    QmlOffscreen offscreen;
    // Declared after the engine's holder: members are destroyed in reverse order, so the window
    // and its QML items go before the engine that made them.
    std::unique_ptr<VelmoraCanvasWindow> window;
    // One entry for each drag the window asked for, in order. An entry without edges is a move,
    // which is not the same as an empty list, where no drag was asked for.
    QList<Qt::Edges> drags;
    // What the stand-in for the windowing system answers to a drag.
    bool windowSystemTakesDrags = true;
};

// Opens with empty stores, so the size, title and colors checked here are the defaults.
TEST_F(MainWindowFrameTest, TheFactoryMakesTheConfiguredCanvasWindowAroundTheView)
{
    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    EXPECT_EQ(window->objectName(), u"VelmoraCanvasWindow");
    EXPECT_EQ(window->size(), QSize(960, 640));
    EXPECT_EQ(window->minimumSize(), QSize(480, 320));
    EXPECT_EQ(window->color(), QColor(Qt::black));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->title(), QString());
    // Dark whatever the desktop says: the palette every control inside inherits.
    QObject* palette = window->property("palette").value<QObject*>();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->property("window").value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(palette->property("windowText").value<QColor>(), QColor(Qt::white));
    // Lightness runs from 0 to 255, so this accepts any shade in the darkest quarter and does not
    // pin the exact color.
    EXPECT_EQ(palette->property("base").value<QColor>().lightness() < 64, true);
    ASSERT_NE(view(), nullptr);
    // The parent link ties the view's life to the window and is what lets the fixture find it.
    EXPECT_EQ(view()->parent(), window.get());

    for (const char* name : {"VelmoraMacAtmosphereHost", "VelmoraMacAtmosphereWindowProbe", "VelmoraMacMainWindow",
                             "VelmoraSidebarSplit", "VelmoraSidebarColumn", "VelmoraDetailColumn",
                             "VelmoraWindowButton.close", "VelmoraWindowButton.miniaturize", "VelmoraWindowButton.zoom"})
        EXPECT_NE(find(name), nullptr) << name;

    // The host tells the view that the window can be seen.
    ASSERT_TRUE(runEventLoopUntil([&] { return view()->windowIsVisible() == true; }));
    // Read without another wait: the presented state has to change together with the visible one,
    // not a turn of the event loop later.
    EXPECT_EQ(view()->windowIsPresented(), true);
    window->hide();
    ASSERT_TRUE(runEventLoopUntil([&] { return view()->windowIsVisible() == false; }));
    EXPECT_EQ(view()->windowIsPresented(), false);
}

// Follows the floating toggles through a full round: overview, surfaces, overview again, then the
// sidebar hidden. Positions are exact, worked out from the 960 by 640 window, the 260 wide
// sidebar, the 28 high title band and a margin of 14.
TEST_F(MainWindowFrameTest, TheOverviewWithItsSidebarAndFloatingToggles)
{
    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    settle();
    const QRectF sidebar = sceneRect(find("VelmoraSidebarColumn"));
    EXPECT_EQ(sidebar, QRectF(0, 0, 260, 640));
    EXPECT_NE(find("TestSidebar"), nullptr);
    // The sidebar's page starts below the title band, so its height is 640 - 28 = 612. The detail
    // page is 960 - 260 = 700 wide and reaches the window's top edge.
    EXPECT_EQ(sceneRect(find("TestSidebar")), QRectF(0, 28, 260, 612));
    EXPECT_EQ(sceneRect(find("TestOverviewPage")), QRectF(260, 0, 700, 640));

    QQuickItem* sidebarToggle = find("VelmoraSidebarToggle");
    ASSERT_NE(sidebarToggle, nullptr);
    EXPECT_TRUE(sidebarToggle->isVisible());
    // The toggle hangs 14 inside the detail column and 14 below the band: 260 + 14 = 274 and 28 +
    // 14 = 42.
    EXPECT_EQ(sceneRect(sidebarToggle).topLeft(), QPointF(260 + 14, 28 + 14));
    EXPECT_EQ(sidebarToggle->property("title").toString(), u"Hide sidebar");
    EXPECT_EQ(sidebarToggle->property("Accessible.name").toString(), QString()); // set through the attached type
    QQuickItem* surfacesToggle = find("VelmoraPageToggle.surfaces");
    ASSERT_NE(surfacesToggle, nullptr);
    EXPECT_TRUE(surfacesToggle->isVisible());
    // QRectF's right() is x plus width, so the toggle's true right edge lies at 946.
    EXPECT_EQ(sceneRect(surfacesToggle).right(), 960 - 14);
    EXPECT_FALSE(surfacesToggle->property("isSelected").toBool());
    screenshot("main_window_overview");

    // The surfaces toggle switches the page, and back.
    click(sceneRect(surfacesToggle).center());
    // The store is read before settle(): the choice has to be saved by the click itself.
    EXPECT_EQ(stores.standard->string(u"macWindowTab"_qs), u"surfaces"_qs);
    settle();
    EXPECT_NE(find("TestSurfacesPage"), nullptr);
    EXPECT_EQ(find("TestOverviewPage"), nullptr);
    surfacesToggle = find("VelmoraPageToggle.surfaces");
    ASSERT_NE(surfacesToggle, nullptr);
    EXPECT_TRUE(surfacesToggle->property("isSelected").toBool());
    screenshot("main_window_surfaces");
    // Clicking the toggle of the page already shown leads back to the overview; there is no
    // separate toggle for it in this test.
    click(sceneRect(surfacesToggle).center());
    EXPECT_EQ(stores.standard->string(u"macWindowTab"_qs), u"overview"_qs);

    // Hiding the sidebar gives the detail column the whole window.
    click(sceneRect(find("VelmoraSidebarToggle")).center());
    EXPECT_EQ(stores.standard->string(u"macWindowSidebarVisibility"_qs), u"detailOnly"_qs);
    settle();
    // The column still exists and is only hidden, so the lookup succeeds and visibility is what
    // has to be checked.
    EXPECT_FALSE(find("VelmoraSidebarColumn")->isVisible());
    EXPECT_EQ(sceneRect(find("TestOverviewPage")), QRectF(0, 0, 960, 640));
    EXPECT_EQ(find("VelmoraSidebarToggle")->property("title").toString(), u"Show sidebar");
    // The toggle keeps its margins to the detail column, whose left edge is now 0: hence 14 across
    // and still 42 down.
    EXPECT_EQ(sceneRect(find("VelmoraSidebarToggle")).topLeft(), QPointF(14, 42));
    screenshot("main_window_detail_only");
}

// A page that counts how many times it was built, under its own name in `builds`.
QByteArray countingPageSource(const char* name)
{
    // The handler runs once for each instance made, so the number under the page's name is its
    // count of builds. `builds` is not declared in the page: it has to be a context property of
    // the engine before the page is created.
    return QByteArray(R"(
import QtQuick
import Velmora.App

Item {
    required property VelmoraMacMainWindowView view
    objectName: ")") + name + R"("
    Component.onCompleted: builds[objectName] = (builds[objectName] || 0) + 1
}
)";
}

// Rebuilding a page would lose its state, so both the count of builds and the item's address are
// checked.
TEST_F(MainWindowFrameTest, EachSlotBuildsItsPageOnceAndAgainOnlyForANewPage)
{
    for (const auto& [file, name] : {std::pair{"VelmoraOverviewPage.qml", "TestOverviewPage"},
                                     std::pair{"VelmoraSurfacesPage.qml", "TestSurfacesPage"},
                                     std::pair{"VelmoraMainWindowSidebar.qml", "TestSidebar"}})
        writePage(file, countingPageSource(name));
    QQmlPropertyMap builds;
    // Set before the window opens, because the first pages are built during open() and already
    // write to it.
    offscreen.engine().rootContext()->setContextProperty(QStringLiteral("builds"), &builds);
    // A name that was never written gives an invalid value, which reads as 0, so "not built" needs
    // no case of its own.
    const auto built = [&](const char* name) { return builds.value(QString::fromLatin1(name)).toInt(); };

    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    settle();
    EXPECT_EQ(built("TestOverviewPage"), 1);
    EXPECT_EQ(built("TestSidebar"), 1);
    EXPECT_EQ(built("TestSurfacesPage"), 0);
    QQuickItem* overview = find("TestOverviewPage");
    ASSERT_NE(overview, nullptr);

    // A change of the view that leaves the pages where they are keeps them.
    click(sceneRect(find("VelmoraSidebarToggle")).center());
    settle();
    click(sceneRect(find("VelmoraSidebarToggle")).center());
    settle();
    // The same address together with an unchanged count shows that hiding and showing the sidebar
    // kept the page.
    EXPECT_EQ(find("TestOverviewPage"), overview);
    EXPECT_EQ(built("TestOverviewPage"), 1);
    EXPECT_EQ(built("TestSidebar"), 1);

    // Another page replaces the shown one; coming back builds it afresh.
    click(sceneRect(find("VelmoraPageToggle.surfaces")).center());
    settle();
    EXPECT_EQ(built("TestSurfacesPage"), 1);
    EXPECT_EQ(find("TestOverviewPage"), nullptr);
    click(sceneRect(find("VelmoraPageToggle.surfaces")).center());
    settle();
    // The overview was destroyed when the surfaces page took its slot, so coming back makes a
    // second one: 1 + 1 = 2.
    EXPECT_EQ(built("TestOverviewPage"), 2);
    EXPECT_EQ(built("TestSurfacesPage"), 1);
    // Overview and surfaces share one sidebar, so switching between them must leave that slot
    // alone.
    EXPECT_EQ(built("TestSidebar"), 1);
}

// What the first frame does not show is not built for it: the overview's edit bar and the read-aloud
// playback panel are built when they first show, and then kept.
TEST_F(MainWindowFrameTest, TheEditBarAndThePlaybackPanelAreBuiltWhenTheyFirstShow)
{
    // SetUp writes no edit bar, so the file is added here and the set of pages is made again from
    // the folder.
    writePage("VelmoraOverviewEditModeBar.qml", countingPageSource("TestEditBar"));
    pages = std::make_unique<VelmoraMainWindowPages>(VelmoraMainWindowPages::inFolder(pagesDir.path()));
    QQmlPropertyMap builds;
    offscreen.engine().rootContext()->setContextProperty(QStringLiteral("builds"), &builds);
    const auto built = [&] { return builds.value(QStringLiteral("TestEditBar")).toInt(); };

    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    settle();
    EXPECT_EQ(built(), 0);
    EXPECT_EQ(find("TestEditBar"), nullptr);
    EXPECT_EQ(find("VelmoraSpeechPlaybackPanel"), nullptr);

    // Editing the overview brings the bar in from the bottom edge; it stays built once editing
    // ends, and the next edit shows the same bar.
    ASSERT_NE(view(), nullptr);
    view()->beginOverviewEditMode();
    ASSERT_TRUE(view()->showsOverviewEditBar());
    // The slot is the window's own holder, which fades and hides; the bar is the page built inside
    // it. The first is checked for visibility, the second for being the same item.
    QQuickItem* slot = find("VelmoraOverviewEditBar");
    ASSERT_NE(slot, nullptr);
    // No event loop turn lies between starting the edit and this check, so the bar has to be built
    // at once.
    EXPECT_EQ(built(), 1);
    QQuickItem* bar = find("TestEditBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(runEventLoopUntil([&] { return slot->opacity() == 1 && slot->isVisible(); }));
    view()->endOverviewEditMode();
    // Hidden only after the closing animation, so this waits. The bar inside the slot is kept.
    EXPECT_TRUE(runEventLoopUntil([&] { return !slot->isVisible(); }));
    view()->beginOverviewEditMode();
    EXPECT_TRUE(runEventLoopUntil([&] { return slot->opacity() == 1; }));
    // The address taken in the first edit must still be the bar's, so the second edit reuses it.
    EXPECT_EQ(find("TestEditBar"), bar);
    EXPECT_EQ(built(), 1);
}

// A page that notes each size it takes, from its making on, in `sizes` under its name.
QByteArray sizeNotingPageSource(const char* name)
{
    // Width and height change one after the other, so a resize can note a passing size: from 0x0
    // to 700x640 it may write " 700x0 700x640". Tests therefore look at the end of the string for
    // the current size, and at the whole string to show that nothing changed.
    return QByteArray(R"(
import QtQuick
import Velmora.App

Item {
    required property VelmoraMacMainWindowView view
    objectName: ")") + name + R"("
    function note() { sizes[objectName] = (sizes[objectName] || "") + " " + width + "x" + height }
    onWidthChanged: note()
    onHeightChanged: note()
}
)";
}

// Covers the size before and after the platform window exists. Until then the content has to
// follow sizes set on the window; afterwards it follows what the windowing system reports.
TEST_F(MainWindowFrameTest, ThePagesAreBuiltAtTheWindowsSizeBeforeItShowsAndNotLaidOutAgainWhenItDoes)
{
    writePage("VelmoraOverviewPage.qml", sizeNotingPageSource("TestOverviewPage"));
    writePage("VelmoraMainWindowSidebar.qml", sizeNotingPageSource("TestSidebar"));
    QQmlPropertyMap sizes;
    offscreen.engine().rootContext()->setContextProperty(QStringLiteral("sizes"), &sizes);
    const auto noted = [&](const char* name) { return sizes.value(QString::fromLatin1(name)).toString(); };

    // Built without open(), which would show the window at once and leave no moment to look at it
    // beforehand.
    window.reset(qobject_cast<VelmoraCanvasWindow*>(
        makeVelmoraMainWindow(offscreen.engine(), nullptr, nullptr, nullptr, stores.standard, stores.suite, pages.get())));
    ASSERT_NE(window, nullptr) << offscreen.errors().join(u'\n').toStdString();
    // A null handle shows that no platform window has been created, so the sizes below cannot come
    // from the windowing system.
    ASSERT_EQ(window->handle(), nullptr);
    // Before the windowing system has the window, the content already has its size and the pages
    // theirs.
    EXPECT_EQ(window->contentItem()->size(), QSizeF(960, 640));
    const QString overviewBuilt = noted("TestOverviewPage");
    const QString sidebarBuilt = noted("TestSidebar");
    EXPECT_TRUE(overviewBuilt.endsWith(u" 700x640")) << overviewBuilt.toStdString();
    EXPECT_TRUE(sidebarBuilt.endsWith(u" 260x612")) << sidebarBuilt.toStdString();
    // A size given before it shows is taken too.
    window->resize(1000, 700);
    EXPECT_EQ(window->contentItem()->size(), QSizeF(1000, 700));
    // The sidebar keeps its 260, so the page gets 1000 - 260 = 740.
    EXPECT_TRUE(noted("TestOverviewPage").endsWith(u" 740x700")) << noted("TestOverviewPage").toStdString();
    window->resize(960, 640);
    // Taken after going back to 960x640, since the two resizes have themselves added entries. From
    // here on not one more may appear.
    const QString overviewBeforeShow = noted("TestOverviewPage");
    const QString sidebarBeforeShow = noted("TestSidebar");

    // Shown and drawn at that size, no page is laid out again.
    ASSERT_TRUE(offscreen.showWindow(window.get()));
    settle();
    EXPECT_EQ(sceneRect(find("TestOverviewPage")), QRectF(260, 0, 700, 640));
    // The whole history is compared, so a page that took another size for a moment and then
    // returned to the right one would fail as well.
    EXPECT_EQ(noted("TestOverviewPage"), overviewBeforeShow);
    EXPECT_EQ(noted("TestSidebar"), sidebarBeforeShow);

    // Once shown, the windowing system's sizes are the ones the content follows.
    window->resize(1100, 700);
    // The new size now comes back from the windowing system, so it is awaited, unlike the resize
    // before showing.
    ASSERT_TRUE(runEventLoopUntil([&] { return window->contentItem()->size() == QSizeF(1100, 700); }));
    EXPECT_TRUE(noted("TestOverviewPage").endsWith(u" 840x700")) << noted("TestOverviewPage").toStdString();
}

// The sidebar starts hidden by the stored choice, so the test sees both that settings forces it
// open and that leaving settings brings the earlier choice back.
TEST_F(MainWindowFrameTest, TheSettingsPageLocksTheSidebarAndHidesTheFloatingControls)
{
    // Stored before open(), so that the window starts without its sidebar.
    ASSERT_TRUE(stores.standard->set(u"macWindowSidebarVisibility"_qs, u"detailOnly"_qs));
    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    view()->openSettingsSection(u"agents"_qs);
    settle();
    EXPECT_NE(find("TestSettingsDetail"), nullptr);
    EXPECT_TRUE(find("VelmoraSidebarColumn")->isVisible());
    EXPECT_EQ(sceneRect(find("VelmoraSidebarColumn")).width(), 260);
    EXPECT_FALSE(find("VelmoraSidebarToggle")->isVisible());
    EXPECT_FALSE(find("VelmoraPageToggles")->isVisible());
    EXPECT_FALSE(find("VelmoraSidebarSplit")->property("sidebarCanCollapse").toBool());

    // Dragging the divider shut changes nothing while locked.
    const QPointF divider = sceneRect(find("VelmoraSidebarDivider")).center();
    // An unlocked divider dragged from 220 to 100 collapses the sidebar, so a drag to 40 would be
    // far enough; only the lock explains why nothing changes.
    send(QEvent::MouseButtonPress, divider);
    send(QEvent::MouseMove, QPointF(40, divider.y()));
    send(QEvent::MouseButtonRelease, QPointF(40, divider.y()));
    // While settings is shown the store holds "all", not the earlier choice.
    EXPECT_EQ(stores.standard->string(u"macWindowSidebarVisibility"_qs), u"all"_qs);
    EXPECT_EQ(sceneRect(find("VelmoraSidebarColumn")).width(), 260);
    screenshot("main_window_settings");

    view()->backFromSettings();
    settle();
    // The choice from before settings is put back in the store as well as on the screen.
    EXPECT_EQ(stores.standard->string(u"macWindowSidebarVisibility"_qs), u"detailOnly"_qs);
    EXPECT_FALSE(find("VelmoraSidebarColumn")->isVisible());
    EXPECT_TRUE(find("VelmoraSidebarSplit")->property("sidebarCanCollapse").toBool());
}

// Three drags follow one another, each starting where the last left the divider: from 260 to the
// upper limit of 320, then to the lower limit of 220, then to collapsed.
TEST_F(MainWindowFrameTest, DraggingTheDividerResizesWithinTheLimitsAndFarEnoughCollapses)
{
    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    settle();
    // Any height clear of the title band and the floating toggles would do; only x matters to the
    // divider.
    const double y = 300;
    send(QEvent::MouseButtonPress, QPointF(260, y));
    EXPECT_TRUE(find("VelmoraSidebarDivider")->property("pressed").toBool());
    send(QEvent::MouseMove, QPointF(300, y));
    send(QEvent::MouseMove, QPointF(400, y));
    send(QEvent::MouseButtonRelease, QPointF(400, y));
    settle();
    // The pointer went to 400, but the column stops at 320.
    EXPECT_EQ(sceneRect(find("VelmoraSidebarColumn")).width(), 320);

    send(QEvent::MouseButtonPress, QPointF(320, y));
    send(QEvent::MouseMove, QPointF(200, y));
    send(QEvent::MouseButtonRelease, QPointF(200, y));
    settle();
    // The pointer is 20 past the lower limit here, which holds the width at 220 without
    // collapsing. The pointer position that collapses lies somewhere between 200 and 100.
    EXPECT_EQ(sceneRect(find("VelmoraSidebarColumn")).width(), 220);
    // Nothing is stored under this key yet: resizing alone must not write the visibility.
    EXPECT_EQ(stores.standard->string(u"macWindowSidebarVisibility"_qs), std::nullopt);

    send(QEvent::MouseButtonPress, QPointF(220, y));
    send(QEvent::MouseMove, QPointF(100, y));
    send(QEvent::MouseButtonRelease, QPointF(100, y));
    settle();
    EXPECT_EQ(stores.standard->string(u"macWindowSidebarVisibility"_qs), u"detailOnly"_qs);
    EXPECT_FALSE(find("VelmoraSidebarColumn")->isVisible());
}

TEST_F(MainWindowFrameTest, ADoubleClickInTheTitleBandZoomsAndNowhereElse)
{
    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    settle();
    EXPECT_TRUE(window->isInTitleBand(QPointF(600, 10)));
    // The band's lower bound is exclusive: 10 lies inside and 28, its height, is the first row
    // outside.
    EXPECT_FALSE(window->isInTitleBand(QPointF(600, 28)));
    const QPointF close = sceneRect(find("VelmoraWindowButton.close")).center();
    EXPECT_TRUE(window->isOnWindowButton(close));
    EXPECT_FALSE(window->isOnWindowButton(QPointF(600, 10)));

    // Below the band, with the right button, or on a window button: passed on, no zoom.
    send(QEvent::MouseButtonDblClick, QPointF(600, 120));
    send(QEvent::MouseButtonDblClick, QPointF(600, 10), Qt::RightButton);
    send(QEvent::MouseButtonDblClick, close);
    settle();
    // Checked once, after the three events, so any one of them that zoomed would have to be undone
    // by another to go unnoticed.
    EXPECT_FALSE(window->zoomed());

    send(QEvent::MouseButtonDblClick, QPointF(600, 10));
    ASSERT_TRUE(runEventLoopUntil([&] { return window->zoomed(); }));
    send(QEvent::MouseButtonDblClick, QPointF(600, 10));
    // The same gesture undoes the zoom. Each change is awaited, as the window state need not
    // change during the event.
    ASSERT_TRUE(runEventLoopUntil([&] { return !window->zoomed(); }));

    // A hidden button does not count as one.
    find("VelmoraWindowButton.close")->setVisible(false);
    // The point is the one taken while the button was visible, so only visibility has changed the
    // answer.
    EXPECT_FALSE(window->isOnWindowButton(close));
}

TEST_F(MainWindowFrameTest, TheSecondClickOfATitleBandDoubleClickDoesNotReachTheContent)
{
    // An overview page that counts the presses it gets, up to the window's top edge.
    writePage("VelmoraOverviewPage.qml", R"(
import QtQuick
import Velmora.App

Rectangle {
    required property VelmoraMacMainWindowView view
    objectName: "TestOverviewPage"
    property int presses: 0
    color: "#10243d"
    MouseArea { anchors.fill: parent; onPressed: parent.presses += 1 }
}
)");
    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    settle();
    QQuickItem* page = find("TestOverviewPage");
    ASSERT_NE(page, nullptr);
    // Taken from the platform, so the gaps below fall on the right side of the limit whatever it
    // is set to.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const QPointF band(600, 10);

    // Repeats the order in which Qt delivers a double-click: the second press comes first, then
    // the double-click with the same time. With an interval of 400 the second press is at 1200,
    // 200 after the first and thus within the limit.
    send(QEvent::MouseButtonPress, band, Qt::LeftButton, 1000);
    send(QEvent::MouseButtonRelease, band, Qt::LeftButton, 1010);
    send(QEvent::MouseButtonPress, band, Qt::LeftButton, 1000 + interval / 2);
    send(QEvent::MouseButtonDblClick, band, Qt::LeftButton, 1000 + interval / 2);
    send(QEvent::MouseButtonRelease, band, Qt::LeftButton, 1010 + interval / 2);
    // Only the first press reached the page; the second was held back before the double-click
    // event came.
    EXPECT_EQ(page->property("presses").toInt(), 1);
    ASSERT_TRUE(runEventLoopUntil([&] { return window->zoomed(); }));

    // Two presses too far apart in time, or the second one below the band, are two clicks.
    send(QEvent::MouseButtonPress, band, Qt::LeftButton, 10000);
    send(QEvent::MouseButtonRelease, band, Qt::LeftButton, 10010);
    send(QEvent::MouseButtonPress, band, Qt::LeftButton, 10020 + interval);
    send(QEvent::MouseButtonRelease, band, Qt::LeftButton, 10030 + interval);
    // The presses are interval + 20 apart, so both count: 1 + 2 = 3.
    EXPECT_EQ(page->property("presses").toInt(), 3);
    send(QEvent::MouseButtonPress, band, Qt::LeftButton, 20000);
    send(QEvent::MouseButtonRelease, band, Qt::LeftButton, 20010);
    send(QEvent::MouseButtonPress, QPointF(600, 200), Qt::LeftButton, 20020);
    send(QEvent::MouseButtonRelease, QPointF(600, 200), Qt::LeftButton, 20030);
    // Only 20 apart in time, but the second press is outside the band, so both reach the page: 3 +
    // 2 = 5.
    EXPECT_EQ(page->property("presses").toInt(), 5);
}

TEST_F(MainWindowFrameTest, PressingTheBackgroundMovesTheWindowAndTheEdgesResizeIt)
{
    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    settle();
    // The title band over the overview page: no item takes the press.
    send(QEvent::MouseButtonPress, QPointF(600, 10));
    send(QEvent::MouseButtonRelease, QPointF(600, 10));
    // The list holds one entry, and that entry names no edge: a single move, not a resize.
    EXPECT_EQ(drags, QList<Qt::Edges>{Qt::Edges()});
    // A control takes its press.
    drags.clear();
    click(sceneRect(find("VelmoraPageToggle.surfaces")).center());
    EXPECT_TRUE(drags.isEmpty());
    // The edges and corners resize.
    send(QEvent::MouseButtonPress, QPointF(959, 300));
    send(QEvent::MouseButtonRelease, QPointF(959, 300));
    send(QEvent::MouseButtonPress, QPointF(1, 639));
    send(QEvent::MouseButtonRelease, QPointF(1, 639));
    // The first point is one pixel inside the right edge of the 960 wide window. The second is one
    // pixel from the left and one from the bottom, so it names both edges. Only presses ask for a
    // drag; the releases add no entry.
    EXPECT_EQ(drags, (QList<Qt::Edges>{Qt::RightEdge, Qt::LeftEdge | Qt::BottomEdge}));
}

TEST_F(MainWindowFrameTest, ThePressesOfTheTitleBandMoveTheWindowOverAPageAndClickItsControls)
{
    // An overview page that takes presses up to the window's top edge: a Flickable, a page-wide
    // MouseArea and a few controls in the band.
    writePage("VelmoraOverviewPage.qml", R"(
import QtQuick
import QtQuick.Controls
import Velmora.App

Rectangle {
    id: page
    required property VelmoraMacMainWindowView view
    objectName: "TestOverviewPage"
    property int pageClicks: 0
    property int buttonClicks: 0
    property int markedClicks: 0
    color: "#10243d"
    Flickable {
        anchors.fill: parent
        contentHeight: 2000
        MouseArea { width: page.width; height: 2000; onClicked: page.pageClicks += 1 }
        Button { objectName: "TestBandButton"; x: 100; y: 2; width: 80; height: 24; onClicked: page.buttonClicks += 1 }
        TextField { objectName: "TestBandField"; x: 200; y: 2; width: 120; height: 24 }
        Item {
            objectName: "TestBandMarked"
            readonly property bool takesTitleBandPresses: true
            x: 340; y: 2; width: 40; height: 24
            MouseArea { anchors.fill: parent; onClicked: page.markedClicks += 1 }
        }
        Button { objectName: "TestBandDisabledButton"; enabled: false; x: 400; y: 2; width: 80; height: 24 }
    }
}
)");
    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    settle();
    QQuickItem* page = find("TestOverviewPage");
    ASSERT_NE(page, nullptr);
    // Centers are taken in scene coordinates, since the controls sit inside a Flickable inside the
    // page.
    const auto at = [&](const char* name) { return sceneRect(find(name)).center(); };
    // At 960 - 200 = 760 this is right of the last test control, which ends at 260 + 480 = 740, so
    // the press meets only the page-wide MouseArea.
    const QPointF pageBand(sceneRect(page).right() - 200, 12);
    // The divider's half over the sidebar (the detail column lies over its other half).
    const QPointF dividerBand(sceneRect(find("VelmoraSidebarDivider")).left() + 2, 12);
    // `moves` says whether the press should start a window drag. Controls that are enabled, hold
    // text or carry the marker property keep their press; bare page, sidebar and a disabled
    // control give it up.
    const struct {
        const char* what;
        QPointF point;
        bool moves;
    } cases[] = {
        {"the page's band", pageBand, true},
        {"the sidebar's band", QPointF(130, 12), true},
        {"a disabled button", at("TestBandDisabledButton"), true},
        {"a button", at("TestBandButton"), false},
        {"a text field", at("TestBandField"), false},
        {"a marked item", at("TestBandMarked"), false},
        {"the divider's top", dividerBand, false},
        {"the page below the band", QPointF(pageBand.x(), 300), false},
    };
    // Presses far apart in time: no two of them make a double-click.
    quint64 time = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        drags.clear();
        time += 10000;
        send(QEvent::MouseButtonPress, c.point, Qt::LeftButton, time);
        send(QEvent::MouseButtonRelease, c.point, Qt::LeftButton, time + 10);
        // Both lists are exact, so a press that started two drags would fail too.
        EXPECT_EQ(drags, c.moves ? QList<Qt::Edges>{Qt::Edges()} : QList<Qt::Edges>{});
    }
    // The controls had their clicks; the page only the one below the band (a move takes the press
    // from it, so its release is no click).
    EXPECT_EQ(page->property("buttonClicks").toInt(), 1);
    // The marked item is a plain Item, so its takesTitleBandPresses property is what lets its
    // MouseArea have the click.
    EXPECT_EQ(page->property("markedClicks").toInt(), 1);
    EXPECT_EQ(page->property("pageClicks").toInt(), 1);
    // The field's focus shows that it received its press, since it has no click counter.
    EXPECT_TRUE(find("TestBandField")->hasActiveFocus());
    EXPECT_FALSE(find("VelmoraSidebarDivider")->property("pressed").toBool());
}

TEST_F(MainWindowFrameTest, WithoutAWindowManagerToTakeTheDragTheWindowFollowsThePointerItself)
{
    // Makes the recording handler refuse each drag, which leaves the moving and resizing to the
    // window.
    windowSystemTakesDrags = false;
    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    settle();
    // The cases below use screen coordinates, so the starting place has to be known and is
    // confirmed before going on.
    window->setGeometry(QRect(100, 100, 960, 640));
    QCoreApplication::processEvents();
    ASSERT_EQ(window->geometry(), QRect(100, 100, 960, 640));
    // Events in screen coordinates: the window moves under the pointer while it is dragged.
    const auto sendAt = [this](QEvent::Type type, QPointF global) {
        // Worked out afresh for each event because the window moves in between. In the first case
        // the press at 700,110 is 600,10 in the window at 100,100; at the end 820,150 is again
        // 600,10 in the window at 220,140.
        const QPointF local = global - QPointF(window->geometry().topLeft());
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton own = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, global, own, held, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(window.get(), &event);
        QCoreApplication::processEvents();
    };
    // The cases depend on their order: each starts from the geometry the one before it left, and
    // the press points are chosen for that geometry.
    const struct {
        const char* what;
        QPointF press;
        QPointF to;
        QRect expected;
    } cases[] = {
        // The title band moves the window.
        {"move", QPointF(700, 110), QPointF(820, 150), QRect(220, 140, 960, 640)},
        // The bottom right corner shrinks it.
        {"corner", QPointF(1179, 779), QPointF(1079, 719), QRect(220, 140, 860, 580)},
        // The left edge stops at the minimum width.
        {"edge past the minimum", QPointF(221, 400), QPointF(1000, 400), QRect(600, 140, 480, 580)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sendAt(QEvent::MouseButtonPress, c.press);
        // Four even steps, the last one exactly on the target: the first case passes 730,120 then
        // 760,130 then 790,140 and ends at 820,150. Errors that add up from one move to the next
        // would show in the final geometry.
        for (int step = 1; step <= 4; ++step)
            sendAt(QEvent::MouseMove, c.press + (c.to - c.press) * step / 4.0);
        sendAt(QEvent::MouseButtonRelease, c.to);
        // In the last case the left edge is pulled 779 to the right, which would leave 860 - 779 =
        // 81. The width stops at 480 and the right side stays at 220 + 860 = 1080, so the left
        // edge ends at 1080 - 480 = 600.
        EXPECT_EQ(window->geometry(), c.expected);
    }
    // After the release the pointer moves the window no more.
    sendAt(QEvent::MouseMove, QPointF(300, 300));
    EXPECT_EQ(window->geometry(), QRect(600, 140, 480, 580));
    // The handler was asked once for each of the three presses and not again during the moves.
    EXPECT_EQ(drags.size(), 3);
}

// Goes through the states in which floating controls are withheld: the Tidewarden page with its
// sidebar, the same page without it, and the overview while it is being edited.
TEST_F(MainWindowFrameTest, TheTidewardenPageShowsOnlyTheSidebarToggleAndOnlyWithTheSidebarHidden)
{
    writePage("VelmoraOverviewEditModeBar.qml", pageSource("TestEditBar", "#444444", "Edit bar"));
    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    view()->openTidewarden();
    settle();
    EXPECT_NE(find("TestTidewardenPage"), nullptr);
    EXPECT_NE(find("TestTidewardenSidebar"), nullptr);
    EXPECT_FALSE(find("VelmoraSidebarToggle")->isVisible());
    EXPECT_FALSE(find("VelmoraPageToggles")->isVisible());
    screenshot("main_window_tidewarden");
    view()->setColumnVisibility(u"detailOnly"_qs);
    settle();
    // With the sidebar hidden this toggle is the visible way to bring it back, while the page
    // toggles stay away on this page.
    EXPECT_TRUE(find("VelmoraSidebarToggle")->isVisible());
    EXPECT_FALSE(find("VelmoraPageToggles")->isVisible());

    // The overview's edit mode: no floating control, the edit bar at the bottom.
    view()->setSelectedTabRawValue(u"overview"_qs);
    view()->beginOverviewEditMode();
    settle();
    EXPECT_FALSE(find("VelmoraSidebarToggle")->isVisible());
    EXPECT_FALSE(find("VelmoraPageToggles")->isVisible());
    QQuickItem* bar = find("TestEditBar");
    ASSERT_NE(bar, nullptr);
    QQuickItem* slot = find("VelmoraOverviewEditBar");
    // Waits for the fade and the slide together. At rest the bar ends 8 above the window's bottom
    // edge, at 632.
    ASSERT_TRUE(runEventLoopUntil([&] { return slot->opacity() == 1 && sceneRect(bar).bottom() == 640 - 8; }));
    EXPECT_TRUE(slot->isVisible());
    view()->endOverviewEditMode();
    ASSERT_TRUE(runEventLoopUntil([&] { return !slot->isVisible(); }));
    // The bar has slid down until its top touches the window's bottom edge, so it lies wholly
    // outside.
    EXPECT_EQ(sceneRect(bar).top(), 640);
    // The bar is kept after editing, so its slot is also disabled and not just out of view.
    EXPECT_FALSE(slot->isEnabled());
}

TEST_F(MainWindowFrameTest, EverythingInsideTheHostReadsTheWindowsActivity)
{
    ASSERT_NE(open(pages.get()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    QQuickItem* page = find("TestOverviewPage");
    ASSERT_NE(page, nullptr);
    // The values are inherited down the item tree from the atmosphere host, so they are read on
    // the page, deep inside it, and not on the host.
    ASSERT_TRUE(runEventLoopUntil([&] {
        return VelmoraEnvironment::valueFor<VelmoraAtmosphereActivityOverrideKey>(page) == true;
    }));
    EXPECT_EQ(VelmoraEnvironment::valueFor<VelmoraMacWindowPresentedKey>(page), true);
    // Outside the host nothing is set.
    EXPECT_EQ(VelmoraEnvironment::valueFor<VelmoraAtmosphereActivityOverrideKey>(find("VelmoraWindowButtons")),
              std::nullopt);
    window->setWindowStates(Qt::WindowMinimized);
    ASSERT_TRUE(runEventLoopUntil([&] {
        return VelmoraEnvironment::valueFor<VelmoraAtmosphereActivityOverrideKey>(page) == false;
    }));
    // Both values on the page and the view's own state have to agree as soon as the first of them
    // has changed.
    EXPECT_EQ(VelmoraEnvironment::valueFor<VelmoraMacWindowPresentedKey>(page), false);
    EXPECT_EQ(view()->windowIsPresented(), false);
}

TEST_F(MainWindowFrameTest, WithoutPagesTheFrameShowsNoPlaceholders)
{
    // A null set of pages is allowed: the window must still open, with its own columns and
    // toggles.
    ASSERT_NE(open(nullptr), nullptr) << offscreen.errors().join(u'\n').toStdString();
    settle();
    EXPECT_EQ(find("TestOverviewPage"), nullptr);
    // Both toggled pages, the Surfaces and the Kanban page, are built into the module.
    EXPECT_TRUE(find("VelmoraPageToggles")->isVisible());
    EXPECT_NE(find("VelmoraPageToggle.surfaces"), nullptr);
    EXPECT_NE(find("VelmoraPageToggle.board"), nullptr);
    EXPECT_EQ(view()->pageToggles().size(), 2);
    EXPECT_TRUE(find("VelmoraSidebarToggle")->isVisible());
    EXPECT_TRUE(find("VelmoraSidebarColumn")->isVisible());
    screenshot("main_window_without_pages");
}

} // namespace

// The Kanban toggle shows the board page in the detail column and the board options sidebar in the
// sidebar column; a view mode chosen in the sidebar shows on the page at once.
TEST_F(MainWindowFrameTest, KanbanShowsTheBoardPageBesideItsOptionsSidebar)
{
    // Uses the module's real pages, as the board and its options sidebar are not among the pages
    // SetUp writes.
    ASSERT_NE(open(&VelmoraMainWindowPages::builtIn()), nullptr);
    QQuickItem* toggle = find("VelmoraPageToggle.board");
    ASSERT_NE(toggle, nullptr);
    click(sceneRect(toggle).center());
    settle();
    EXPECT_EQ(view()->currentTab(), VelmoraMacWindowTab::board);
    // The toggle row is made anew for the new page.
    toggle = find("VelmoraPageToggle.board");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->property("isSelected").toBool());
    QQuickItem* page = find("VelmoraBoardPage");
    QQuickItem* sidebar = find("VelmoraBoardOptionsSidebar");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(sidebar, nullptr);
    EXPECT_NE(find("VelmoraKanbanSidebarDivider"), nullptr);
    // Allows the page to lie over the sidebar's edge by up to one pixel.
    EXPECT_GE(sceneRect(page).left(), sceneRect(find("VelmoraSidebarColumn")).right() - 1);
    EXPECT_GE(sceneRect(find("VelmoraBoardPageHeader")).top(), sceneRect(toggle).bottom())
        << "the page's header sits below the floating toggles";
    QQuickItem* title = find("VelmoraBoardTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), u"Git Tidewarden buckets for worktrees");
    screenshot("main_window_kanban_buckets");

    QQuickItem* workflow = find("VelmoraBoardPresentation-workflow");
    ASSERT_NE(workflow, nullptr);
    click(sceneRect(workflow).center());
    settle();
    EXPECT_EQ(view()->boardPresentationRawValue(), u"workflow");
    // Read through the title found earlier: the mode changes the text of the same item, so the
    // page is updated and not replaced.
    EXPECT_EQ(title->property("text").toString(), u"Every live agent, one honest workflow");
    EXPECT_NE(find("VelmoraBoardLane-needsAttention"), nullptr);
    screenshot("main_window_kanban_workflow");
}

TEST_F(MainWindowFrameTest, TheTidewardenTabsPageAndSidebarShareTheViewsOneCleanUpFace)
{
    // The clean-up columns checked here come from the real pages, since the test page and sidebar
    // have no `destination` to compare.
    ASSERT_NE(open(&VelmoraMainWindowPages::builtIn()), nullptr) << offscreen.errors().join(u'\n').toStdString();
    view()->setSelectedTabRawValue(QStringLiteral("tidewarden"));
    view()->setViduzaSectionRawValue(QStringLiteral("worktrees"));
    QQuickItem* tab = nullptr;
    QQuickItem* sidebar = nullptr;
    // The assignments are part of the condition: the sidebar is looked up only once the tab has
    // been found, and both pointers are set when the wait succeeds.
    ASSERT_TRUE(runEventLoopUntil([&] { return (tab = find("VelmoraTidewardenTab")) && (sidebar = find("VelmoraTidewardenSidebar")); }));
    QQuickItem* page = find("VelmoraTidewardenPage");
    QQuickItem* groups = find("TidewardenRepositorySidebar");
    ASSERT_TRUE(page && groups);
    ASSERT_TRUE(page->isVisible() && groups->isVisible());

    // One clean-up face, the view's, behind both columns: the window makes no other.
    auto* destination = view()->tidewardenDestination();
    EXPECT_EQ(tab->property("destination").value<QObject*>(), destination);
    EXPECT_EQ(sidebar->property("destination").value<QObject*>(), destination);
    // Counts through all of the window's descendants, so a second face made by either column would
    // be found, even an unused one.
    EXPECT_EQ(window->findChildren<VelmoraMacTidewardenDestination*>().size(), 1);
    EXPECT_EQ(page->property("page").value<QObject*>(), destination->page());
    EXPECT_EQ(groups->property("sidebar").value<QObject*>(), destination->sidebar());

    // The window's state reaches the page, and the sidebar's buttons reach the window, as before.
    view()->setTidewardenBucketLayoutRawValue(QStringLiteral("row"));
    // Read straight after the setter, so the layout has to reach the page's inputs without a turn
    // of the event loop. The second value shows that later changes arrive too.
    EXPECT_EQ(destination->page()->inputs().bucketLayout, VelmoraTidewardenBucketLayout::row);
    view()->setTidewardenBucketLayoutRawValue(QStringLiteral("list"));
    EXPECT_EQ(destination->page()->inputs().bucketLayout, VelmoraTidewardenBucketLayout::list);
    // Emits the signal directly in place of pressing a button. The view answers by changing its
    // section, which shows that it listens to this very sidebar.
    emit destination->sidebar()->storageOverviewRequested();
    EXPECT_EQ(view()->viduzaSectionRawValue(), QStringLiteral("overview"));
    // Returns to the section the test began with, so that leaving the tab and coming back is tried
    // from the same state.
    view()->setViduzaSectionRawValue(QStringLiteral("worktrees"));

    // Leaving the tab and coming back keeps the same face.
    view()->setSelectedTabRawValue(QStringLiteral("overview"));
    settle();
    view()->setSelectedTabRawValue(QStringLiteral("tidewarden"));
    ASSERT_TRUE(runEventLoopUntil([&] { return find("VelmoraTidewardenTab") != nullptr; }));
    // The tab is looked up again because its item was removed with the page. The new item has to
    // be given the destination that was there before, which the view keeps meanwhile.
    EXPECT_EQ(find("VelmoraTidewardenTab")->property("destination").value<QObject*>(), destination);
    EXPECT_EQ(window->findChildren<VelmoraMacTidewardenDestination*>().size(), 1);
}
