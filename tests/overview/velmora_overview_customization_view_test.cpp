// The overview page's customisation on screen (offscreen platform, the pointer and the keyboard
// sent through the window system): the controls on every card and on the hero band, a card
// dragged to another place with Escape putting it back, the resize grip, the add-widgets
// section, the hero allowance options, the widget settings overlay and the edit-mode bar.
// Screenshots go to the build's screenshots folder.

#include "VelmoraRelay/overview/velmora_overview_page.h"

#include "VelmoraRelay/view_kit/velmora_ration_grid_block_style.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/view_kit/velmora_weekly_budget_bar_style.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include "support/event_loop_wait.h"
#include "support/language_scope.h"
#include "support/log_capture.h"
#include "support/qml_offscreen.h"
#include "support/test_paths.h"
#include "overview/overview_test_clock.h"
#include "overview/overview_test_fixtures.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace velmora;
using velmora::testing::QmlOffscreen;

namespace {

using velmora::testing::overviewTestSurface;

using Layout = VelmoraOverviewSurfaceLayout;
using ID = VelmoraSurfaceID;
using S = VelmoraOverviewSpan;


// The weekly usage card (wide) and four small cards; every other surface removed.
Layout fiveCards()
{
    Layout layout = Layout::defaultLayout();
    for (auto& e : layout.entries)
        e.isVisible = false;
    layout = layout.normalized();
    for (ID id : {ID::rationGrid, ID::orbitBudget, ID::beacon, ID::runway, ID::weeklyUsage}) {
        layout.setVisible(true, id);
        layout.moveSurface(id, layout.entries.front().surfaceID);
        layout.setSpan(id == ID::weeklyUsage ? S::wide : S::small, id);
    }
    return layout;
}

QList<ID> visibleOrder(const QString& raw)
{
    QList<ID> ids;
    for (const auto& e : Layout::fromEncodedString(raw).visibleEntries())
        ids << e.surfaceID;
    return ids;
}

class OverviewCustomizationView : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("group.json")));
        DefaultsStore::overrideAppGroup(store);
        previousReload = VelmoraWidgetCenter::setReloadAllTimelines([this] { ++reloads; });
    }
    void TearDown() override
    {
        VelmoraWidgetCenter::setReloadAllTimelines(previousReload);
        DefaultsStore::overrideAppGroup(nullptr);
    }

    // The view with a host that stores every saved layout and hands it back.
    void load(QSize size = QSize(1280, 800), VelmoraOverviewSurfaceViewTable views = overviewTestSurface)
    {
        velmora_symbol_image::install(view.engine());
        ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.Overview
VelmoraOverviewView {
    id: page
    property int saves: 0
    onSaveOverviewLayout: (layout) => { page.saves += 1; page.layoutRawValue = layout }
}
)",
                                    {{QStringLiteral("layoutRawValue"), fiveCards().encodedString()}}, size))
            << view.errors().join(u'\n').toStdString();
        model = view.root()->property("model").value<VelmoraOverviewPage*>();
        ASSERT_NE(model, nullptr);
        model->setClock(clock);
        model->setSurfaceViews(std::move(views));
        view.window()->requestActivate();
        velmora::testing::runEventLoopUntil([&] { return view.window()->isActive(); }, std::chrono::seconds(2));
        settle();
    }
    QQuickItem* item(const QString& name) const { return view.find(name); }
    bool shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    QRectF sceneRect(QQuickItem* target) const
    {
        return target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
    }
    QPoint centre(QQuickItem* target) const { return sceneRect(target).center().toPoint(); }
    QString layout() const { return view.root()->property("layoutRawValue").toString(); }
    int saves() const { return view.root()->property("saves").toInt(); }
    std::optional<S> spanOf(ID surface) const
    {
        for (const auto& e : Layout::fromEncodedString(layout()).entries) {
            if (e.surfaceID == surface)
                return e.span;
        }
        return std::nullopt;
    }
    // Frames move with an animation while the window is shown: wait until they have arrived, that
    // is until the window draws the same picture twice in a row after the animations' length.
    void settle()
    {
        QElapsedTimer clock;
        clock.start();
        QImage last = view.grab();
        while (clock.elapsed() < 10'000) {
            velmora::testing::runEventLoopFor(std::chrono::milliseconds(60));
            QImage next = view.grab();
            if (next == last && clock.elapsed() >= 240)
                return;
            last = std::move(next);
        }
    }
    void tap(QQuickItem* target)
    {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, centre(target));
        settle();
    }
    // A pointer drag in steps of at most 10 points, left pressed at the end unless `release`.
    void drag(QPoint from, QPoint to, bool release)
    {
        QTest::mousePress(view.window(), Qt::LeftButton, Qt::NoModifier, from);
        const QPoint delta = to - from;
        const int steps = std::max(2, (std::abs(delta.x()) + std::abs(delta.y())) / 10);
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(view.window(), from + delta * i / steps);
            QCoreApplication::processEvents();
        }
        if (release)
            QTest::mouseRelease(view.window(), Qt::LeftButton, Qt::NoModifier, to);
        settle();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view.window(), static_cast<Qt::Key>(key), modifiers);
        settle();
    }
    void customize() { tap(item(QStringLiteral("VelmoraOverviewCustomize"))); }

    test_support::LanguageScope language;
    QTemporaryDir folder;
    std::shared_ptr<DefaultsStore> store;
    int reloads = 0;
    std::function<void()> previousReload;
    ManualClock clock{kNow * 1000};
    QmlOffscreen view;
    VelmoraOverviewPage* model = nullptr;
};

} // namespace

