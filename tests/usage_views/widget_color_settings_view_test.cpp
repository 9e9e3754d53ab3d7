// The widget colour settings page and the bar finish picker drawn offscreen: items found by object
// name, the pager turned with its buttons, the keyboard, the mouse wheel and a drag, every palette
// and every finish chosen by a click and saved as a screenshot, and each choice read back from
// the application-group suite.

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/view_kit/velmora_weekly_budget_bar_style.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_bar_item.h"
#include "VelmoraRelay/usage_views/codex_usage_surface_view_model.h"
#include "VelmoraRelay/usage_views/velmora_widget_color_settings_page.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"
#include "usage_stores.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::QmlOffscreen;
using Scheme = VelmoraWidgetColorScheme;

// The page and the finish picker in the 392 points a settings card leaves them.
const QByteArray kScene = R"(
import QtQuick
import QtQuick.Layouts
import Velmora.ViewKit
import Velmora.UsageViews

Rectangle {
    color: VelmoraPalette.canvas
    ColumnLayout {
        x: 16; y: 16
        width: 392
        spacing: 24
        WidgetColorSettingsPage { Layout.fillWidth: true }
        WeeklyBudgetBarSettings { Layout.fillWidth: true }
    }
}
)";

// The first item settingsItemBelow `root` (by the visual tree, where repeated delegates sit) with this name.
QQuickItem* settingsItemBelow(QQuickItem* root, const QString& name)
{
    // A null root gives null, so the result of a failed lookup can be passed in directly.
    if (!root)
        return nullptr;
    // Depth first, with each child compared before its descendants; the root's own name is not
    // tested.
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = settingsItemBelow(child, name))
            return found;
    }
    return nullptr;
}

// Tests drive the page through real window events and then read the result back from the store.
// Each input helper ends in settle, so the next lookup sees the updated layout.
class WidgetColorSettingsView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reload hook is shared by the whole process and the new one captures this fixture, so
        // the old hook is kept and put back in TearDown. It is saved before anything can fail, and
        // googletest runs TearDown even after a failed SetUp.
        previous = VelmoraWidgetCenter::setReloadAllTimelines([this] { ++reloads; });
        velmora_symbol_image::install(view.engine());
        // The width is the 392 of the column plus its margin of 16 on both sides.
        ASSERT_TRUE(view.loadSource(kScene, {}, QSize(424, 1010))) << view.errors().join(u'\n').toStdString();
        page = qobject_cast<VelmoraWidgetColorSettingsPage*>(
            find("WidgetColors.Settings")->property("page").value<QObject*>());
        ASSERT_NE(page, nullptr);
        settle();
    }
    void TearDown() override { VelmoraWidgetCenter::setReloadAllTimelines(previous); }

    QQuickItem* find(const char* name) const { return view.find(QString::fromLatin1(name)); }
    QQuickItem* find(const QString& name) const { return view.find(name); }
    // Mouse events are sent in window coordinates, so the centre is mapped to the scene and not to
    // the parent.
    QPointF centre(QQuickItem* item) const { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
    void settle()
    {
        // The surface recomputes on a queued call after each change, and the layouts place new
        // delegates only when the window next polishes, before it draws: a frame is rendered so
        // that the next press finds every item where it is shown.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        (void)view.grab();
    }
    // A missing target fails here, so callers can pass a lookup result directly. Items looked up
    // earlier may have been replaced by a redraw, which is why tests look them up again after a
    // tap.
    void tap(QQuickItem* target)
    {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, centre(target).toPoint());
        settle();
    }
    // The key goes to the window, which hands it to the focused item, so a test must give the
    // pager focus first.
    void key(Qt::Key key)
    {
        QTest::keyClick(view.window(), key);
        settle();
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view.window(), Qt::LeftButton, Qt::NoModifier, from);
        const QPoint delta = to - from;
        // One step for every 8 pixels sideways and at least two: 120 pixels make 15 moves, 20
        // pixels make 2. Vertical distance does not add steps.
        const int steps = std::max(2, std::abs(delta.x()) / 8);
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing makes the last move land exactly on the end point.
            QTest::mouseMove(view.window(), from + delta * i / steps);
            // Running events after each move lets the page follow the drag step by step instead of
            // seeing one jump.
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(view.window(), Qt::LeftButton, Qt::NoModifier, to);
        settle();
    }
    // Sends one wheel event over the palette grid with an angle and no pixel distance, as a plain
    // mouse wheel does; 120 is one notch. sendEvent returns after delivery, so the event can live
    // on the stack.
    void wheel(QPoint angleDelta)
    {
        const QPointF at = centre(find("WidgetColors.PaletteGrid"));
        QWheelEvent event(at, view.window()->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.window(), &event);
        settle();
    }
    // Loads afresh from the suite on each call, so the tests compare what was saved and not what
    // the page holds in memory.
    VelmoraWidgetColorPreferences stored() const
    {
        return VelmoraWidgetColorPreferences::load(*stores.suite);
    }
    // A finish that was not stored reads as an empty string.
    QString storedFinish() const
    {
        return stores.suite->string(velmora_weekly_budget_bar_style::storageKey()).value_or(QString());
    }
    // findChild walks the QObject tree, where the model hangs below the surface, and not the
    // visual tree that the item lookups use.
    CodexUsageSurfaceViewModel* previewModel() const
    {
        return find("WidgetColors.PreviewSurface")->findChild<CodexUsageSurfaceViewModel*>();
    }

    // Declared before the view, so the stores are still there while the view and its page are
    // destroyed.
    usage_fixtures::UsageStores stores;
    QmlOffscreen view;
    // Belongs to the loaded scene; the fixture only borrows it.
    VelmoraWidgetColorSettingsPage* page = nullptr;
    int reloads = 0;
    std::function<void()> previous;
};