TEST_F(OverviewCustomizationView, EditModePutsItsControlsOnEveryCardAndTheHeroBand)
{
    load();
    ASSERT_NE(item(QStringLiteral("VelmoraOverviewCustomize")), nullptr);
    EXPECT_FALSE(shown(QStringLiteral("VelmoraOverviewRemove-runway")));
    EXPECT_FALSE(shown(QStringLiteral("VelmoraOverviewAddWidgetsSection")));
    customize();
    ASSERT_TRUE(model->customizing());
    EXPECT_TRUE(item(QStringLiteral("VelmoraOverviewDone"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("VelmoraOverviewCustomize"))->isVisible());

    for (const VelmoraOverviewCard& card : model->arrangement().cards) {
        const QRectF frame = sceneRect(item(card.objectName));
        QQuickItem* remove = item(card.controls.removeObjectName);
        ASSERT_NE(remove, nullptr) << card.objectName.toStdString();
        EXPECT_TRUE(remove->isVisible());
        EXPECT_EQ(sceneRect(remove), QRectF(frame.topLeft() - QPointF(24, 24), QSizeF(44, 44)))
            << "the remove button sits beyond the top-leading corner, clear of the titles";
        QQuickItem* grip = item(card.controls.resizeObjectName);
        ASSERT_NE(grip, nullptr) << card.objectName.toStdString();
        EXPECT_EQ(sceneRect(grip).bottomRight(), frame.bottomRight() + QPointF(8, 8));
    }
    // The hero band: outlined, its remove button at the leading edge of the content, the
    // allowance button at the trailing edge.
    QQuickItem* outline = item(QStringLiteral("VelmoraOverviewHeroOutline"));
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(outline->isVisible());
    EXPECT_DOUBLE_EQ(outline->width(), model->contentWidth());
    EXPECT_DOUBLE_EQ(sceneRect(item(QStringLiteral("VelmoraOverviewRemove-Hero"))).left(), model->contentX() - 8);
    EXPECT_DOUBLE_EQ(sceneRect(item(QStringLiteral("VelmoraOverviewEdit-HeroAllowance"))).right(),
                     model->contentX() + model->contentWidth() + 8);
    // Every removed surface waits below with its add button.
    EXPECT_TRUE(item(QStringLiteral("VelmoraOverviewAddWidgetsSection"))->isVisible());
    EXPECT_NE(item(QStringLiteral("VelmoraOverviewAdd-work-value")), nullptr);
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_edit_mode_1280x800")).isEmpty());

    // The page still scrolls in edit mode, down to the removed surfaces.
    QQuickItem* scroll = item(QStringLiteral("VelmoraOverviewScroll"));
    ASSERT_NE(scroll, nullptr);
    const QPointF at(640, 700);
    QElapsedTimer sent;
    sent.start();
    const bool scrolled = velmora::testing::runEventLoopUntil([&] {
        QWheelEvent wheel(at, view.window()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        wheel.setTimestamp(static_cast<quint64>(1000 + sent.elapsed()));
        QCoreApplication::sendEvent(view.window(), &wheel);
        velmora::testing::runEventLoopFor(std::chrono::milliseconds(50));
        return scroll->property("contentY").toDouble() > 0;
    }, std::chrono::seconds(5));
    EXPECT_TRUE(scrolled);
    scroll->setProperty("contentY", 0);
    settle();

    tap(item(QStringLiteral("VelmoraOverviewDone")));
    EXPECT_FALSE(model->customizing());
    EXPECT_FALSE(shown(QStringLiteral("VelmoraOverviewRemove-runway")));
}

// The pointer over a corner control grows its chrome to 1.08 about its centre, and leaving it
// brings it back to 1: the remove buttons of a card and of the hero band, a card's resize grip and
// the hero band's allowance pencil.
TEST_F(OverviewCustomizationView, CornerControlsGrowWhileThePointerIsOverThem)
{
    load();
    customize();
    struct Control {
        const char* control;
        const char* chrome;
    };
    const Control controls[] = {
        {"VelmoraOverviewRemove-beacon", "VelmoraOverviewRemoveChrome"},
        {"VelmoraOverviewRemove-Hero", "VelmoraOverviewRemoveChrome"},
        {"VelmoraOverviewResizeHandle-beacon", "VelmoraOverviewResizeChrome"},
        {"VelmoraOverviewEdit-HeroAllowance", "VelmoraOverviewEditChrome"},
    };
    // A point over the runway card's middle, away from every control.
    const QPoint away = centre(item(QStringLiteral("overview-card-runway")));
    for (const Control& c : controls) {
        SCOPED_TRACE(c.control);
        QQuickItem* control = item(QLatin1String(c.control));
        ASSERT_NE(control, nullptr);
        QQuickItem* chrome = nullptr;
        for (QQuickItem* child : control->childItems())
            if (child->objectName() == QLatin1String(c.chrome))
                chrome = child;
        ASSERT_NE(chrome, nullptr);
        QTest::mouseMove(view.window(), away);
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return chrome->scale() == 1.0; }));
        QTest::mouseMove(view.window(), centre(control));
        EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return chrome->scale() == 1.08; })) << chrome->scale();
        // About its centre: the grown chrome keeps the control's centre.
        const QRectF grown = chrome->mapRectToScene(QRectF(0, 0, chrome->width(), chrome->height()));
        EXPECT_NEAR(grown.center().x(), sceneRect(control).center().x(), 0.5);
        EXPECT_NEAR(grown.center().y(), sceneRect(control).center().y(), 0.5);
        QTest::mouseMove(view.window(), away);
        EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return chrome->scale() == 1.0; })) << chrome->scale();
    }
}

TEST_F(OverviewCustomizationView, ACardDraggedTwoPlacesIsSavedAndEscapePutsItBack)
{
    load();
    customize();
    const QList<ID> before = visibleOrder(layout());
    ASSERT_EQ(before, (QList<ID>{ID::weeklyUsage, ID::runway, ID::beacon, ID::orbitBudget, ID::rationGrid}));
    const QPoint runway = centre(item(QStringLiteral("overview-card-runway")));
    const QPoint orbit = centre(item(QStringLiteral("overview-card-orbit-budget")));

    // Held over the orbit budget card: the preview moves the runway there, nothing is saved yet.
    drag(runway, orbit, false);
    EXPECT_TRUE(model->isDragging());
    EXPECT_EQ(sceneRect(item(QStringLiteral("overview-card-runway"))).center().toPoint(), orbit);
    EXPECT_DOUBLE_EQ(item(QStringLiteral("overview-card-runway"))->scale(), 1.025);
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_drag_in_progress_1280x800")).isEmpty());
    // Escape ends the drag: the cards go back and the release saves nothing.
    key(Qt::Key_Escape);
    EXPECT_FALSE(model->isDragging());
    EXPECT_EQ(sceneRect(item(QStringLiteral("overview-card-runway"))).center().toPoint(), runway);
    QTest::mouseRelease(view.window(), Qt::LeftButton, Qt::NoModifier, orbit);
    settle();
    EXPECT_EQ(saves(), 0);
    EXPECT_TRUE(model->customizing()) << "Escape ended the drag, not edit mode";

    // Dropped there: two places later.
    drag(runway, orbit, true);
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(visibleOrder(layout()), (QList<ID>{ID::weeklyUsage, ID::beacon, ID::orbitBudget, ID::runway, ID::rationGrid}));
    EXPECT_EQ(sceneRect(item(QStringLiteral("overview-card-runway"))).center().toPoint(), orbit);
    EXPECT_FALSE(model->isDragging());
}

TEST_F(OverviewCustomizationView, TheResizeGripAndTheKeyboardChangeACardsSize)
{
    load();
    customize();
    QQuickItem* card = item(QStringLiteral("overview-card-beacon"));
    const double smallWidth = card->width();
    QQuickItem* grip = item(QStringLiteral("VelmoraOverviewResizeHandle-beacon"));
    ASSERT_NE(grip, nullptr);
    const QPoint start = centre(grip);
    drag(start, start + QPoint(140, 0), false);
    EXPECT_GT(card->width(), smallWidth) << "the card is drawn at the previewed size";
    EXPECT_EQ(saves(), 0);
    QTest::mouseRelease(view.window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(140, 0));
    settle();
    ASSERT_EQ(saves(), 1);
    EXPECT_NE(spanOf(ID::beacon), S::small);

    // The grip takes the keyboard: Minus shrinks, Right moves the card one place later.
    grip = item(QStringLiteral("VelmoraOverviewResizeHandle-beacon"));
    grip->forceActiveFocus();
    key(Qt::Key_Minus);
    EXPECT_EQ(spanOf(ID::beacon), S::small);
    key(Qt::Key_Right);
    EXPECT_EQ(visibleOrder(layout()), (QList<ID>{ID::weeklyUsage, ID::runway, ID::orbitBudget, ID::beacon, ID::rationGrid}));
    // Escape with nothing in progress leaves edit mode.
    key(Qt::Key_Escape);
    EXPECT_FALSE(model->customizing());
}