TEST_F(WidgetColorSettingsView, ThePageLaysOutThePreviewTwoColumnsOfPalettesAndThePickers)
{
    QQuickItem* preview = find("WidgetColors.WeeklyBudgetPreview");
    ASSERT_NE(preview, nullptr);
    EXPECT_DOUBLE_EQ(preview->height(), 194);
    EXPECT_DOUBLE_EQ(preview->width(), 392);
    ASSERT_NE(previewModel(), nullptr);
    EXPECT_EQ(previewModel()->contentKind(), u"dailyBudget"_qs);
    // The finish shown while nothing is stored.
    EXPECT_EQ(previewModel()->previewBarStyle(), u"luminousEdges"_qs);

    QQuickItem* original = find("WidgetColors.Preset.original");
    QQuickItem* orbit = find("WidgetColors.Preset.orbitBudget");
    QQuickItem* ocean = find("WidgetColors.Preset.ocean");
    ASSERT_TRUE(original && orbit && ocean);
    EXPECT_DOUBLE_EQ(original->mapToScene({0, 0}).y(), orbit->mapToScene({0, 0}).y());
    EXPECT_DOUBLE_EQ(original->width(), orbit->width());
    // The second tile starts one tile width and a gap of 8 to the right, so a tile 192 wide puts
    // its neighbour 200 further on.
    EXPECT_NEAR(orbit->mapToScene({0, 0}).x() - original->mapToScene({0, 0}).x(), original->width() + 8, 0.5);
    EXPECT_GT(ocean->mapToScene({0, 0}).y(), original->mapToScene({0, 0}).y() + original->height());
    // Palettes on later pages have no items until their page is shown, so a lookup gives null
    // rather than a hidden tile.
    EXPECT_EQ(find("WidgetColors.Preset.forest"), nullptr);
    // With nothing stored, the original palette counts as the chosen one.
    EXPECT_TRUE(settingsItemBelow(original, u"checkmark"_qs)->isVisible());
    EXPECT_FALSE(settingsItemBelow(orbit, u"checkmark"_qs)->isVisible());
    EXPECT_EQ(find("WidgetColors.PageText")->property("text"), u"1 of 4"_qs);
    EXPECT_FALSE(find("WidgetColors.PreviousPalettes")->isEnabled());
    EXPECT_TRUE(find("WidgetColors.NextPalettes")->isEnabled());
    for (const char* picker : {"WidgetColors.Picker.usage", "WidgetColors.Picker.overPace", "WidgetColors.Picker.pace",
                               "WidgetColors.Picker.resetLine"})
        EXPECT_TRUE(find(picker) && find(picker)->isVisible()) << picker;
    EXPECT_EQ(settingsItemBelow(find("WidgetColors.Picker.pace"), u"swatch"_qs)->property("color").value<QColor>(),
              QColor(0xC0, 0x5C, 0xF2));
    EXPECT_FALSE(find("WidgetColors.ValidationMessage")->isVisible());
    EXPECT_FALSE(view.saveScreenshot(u"widget_colors_page_nothing_stored"_qs).isEmpty());
}