TEST_F(OverviewCustomizationView, ARemovedCardAndTheHeroBandComeBackFromTheAddWidgetsSection)
{
    load();
    customize();
    tap(item(QStringLiteral("VelmoraOverviewRemove-beacon")));
    EXPECT_FALSE(visibleOrder(layout()).contains(ID::beacon));
    QQuickItem* removed = item(QStringLiteral("overview-removed-card-beacon"));
    ASSERT_NE(removed, nullptr);
    EXPECT_TRUE(removed->isVisible());
    // Its content takes no taps: a tap on it adds nothing.
    tap(removed);
    EXPECT_FALSE(visibleOrder(layout()).contains(ID::beacon));
    tap(item(QStringLiteral("VelmoraOverviewAdd-beacon")));
    EXPECT_TRUE(visibleOrder(layout()).contains(ID::beacon));

    tap(item(QStringLiteral("VelmoraOverviewRemove-Hero")));
    EXPECT_FALSE(Layout::fromEncodedString(layout()).isHeroVisible);
    EXPECT_FALSE(item(QStringLiteral("VelmoraOverviewHeroSection"))->isVisible());
    QQuickItem* preview = item(QStringLiteral("VelmoraOverviewHeroPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    QQuickItem* scroll = item(QStringLiteral("VelmoraOverviewScroll"));
    ASSERT_NE(scroll, nullptr);
    scroll->setProperty("contentY", preview->mapToItem(scroll->property("contentItem").value<QQuickItem*>(), QPointF()).y() - 120);
    settle();
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_add_widgets_1280x800")).isEmpty());
    tap(item(QStringLiteral("VelmoraOverviewAdd-Hero")));
    EXPECT_TRUE(Layout::fromEncodedString(layout()).isHeroVisible);
    EXPECT_TRUE(item(QStringLiteral("VelmoraOverviewHeroSection"))->isVisible());
}

// The hero section's action "Turn Hero off" is offered while customising, as the section's
// accessible description and its keyboard equivalent (Delete on the focused section), and turns
// the hero band off as its remove button does.
// A new window width puts the cards at their frames at once, so a picture taken right after a
// resize shows no card over another; a change of the layout glides.
TEST_F(OverviewCustomizationView, AResizeMovesTheCardsAtOnceAndALayoutChangeGlides)
{
    load();
    ASSERT_TRUE(model->windowActive());
    QQuickItem* grid = item(QStringLiteral("VelmoraCustomizableOverviewGrid"));
    ASSERT_NE(grid, nullptr) << "the packed tiling carries its identifier";
    const auto atFrames = [&] {
        int off = 0;
        for (const VelmoraOverviewCard& card : model->arrangement().cards) {
            QQuickItem* cell = item(card.objectName);
            if (!cell || QRectF(cell->x(), cell->y(), cell->width(), cell->height()) != card.frame)
                ++off;
        }
        return off;
    };
    ASSERT_EQ(atFrames(), 0);
    view.window()->resize(900, 800);
    view.root()->setSize(QSizeF(900, 800));
    QCoreApplication::processEvents();
    EXPECT_EQ(atFrames(), 0) << "the cards jumped to the new width's frames";
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_cards_right_after_resize")).isEmpty());

    Layout moved = Layout::fromEncodedString(layout());
    moved.moveSurface(ID::weeklyUsage, moved.visibleEntries().back().surfaceID);
    view.root()->setProperty("layoutRawValue", moved.encodedString());
    QCoreApplication::processEvents();
    EXPECT_GT(atFrames(), 0) << "the moved cards glide to their places";
    settle();
    EXPECT_EQ(atFrames(), 0);
}

TEST_F(OverviewCustomizationView, TheHerosTurnHeroOffActionIsOfferedWhileCustomising)
{
    load();
    QQuickItem* hero = item(QStringLiteral("VelmoraOverviewHeroSection"));
    ASSERT_NE(hero, nullptr);
    const auto description = [&] {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(hero);
        return accessible ? accessible->text(QAccessible::Description) : QStringLiteral("<none>");
    };
    EXPECT_EQ(description(), QString()) << "no action outside customisation";
    EXPECT_FALSE(hero->activeFocusOnTab());
    hero->forceActiveFocus();
    key(Qt::Key_Delete);
    EXPECT_TRUE(Layout::fromEncodedString(layout()).isHeroVisible);
    EXPECT_EQ(saves(), 0);

    customize();
    EXPECT_EQ(description(), QStringLiteral("Turn Hero off"));
    EXPECT_TRUE(hero->activeFocusOnTab());
    hero->forceActiveFocus();
    ASSERT_TRUE(hero->hasActiveFocus());
    key(Qt::Key_Delete);
    EXPECT_FALSE(Layout::fromEncodedString(layout()).isHeroVisible);
    EXPECT_EQ(saves(), 1);
    EXPECT_FALSE(item(QStringLiteral("VelmoraOverviewHeroSection"))->isVisible());
    EXPECT_TRUE(shown(QStringLiteral("VelmoraOverviewHeroPreview")));
}

TEST_F(OverviewCustomizationView, TheHeroAllowanceOptionsOpenFromThePencil)
{
    load();
    customize();
    QQuickItem* panel = item(QStringLiteral("VelmoraOverviewHeroAllowanceOptions"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    tap(item(QStringLiteral("VelmoraOverviewEdit-HeroAllowance")));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_DOUBLE_EQ(panel->width(), 224);
    EXPECT_DOUBLE_EQ(sceneRect(panel).right(), model->contentX() + model->contentWidth());
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_hero_allowance_options_1280x800")).isEmpty());
    tap(item(QStringLiteral("VelmoraOverviewHeroAllowance-both")));
    EXPECT_EQ(Layout::fromEncodedString(layout()).heroAllowance, VelmoraOverviewHeroAllowance::both);
    EXPECT_TRUE(panel->isVisible()) << "choosing keeps the panel open";
    tap(item(QStringLiteral("VelmoraOverviewEdit-HeroAllowance")));
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(OverviewCustomizationView, TheWidgetSettingsOverlayStoresTheBlockFinishAndClosesEveryWay)
{
    load();
    QQuickItem* overlay = item(QStringLiteral("VelmoraOverviewWidgetSettingsOverlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible());
    // A tap on a card without settings opens nothing; on the ration grid it opens its settings.
    tap(item(QStringLiteral("overview-card-runway")));
    EXPECT_FALSE(overlay->isVisible());
    tap(item(QStringLiteral("VelmoraOverviewSettings-ration-grid")));
    ASSERT_TRUE(overlay->isVisible());
    QQuickItem* card = item(QStringLiteral("OverviewWidgetSettings.ration-grid"));
    ASSERT_NE(card, nullptr);
    EXPECT_DOUBLE_EQ(card->width(), 420);
    EXPECT_EQ(sceneRect(card).center().toPoint(), QPoint(640, 400));
    EXPECT_TRUE(item(QStringLiteral("OverviewWidgetSettings.Close"))->hasActiveFocus()) << "focus lands on close";

    tap(item(QStringLiteral("WidgetAppearance.RationGridBlock.polished")));
    EXPECT_EQ(store->string(velmora_ration_grid_block_style::storageKey()), QStringLiteral("polished"));
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_widget_settings_1280x800")).isEmpty());
    // A tap on the card itself keeps it open; the page behind takes no taps.
    QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, sceneRect(card).topLeft().toPoint() + QPoint(200, 40));
    settle();
    EXPECT_TRUE(overlay->isVisible());

    key(Qt::Key_Escape);
    EXPECT_FALSE(overlay->isVisible());
    tap(item(QStringLiteral("VelmoraOverviewSettings-ration-grid")));
    tap(item(QStringLiteral("OverviewWidgetSettings.Close")));
    EXPECT_FALSE(overlay->isVisible());
    tap(item(QStringLiteral("VelmoraOverviewSettings-ration-grid")));
    QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    settle();
    EXPECT_FALSE(overlay->isVisible()) << "a tap on the backdrop";
    EXPECT_EQ(saves(), 0);
}

// While browsing, no card holds its remove button or its resize grip: they are built when the page
// is customised (at their corners, working) and go again when it is done.
TEST_F(OverviewCustomizationView, TheCardControlsAreBuiltOnlyWhileCustomising)
{
    // Controls that come and go leave nothing in the log (no binding reads a control gone).
    velmora::testing::LogCapture logs;
    load();
    ASSERT_FALSE(model->arrangement().cards.isEmpty());
    QQuickItem* grid = item(QStringLiteral("velmora-overview-grid"));
    ASSERT_NE(grid, nullptr);
    // The painted chrome of the cards' remove buttons and grips, found in the grid whatever
    // the controls are named meanwhile.
    const auto built = [&] {
        QStringList found;
        QList<QQuickItem*> pending{grid};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeLast();
            if (next->objectName() == u"VelmoraOverviewRemoveChrome" || next->objectName() == u"VelmoraOverviewResizeChrome")
                found << next->objectName();
            pending << next->childItems();
        }
        return found;
    };
    EXPECT_EQ(built(), QStringList()) << "a browsed page holds the customisation's controls";

    customize();
    ASSERT_TRUE(model->customizing());
    const QList<VelmoraOverviewCard> cards = model->arrangement().cards;
    qsizetype grips = 0;
    for (const VelmoraOverviewCard& card : cards) {
        ASSERT_TRUE(shown(card.controls.removeObjectName)) << card.objectName.toStdString();
        grips += card.controls.showsResizeHandle;
        EXPECT_EQ(shown(card.controls.resizeObjectName), card.controls.showsResizeHandle) << card.objectName.toStdString();
    }
    EXPECT_GT(grips, 0);
    EXPECT_EQ(built().count(QStringLiteral("VelmoraOverviewRemoveChrome")), cards.size());
    EXPECT_EQ(built().count(QStringLiteral("VelmoraOverviewResizeChrome")), grips);
    // A built remove button works: its card leaves the arrangement.
    const VelmoraOverviewCard removed = cards.last();
    tap(item(removed.controls.removeObjectName));
    settle();
    for (const VelmoraOverviewCard& card : model->arrangement().cards)
        EXPECT_NE(card.objectName, removed.objectName);

    tap(item(QStringLiteral("VelmoraOverviewDone")));
    ASSERT_FALSE(model->customizing());
    settle();
    EXPECT_EQ(built(), QStringList()) << "a page done with customising still holds its controls";
    EXPECT_FALSE(logs.contains(QStringLiteral("VelmoraOverviewCardControls.qml"))) << logs.text().toStdString();
}

// The hero band's edit controls and the add-widgets section exist only while the page is
// customised: a browsed page holds neither, customising builds both where they show, and they go
// again when it is done.
TEST_F(OverviewCustomizationView, TheHeroControlsAndTheAddWidgetsSectionAreBuiltOnlyWhileCustomising)
{
    load();
    const QStringList names{QStringLiteral("VelmoraOverviewHeroEditControls"), QStringLiteral("VelmoraOverviewRemove-Hero"),
                            QStringLiteral("VelmoraOverviewEdit-HeroAllowance"),
                            QStringLiteral("VelmoraOverviewAddWidgetsSection"), QStringLiteral("VelmoraOverviewAdd-work-value")};
    for (const QString& name : names)
        EXPECT_EQ(item(name), nullptr) << "a browsed page holds " << name.toStdString();
    const qreal browsedHeight = item(QStringLiteral("VelmoraOverviewMainColumn"))->height();

    customize();
    ASSERT_TRUE(model->customizing());
    ASSERT_TRUE(model->showsAddWidgetsSection());
    for (const QString& name : names)
        EXPECT_TRUE(shown(name)) << name.toStdString();
    QQuickItem* controls = item(QStringLiteral("VelmoraOverviewHeroEditControls"));
    ASSERT_NE(controls, nullptr);
    EXPECT_DOUBLE_EQ(controls->width(), model->contentWidth());
    EXPECT_DOUBLE_EQ(sceneRect(controls).left(), model->contentX());

    tap(item(QStringLiteral("VelmoraOverviewDone")));
    ASSERT_FALSE(model->customizing());
    settle();
    for (const QString& name : names)
        EXPECT_EQ(item(name), nullptr) << "a page done with customising holds " << name.toStdString();
    EXPECT_DOUBLE_EQ(item(QStringLiteral("VelmoraOverviewMainColumn"))->height(), browsedHeight)
        << "the section left space behind";
}

// The widget settings are built while they are open and only then: a closed overlay holds none of
// its card, its sections or their rows, and each opening builds them again for its surface.
TEST_F(OverviewCustomizationView, TheWidgetSettingsAreBuiltOnlyWhileOpen)
{
    load();
    QQuickItem* overlay = item(QStringLiteral("VelmoraOverviewWidgetSettingsOverlay"));
    ASSERT_NE(overlay, nullptr);
    const QStringList contents{QStringLiteral("OverviewWidgetSettings.Backdrop"), QStringLiteral("OverviewWidgetSettings.Close"),
                               QStringLiteral("OverviewWidgetSettings.TrackedChats"),
                               QStringLiteral("WidgetAppearance.RationGridBlock.polished")};
    const auto built = [&] {
        QStringList found;
        for (const QString& name : contents)
            if (item(name))
                found << name;
        return found;
    };
    EXPECT_EQ(built(), QStringList()) << "a closed overlay holds its content";

    tap(item(QStringLiteral("VelmoraOverviewSettings-ration-grid")));
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(built(), contents);
    ASSERT_NE(item(QStringLiteral("OverviewWidgetSettings.Close")), nullptr);
    EXPECT_TRUE(item(QStringLiteral("OverviewWidgetSettings.Close"))->hasActiveFocus());
    key(Qt::Key_Escape);
    ASSERT_FALSE(overlay->isVisible());
    settle();
    EXPECT_EQ(built(), QStringList()) << "a closed overlay still holds its content";

    // Opened again, it is built afresh with the focus on its close button.
    tap(item(QStringLiteral("VelmoraOverviewSettings-ration-grid")));
    ASSERT_TRUE(overlay->isVisible());
    ASSERT_NE(item(QStringLiteral("OverviewWidgetSettings.ration-grid")), nullptr);
    EXPECT_TRUE(item(QStringLiteral("OverviewWidgetSettings.Close"))->hasActiveFocus());
}

// A card that opens its widget settings on a tap leaves the presses on its content's controls to
// them (a task row's read-aloud button is one): the button and the tappable label count their
// clicks and the overlay stays closed; a tap on the rest of the card, a scrolling list of it
// included, opens the settings.
TEST_F(OverviewCustomizationView, AControlInsideACardTakesItsClickAndTheRestOfTheCardOpensTheSettings)
{
    ASSERT_NO_FATAL_FAILURE(load(QSize(1280, 800), [](VelmoraSurfaceID surface) {
        return surface == ID::rationGrid
                   ? QUrl::fromLocalFile(test::sourceDirectory() + QStringLiteral("/tests/overview/qml/TestControlSurfaceView.qml"))
                   : overviewTestSurface(surface);
    }));
    QQuickItem* surface = item(QStringLiteral("TestControlSurfaceView"));
    ASSERT_NE(surface, nullptr);
    const auto overlayShown = [&] {
        QQuickItem* shownOverlay = item(QStringLiteral("VelmoraOverviewWidgetSettingsOverlay"));
        return shownOverlay && shownOverlay->isVisible();
    };
    ASSERT_FALSE(overlayShown());

    tap(item(QStringLiteral("TestControlSurfaceView.Button")));
    EXPECT_EQ(surface->property("buttonClicks").toInt(), 1) << "the button never got its click";
    EXPECT_FALSE(overlayShown()) << "the click fell through to the card";
    tap(item(QStringLiteral("TestControlSurfaceView.Label")));
    EXPECT_EQ(surface->property("labelTaps").toInt(), 1) << "the label never got its tap";
    EXPECT_FALSE(overlayShown()) << "the tap fell through to the card";

    // The list scrolls but is no control: a tap on it is the card's.
    tap(item(QStringLiteral("TestControlSurfaceView.List")));
    EXPECT_TRUE(overlayShown()) << "a tap on the card's list opened nothing";
    key(Qt::Key_Escape);
    ASSERT_FALSE(overlayShown());
    // And so is a tap on the card's plain area.
    const QRectF card = sceneRect(surface);
    QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, (card.topLeft() + QPointF(card.width() - 20, 20)).toPoint());
    settle();
    EXPECT_TRUE(overlayShown()) << "a tap on the card opened nothing";
    EXPECT_EQ(surface->property("buttonClicks").toInt(), 1);
    EXPECT_EQ(surface->property("labelTaps").toInt(), 1);
}

// The daily budget's settings: the host's daylight-aware setting as a switch the host answers,
// then the weekly budget bar finishes, each choice stored in the widgets' suite.
TEST_F(OverviewCustomizationView, TheDailyBudgetSettingsFlipTheDaylightChartAndStoreABarFinish)
{
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Velmora.Overview
VelmoraOverviewView {
    id: page
    property int asks: 0
    circadianAllowanceEnabled: true
    onCircadianAllowanceChangeRequested: (enabled) => { page.asks += 1; page.circadianAllowanceEnabled = enabled }
}
)",
                                {{QStringLiteral("layoutRawValue"), fiveCards().encodedString()}}, QSize(1280, 800)))
        << view.errors().join(u'\n').toStdString();
    model = view.root()->property("model").value<VelmoraOverviewPage*>();
    ASSERT_NE(model, nullptr);
    model->setSurfaceViews(overviewTestSurface);
    model->openWidgetSettings(static_cast<int>(ID::dailyBudget));
    settle();
    QQuickItem* card = item(QStringLiteral("OverviewWidgetSettings.daily-budget"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisible());
    EXPECT_TRUE(shown(QStringLiteral("OverviewWidgetSettings.Allowance")));
    EXPECT_FALSE(shown(QStringLiteral("OverviewWidgetSettings.BlockStyle")));
    EXPECT_EQ(reloads, 0) << "opening reloads nothing";
    QQuickItem* daylight = item(QStringLiteral("OverviewWidgetSettings.Daylight"));
    ASSERT_NE(daylight, nullptr);
    ASSERT_TRUE(daylight->isVisible());
    EXPECT_TRUE(daylight->property("checked").toBool());
    // The switch comes first, the finishes after it, all inside the card.
    QQuickItem* finishes = item(QStringLiteral("WidgetAppearance.BarFinishes"));
    ASSERT_NE(finishes, nullptr);
    EXPECT_LT(sceneRect(daylight).bottom(), sceneRect(finishes).top());
    QQuickItem* last = item(QStringLiteral("WidgetAppearance.BarFinish.luminousOutline"));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(sceneRect(card).contains(sceneRect(last))) << "the nine finishes fit the card";
    EXPECT_GE(last->height(), 48);
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_daily_budget_settings_1280x800")).isEmpty());

    tap(daylight);
    EXPECT_EQ(view.root()->property("asks").toInt(), 1);
    EXPECT_FALSE(view.root()->property("circadianAllowanceEnabled").toBool());
    EXPECT_FALSE(daylight->property("checked").toBool());
    EXPECT_EQ(reloads, 1) << "one reload per change";

    tap(item(QStringLiteral("WidgetAppearance.BarFinish.doubleOutline")));
    EXPECT_EQ(store->string(velmora_weekly_budget_bar_style::storageKey()), QStringLiteral("doubleOutline"));
    EXPECT_EQ(reloads, 2);
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_daily_budget_settings_double_outline")).isEmpty());
    key(Qt::Key_Escape);
    EXPECT_FALSE(shown(QStringLiteral("OverviewWidgetSettings.daily-budget")));
}

TEST_F(OverviewCustomizationView, TheWorkValueSettingsShowTheWorkValuesOwnSheet)
{
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource("import QtQuick\nimport Velmora.Overview\nVelmoraOverviewView {}\n",
                                {{QStringLiteral("layoutRawValue"), fiveCards().encodedString()}}, QSize(1280, 800)))
        << view.errors().join(u'\n').toStdString();
    model = view.root()->property("model").value<VelmoraOverviewPage*>();
    ASSERT_NE(model, nullptr);
    model->setSurfaceViews(overviewTestSurface);
    model->openWidgetSettings(static_cast<int>(ID::workValue));
    settle();
    EXPECT_TRUE(shown(QStringLiteral("OverviewWidgetSettings.WorkValue")));
    EXPECT_FALSE(shown(QStringLiteral("OverviewWidgetSettings.Allowance")));
    // The sheet's pickers, inside the overlay's card and without a second heading.
    EXPECT_TRUE(shown(QStringLiteral("WorkValue.Settings")));
    EXPECT_FALSE(shown(QStringLiteral("WorkValue.Heading")));
    QQuickItem* card = item(QStringLiteral("OverviewWidgetSettings.work-value"));
    QQuickItem* sheet = item(QStringLiteral("WorkValue.Settings"));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(sheet, nullptr);
    EXPECT_LE(sceneRect(sheet).width(), sceneRect(card).width());
    EXPECT_FALSE(view.saveScreenshot(QStringLiteral("overview_work_value_settings_1280x800")).isEmpty());
}

TEST_F(OverviewCustomizationView, TheEditModeBarOffersResetOnlyForAChangedLayout)
{
    QmlOffscreen bar;
    velmora_symbol_image::install(bar.engine());
    ASSERT_TRUE(bar.loadSource(R"(
import QtQuick
import Velmora.Overview
Item {
    property alias layoutRawValue: editBar.layoutRawValue
    property string resetTo
    property int dones: 0
    VelmoraOverviewEditModeBar {
        id: editBar
        anchors.centerIn: parent
        onResetRequested: (layout) => parent.resetTo = layout
        onDoneRequested: parent.dones += 1
    }
}
)",
                               {{QStringLiteral("layoutRawValue"), fiveCards().encodedString()}}, QSize(360, 120)))
        << bar.errors().join(u'\n').toStdString();
    QQuickItem* reset = bar.find(QStringLiteral("VelmoraOverviewEditModeReset"));
    QQuickItem* done = bar.find(QStringLiteral("VelmoraOverviewEditModeDone"));
    ASSERT_NE(reset, nullptr);
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(reset->isEnabled());
    EXPECT_LT(reset->mapToScene(QPointF()).x(), done->mapToScene(QPointF()).x()) << "Reset leads, Done trails";
    EXPECT_FALSE(bar.saveScreenshot(QStringLiteral("overview_edit_mode_bar")).isEmpty());
    bar.click(reset->mapToScene(QPointF(reset->width() / 2, reset->height() / 2)));
    EXPECT_EQ(Layout::fromEncodedString(bar.root()->property("resetTo").toString()), Layout::defaultLayout().normalized());
    bar.root()->setProperty("layoutRawValue", Layout::defaultLayout().encodedString());
    EXPECT_FALSE(reset->isEnabled());
    bar.click(done->mapToScene(QPointF(done->width() / 2, done->height() / 2)));
    EXPECT_EQ(bar.root()->property("dones").toInt(), 1);
}

TEST_F(OverviewCustomizationView, TheTrackedChatsSettingsInJapaneseAndThai)
{
    for (const char* code : {"ja", "th"}) {
        language.choose(QString::fromLatin1(code));
        QmlOffscreen fresh;
        velmora_symbol_image::install(fresh.engine());
        ASSERT_TRUE(fresh.loadSource(R"(
import QtQuick
import Velmora.Overview
VelmoraOverviewView { canSelectTrackedChatsTab: true; trackedChatsTabRawValue: "pinned" }
)",
                                     {{QStringLiteral("layoutRawValue"), fiveCards().encodedString()}}, QSize(1280, 800)))
            << fresh.errors().join(u'\n').toStdString();
        auto* page = fresh.root()->property("model").value<VelmoraOverviewPage*>();
        ASSERT_NE(page, nullptr);
        page->setSurfaceViews(overviewTestSurface);
        page->openWidgetSettings(static_cast<int>(ID::activeAgents));
        page->widgetSettings().setUpdatingTrackedChats(true);
        page->widgetSettings().setTrackedChatsError(QStringLiteral("—"));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QQuickItem* card = fresh.find(QStringLiteral("OverviewWidgetSettings.active-agents"));
        ASSERT_NE(card, nullptr) << code;
        QQuickItem* explanation = fresh.find(QStringLiteral("OverviewWidgetSettings.TrackedChats"));
        ASSERT_NE(explanation, nullptr);
        EXPECT_LE(explanation->mapRectToScene(QRectF(0, 0, explanation->width(), explanation->height())).bottom(),
                  card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).bottom() + 0.5)
            << "the section fits its card: " << code;
        EXPECT_FALSE(fresh.find(QStringLiteral("OverviewWidgetSettings.TaskView"))->isEnabled()) << "disabled while updating";
        EXPECT_TRUE(fresh.find(QStringLiteral("OverviewWidgetSettings.Updating"))->isVisible());
        EXPECT_FALSE(fresh.saveScreenshot(QStringLiteral("overview_tracked_chats_settings_%1_1280x800").arg(QString::fromLatin1(code))).isEmpty());
    }
}