TEST_F(WidgetColorSettingsView, EachPaletteIsChosenByAClickAndStored)
{
    int expectedReloads = 0;
    const QList<Scheme> presets = velmora_widget_color_settings_page::standardPresets();
    for (qsizetype i = 0; i < presets.size(); ++i) {
        // Six palettes fill a page, so the pager is pressed at indices 6, 12 and 18, which lead to
        // pages 1, 2 and 3.
        if (i > 0 && i % 6 == 0) {
            tap(find("WidgetColors.NextPalettes"));
            EXPECT_EQ(page->palettePage(), i / 6);
        }
        const QString id = rawValue(presets[i]);
        QQuickItem* button = find(u"WidgetColors.Preset."_qs + id);
        ASSERT_NE(button, nullptr) << id.toStdString();
        tap(button);
        ++expectedReloads;
        EXPECT_EQ(stored(), VelmoraWidgetColorPreferences::preset(presets[i])) << id.toStdString();
        // One click means exactly one timeline reload, so a choice that is saved twice would show
        // up here.
        EXPECT_EQ(reloads, expectedReloads);
        // The preview must carry the same identity string that the suite holds.
        EXPECT_EQ(previewModel()->colorIdentity(), stored().storedValue());
        // The tile just pressed carries the check mark, the page stays where it is.
        button = find(u"WidgetColors.Preset."_qs + id);
        EXPECT_TRUE(settingsItemBelow(button, u"checkmark"_qs)->isVisible()) << id.toStdString();
        EXPECT_EQ(page->palettePage(), i / 6);
        EXPECT_FALSE(view.saveScreenshot(u"widget_colors_palette_"_qs + id).isEmpty());
    }
    // The last palette sits on the last page, so there is nowhere further to go.
    EXPECT_FALSE(find("WidgetColors.NextPalettes")->isEnabled());
    EXPECT_EQ(find("WidgetColors.PageText")->property("text"), u"4 of 4"_qs);
}

TEST_F(WidgetColorSettingsView, EachFinishIsChosenByAClickAndThePreviewFollows)
{
    // A palette other than the default is chosen first, so the sample bars must take their colour
    // from the stored preferences. This click is the 1 in the reload count at the end.
    tap(find("WidgetColors.Preset.ocean"));
    for (const VelmoraWeeklyBudgetBarStyle style : velmora_weekly_budget_bar_style::allCases()) {
        const QString raw = rawValue(style);
        QQuickItem* tile = find(u"WidgetAppearance.BarFinish."_qs + raw);
        ASSERT_NE(tile, nullptr) << raw.toStdString();
        EXPECT_GE(tile->height(), 48);
        tap(tile);
        EXPECT_EQ(storedFinish(), raw);
        EXPECT_EQ(previewModel()->previewBarStyle(), raw);
        tile = find(u"WidgetAppearance.BarFinish."_qs + raw);
        EXPECT_TRUE(settingsItemBelow(tile, u"checkmark"_qs)->isVisible());
        // The third sample bar is drawn in the palette's over-pace colour, in the chosen finish.
        auto* bar = qobject_cast<CodexDailyBudgetBarItem*>(settingsItemBelow(tile, u"sampleBar2"_qs));
        ASSERT_NE(bar, nullptr);
        // The expected colour comes from the suite, which ties the sample bar to the stored
        // palette.
        EXPECT_EQ(bar->input().value(u"fillColor"_qs).value<QColor>(), stored().overPaceDisplayColor());
        EXPECT_EQ(bar->input().value(u"barStyle"_qs), raw);
        EXPECT_FALSE(view.saveScreenshot(u"widget_colors_finish_"_qs + raw).isEmpty());
    }
    // Nine finishes, two a row: matte and polished first, luminous outline alone at the end.
    QQuickItem* matte = find("WidgetAppearance.BarFinish.matte");
    QQuickItem* polished = find("WidgetAppearance.BarFinish.polished");
    QQuickItem* last = find("WidgetAppearance.BarFinish.luminousOutline");
    EXPECT_DOUBLE_EQ(matte->mapToScene({0, 0}).y(), polished->mapToScene({0, 0}).y());
    // The ninth tile opens a fifth row, so it shares its left edge with the first.
    EXPECT_DOUBLE_EQ(last->mapToScene({0, 0}).x(), matte->mapToScene({0, 0}).x());
    // Each finish asks for one reload, just as a palette does, which makes ten in all.
    EXPECT_EQ(reloads, 1 + 9);
}

TEST_F(WidgetColorSettingsView, TheKeyboardTheWheelAndADragTurnThePages)
{
    find("WidgetColors.Pager")->forceActiveFocus();
    key(Qt::Key_Right);
    EXPECT_EQ(page->palettePage(), 1);
    EXPECT_NE(find("WidgetColors.Preset.forest"), nullptr);
    key(Qt::Key_PageDown);
    EXPECT_EQ(page->palettePage(), 2);
    key(Qt::Key_End);
    EXPECT_EQ(page->palettePage(), 3);
    key(Qt::Key_Left);
    EXPECT_EQ(page->palettePage(), 2);
    key(Qt::Key_Home);
    EXPECT_EQ(page->palettePage(), 0);
    key(Qt::Key_PageUp);
    // Paging back from the first page stays there and does not wrap round to the last.
    EXPECT_EQ(page->palettePage(), 0);

    // A negative angle turns to the next page and a positive one turns back.
    wheel(QPoint(0, -120));
    EXPECT_EQ(page->palettePage(), 1);
    wheel(QPoint(0, 120));
    EXPECT_EQ(page->palettePage(), 0);

    // A sideways drag that starts on a palette turns the page and chooses nothing.
    QQuickItem* lagoon = find("WidgetColors.Preset.lagoon");
    // The point is kept as plain coordinates, because the short drag at the end starts there again
    // after the pages have changed.
    const QPoint from = centre(lagoon).toPoint();
    drag(from, from - QPoint(120, 0));
    EXPECT_EQ(page->palettePage(), 1);
    // The button went down on a palette, yet its release must not count as a click: no reload, and
    // still no entry in the suite.
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(stores.suite->string(VelmoraWidgetColorPreferences::storageKey()), std::nullopt);
    const QPoint back = centre(find("WidgetColors.Preset.forest")).toPoint();
    drag(back, back + QPoint(120, 0));
    EXPECT_EQ(page->palettePage(), 0);
    // A short one is not a drag.
    drag(from, from - QPoint(20, 0));
    EXPECT_EQ(page->palettePage(), 0);
    // The short drag turns no page and chooses no palette either.
    EXPECT_EQ(reloads, 0);
}

TEST_F(WidgetColorSettingsView, ARefusedColourShowsTheMessageAndResetToOriginalClearsIt)
{
    tap(find("WidgetColors.Preset.ocean"));
    const VelmoraWidgetColorPreferences before = stored();
    // Usage gets exactly the over-pace colour, the clearest case of two colours that cannot be
    // told apart. The call goes straight to the page object, without opening a colour picker.
    page->setPickerColor(u"usage"_qs, VelmoraWidgetColorPreferences::color(before.overPace));
    settle();
    QQuickItem* message = find("WidgetColors.ValidationMessage");
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->property("text"),
              u"Choose a more distinct color so Usage, Over pace, and Pace marker remain distinguishable."_qs);
    // A refused colour leaves the whole stored set as it was, not just the usage colour.
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(view.saveScreenshot(u"widget_colors_refused_colour"_qs).isEmpty());

    // Moving to the last page first gives the later check for page 0 something to prove: the reset
    // itself must bring the pager back.
    page->showLastPage();
    settle();
    tap(find("WidgetColors.Options"));
    // The menu sits in the window's overlay, outside the page.
    QQuickItem* reset = nullptr;
    // The menu takes time to open, so events run for up to five seconds until the entry is
    // visible, has a width and is fully opaque. The lookup is repeated on each try because the
    // item may not exist at first.
    ASSERT_TRUE(testing::runEventLoopUntil([&] {
        reset = settingsItemBelow(view.window()->contentItem(), u"WidgetColors.ResetToOriginal"_qs);
        return reset && reset->isVisible() && reset->width() > 0 && reset->opacity() == 1;
    }, std::chrono::seconds(5)));
    settle();
    EXPECT_FALSE(view.saveScreenshot(u"widget_colors_options_menu"_qs).isEmpty());
    tap(reset);
    EXPECT_EQ(stored(), VelmoraWidgetColorPreferences::defaults());
    EXPECT_EQ(page->palettePage(), 0);
    EXPECT_FALSE(find("WidgetColors.ValidationMessage")->isVisible());
}

TEST_F(WidgetColorSettingsView, AColourFromAnotherWriterRedrawsThePageAndThePreview)
{
    // Writes to the suite directly, past the page, as another writer would.
    ASSERT_TRUE(stores.suite->set(VelmoraWidgetColorPreferences::storageKey(),
                                  VelmoraWidgetColorPreferences::preset(Scheme::candy).storedValue()));
    settle();
    EXPECT_EQ(previewModel()->colorIdentity(), VelmoraWidgetColorPreferences::preset(Scheme::candy).storedValue());
    EXPECT_EQ(settingsItemBelow(find("WidgetColors.Picker.usage"), u"swatch"_qs)->property("color").value<QColor>(),
              QColor(0xE8, 0x9D, 0xFF));
    // Reloads are asked for by the page's own choices, not by a change that arrives from outside.
    EXPECT_EQ(reloads, 0);
}

// Uses no fixture, because the language has to be stored before the scene is loaded, and the
// fixture loads its scene in SetUp.
TEST(WidgetColorSettingsLanguages, ThaiAndJapaneseTextsWrapInsideTheirTiles)
{
    for (const char* language : {"th", "ja"}) {
        // Stores and view are new for each language, so nothing carries over from the round
        // before.
        usage_fixtures::UsageStores stores;
        ASSERT_TRUE(stores.standard->set(QStringLiteral("appLanguage"), QString::fromLatin1(language)));
        QmlOffscreen view;
        velmora_symbol_image::install(view.engine());
        ASSERT_TRUE(view.loadSource(kScene, {}, QSize(424, 1060))) << view.errors().join(u'\n').toStdString();
        QCoreApplication::processEvents();
        (void)view.grab();
        // Every finish tile stays at least 48 tall and holds its title, wrapped where it is long.
        for (const VelmoraWeeklyBudgetBarStyle style : velmora_weekly_budget_bar_style::allCases()) {
            QQuickItem* tile = view.find(u"WidgetAppearance.BarFinish."_qs + rawValue(style));
            ASSERT_NE(tile, nullptr);
            EXPECT_GE(tile->height(), 48);
            QQuickItem* title = settingsItemBelow(tile, u"title"_qs);
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->property("text").toString(), velmora_weekly_budget_bar_style::title(style));
            // The title's lower edge, mapped into the tile, must not pass the tile's bottom; the
            // next check does the same for its right edge. A title that wraps to more lines than
            // the tile can hold fails here.
            EXPECT_LE(title->mapToItem(tile, QPointF(0, title->height())).y(), tile->height());
            EXPECT_LE(title->mapToItem(tile, QPointF(title->width(), 0)).x(), tile->width());
        }
        // The page counter must differ from the English wording, which shows that the language has
        // reached the pager as well.
        EXPECT_NE(view.find(u"WidgetColors.PageText"_qs)->property("text").toString(), u"1 of 4"_qs);
        EXPECT_FALSE(view.saveScreenshot(u"widget_colors_page_"_qs + QString::fromLatin1(language)).isEmpty());
    }
}

} // namespace
} // namespace velmora
