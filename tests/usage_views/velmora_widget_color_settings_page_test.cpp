// The widget colour settings page, its palette pager, the bar finish picker and the preview's
// sample data: derivations as tables, and the page's writes read back from the application-group
// suite's file, with the widget host's reload counted.

#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/usage_views/codex_usage_surface_view_model.h"
#include "VelmoraRelay/usage_views/velmora_weekly_budget_bar_settings.h"
#include "VelmoraRelay/usage_views/velmora_widget_color_preview.h"
#include "VelmoraRelay/usage_views/velmora_widget_color_settings_page.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include "usage_stores.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

using Scheme = VelmoraWidgetColorScheme;
using Field = velmora_widget_color_settings_page::ColorField;
namespace page = velmora_widget_color_settings_page;

// Whole seconds. The expected times below are offsets from this value, so the tests never depend
// on the real time of day.
constexpr std::int64_t kNow = 1'700'000'000;

QColor rgb(std::uint32_t value) { return VelmoraWidgetColorPreferences::color(value); }
// QColor::rgb() sets the top byte to FF, so without the mask 0x32C8F4 would come back as
// 0xFF32C8F4 and match no table value.
std::uint32_t valueOf(const QColor& color) { return color.rgb() & 0xFFFFFF; }

// Counts the reloads the widget host is asked for, in place of the session bus call.
struct ReloadCounter {
    // The installed handler captures this, so a counter must stay where it was built; copying or
    // moving one would leave the handler counting into the old object.
    ReloadCounter()
    {
        previous = VelmoraWidgetCenter::setReloadAllTimelines([this] { ++count; });
    }
    // Puts back the handler that was installed before. Left in place, the lambda would point at a
    // destroyed counter when a later test asks for a reload.
    ~ReloadCounter() { VelmoraWidgetCenter::setReloadAllTimelines(previous); }
    int count = 0;
    // What setReloadAllTimelines returned on installation, kept so that nested or successive
    // counters unwind to the earlier handler.
    std::function<void()> previous;
};

// Shared set-up for the page tests: a suite, a clock fixed at a known time and a reload counter.
// Pages and pickers built on the same suite see each other's writes. Direct writes through store()
// do not raise the count, so the reload figures below come from the page's and the picker's own
// writes.
struct PageFixture : ::testing::Test {
    usage_fixtures::UsageStores stores;
    // The clock is set in milliseconds, with 750 ms past the second. The page must report kNow, so
    // rounding to the nearest second instead of cutting the fraction off would show as kNow + 1.
    ManualClock clock{kNow * 1000 + 750};
    ReloadCounter reloads;
    // Built on request, not in the fixture, so a test can put a record into the suite first and
    // see how a fresh page starts from it.
    std::unique_ptr<VelmoraWidgetColorSettingsPage> make()
    {
        return std::make_unique<VelmoraWidgetColorSettingsPage>(stores.suite, clock);
    }
    // A missing key and an empty stored text both come back as an empty string here, so this
    // helper cannot tell the two apart.
    QString stored() const
    {
        return stores.suite->string(VelmoraWidgetColorPreferences::storageKey()).value_or(QString());
    }
    // Returns void because ASSERT_TRUE needs a void function. A failure leaves this helper only;
    // the calling test is marked failed but runs on.
    void store(const VelmoraWidgetColorPreferences& record)
    {
        ASSERT_TRUE(stores.suite->set(VelmoraWidgetColorPreferences::storageKey(), record.storedValue()));
    }
    // The default reset line is the one the page writes when nothing was stored, which lets
    // records built from three colours be compared whole with what the page saved.
    static VelmoraWidgetColorPreferences custom(std::uint32_t usage, std::uint32_t overPace, std::uint32_t pace,
                                                std::uint32_t resetLine = 0xFF3B30)
    {
        return {Scheme::custom, usage, overPace, pace, resetLine};
    }
};

QStringList presetIDs(const QVariantList& presets)
{
    QStringList ids;
    for (const QVariant& preset : presets)
        ids << preset.toMap().value(u"id"_qs).toString();
    return ids;
}

// Looks at the current page only. An empty list therefore means either that no preset is selected
// or that the selected one sits on another page, so tests turn to the right page before calling
// it.
QStringList selectedIDs(const VelmoraWidgetColorSettingsPage& model)
{
    QStringList ids;
    for (const QVariant& preset : model.pagePresets()) {
        if (preset.toMap().value(u"selected"_qs).toBool())
            ids << preset.toMap().value(u"id"_qs).toString();
    }
    return ids;
}

// ---- derivations ----

TEST(WidgetColorSettingsPage, PickedChannelsBecomeBytesRoundedHalfAwayAndClamped)
{
    // A channel in 0 to 1 is scaled by 255 and rounded: 0.5 gives 127.5 and so 128. The row for
    // 126.5 tells the rounding rules apart, since half-to-even would give 126 instead of 127.
    // Values outside the range clamp, infinity included, and NaN must be caught before the
    // conversion to an integer, which is undefined for it in C++.
    const struct {
        double channel;
        int byte;
    } rows[] = {
        {0, 0},      {1, 255},   {0.5, 128},  {127.5 / 255, 128}, {126.5 / 255, 127}, {1.2, 255},
        {-0.1, 0},   {-0.0, 0},  {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 255},
    };
    for (const auto& row : rows)
        EXPECT_EQ(page::pickedByte(row.channel), row.byte) << row.channel;
    EXPECT_EQ(page::pickedValue(QColor(0x12, 0x34, 0x56)), 0x123456u);
    // Other colour models are converted to sRGB first.
    EXPECT_EQ(page::pickedValue(QColor::fromHsv(0, 255, 255)), 0xFF0000u);
    // Full key with no ink is black, so the result must be a present zero, which is different from
    // the empty result for an invalid colour.
    EXPECT_EQ(page::pickedValue(QColor::fromCmyk(0, 0, 0, 255)), 0x000000u);
    // A default-constructed QColor is invalid. It yields no value rather than black, so a caller
    // can tell a missing pick from a black one.
    EXPECT_EQ(page::pickedValue(QColor()), std::nullopt);
}

// A preset's page is its index divided by six, rounded down, and the page count is the list size
// divided by six, rounded up. The order of the standard list is therefore part of what is tested:
// moving one entry shifts the pages after it.
TEST(WidgetColorSettingsPage, PagesHoldSixPresetsAndTheLastPageTheRest)
{
    const QList<Scheme> standard = page::standardPresets();
    ASSERT_EQ(standard.size(), 24);
    EXPECT_FALSE(standard.contains(Scheme::custom));
    // Page numbers start at zero. Pages past the end and negative ones give an empty list instead
    // of reading outside the presets.
    const struct {
        int page;
        QList<Scheme> presets;
    } rows[] = {
        {0, {Scheme::original, Scheme::orbitBudget, Scheme::ocean, Scheme::orchid, Scheme::lagoon, Scheme::sunset}},
        {1, {Scheme::forest, Scheme::glacier, Scheme::roseQuartz, Scheme::citrus, Scheme::lavender, Scheme::coralReef}},
        {2, {Scheme::starlight, Scheme::mint, Scheme::candy, Scheme::desert, Scheme::electric, Scheme::meadow}},
        {3, {Scheme::arctic, Scheme::graphite, Scheme::slate, Scheme::carbon, Scheme::midnight, Scheme::stone}},
        {4, {}},
        {-1, {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(page::pagePresets(standard, row.page), row.presets) << row.page;
    EXPECT_EQ(page::pageCount(24), 4);
    // One preset over a full page opens a new page: 24 fill four pages, and 25 need a fifth.
    EXPECT_EQ(page::pageCount(25), 5);
    EXPECT_EQ(page::pageCount(0), 0);
    // Custom lands at index 24, and 24 / 6 is 4, so it is alone on the fifth page.
    QList<Scheme> withCustom = standard;
    withCustom << Scheme::custom;
    EXPECT_EQ(page::pagePresets(withCustom, 4), QList<Scheme>{Scheme::custom});
    // Graphite has index 19, and 19 / 6 rounds down to 3. The next two rows sit on either side of
    // a page edge: sunset has index 5 and forest index 6.
    EXPECT_EQ(page::pageOf(standard, Scheme::graphite), 3);
    EXPECT_EQ(page::pageOf(standard, Scheme::sunset), 0);
    EXPECT_EQ(page::pageOf(standard, Scheme::forest), 1);
    // A palette outside the list has no page at all. The empty result is what lets the pager stay
    // where it is for custom colours.
    EXPECT_EQ(page::pageOf(standard, Scheme::custom), std::nullopt);
}

TEST(WidgetColorSettingsPage, ADragTurnsThePageOnlyWhenItMovedFarEnough)
{
    // Dragging left, a negative translation, goes forward. The limit of 40 counts as far enough,
    // while 39.9 does not. On the first and last page a long drag outwards changes nothing, as in
    // page 3 with -200.
    const struct {
        int page;
        double translationX;
        int after;
    } rows[] = {
        {0, -40, 1}, {0, -39.9, 0}, {1, 40, 0}, {1, 39.9, 1}, {0, 80, 0}, {3, -200, 3}, {2, -41, 3}, {2, 0, 2},
    };
    for (const auto& row : rows)
        EXPECT_EQ(page::pageAfterDrag(row.page, 4, row.translationX), row.after) << row.page << " " << row.translationX;
    // With no pages the last valid index would be -1, so the result must be held at 0 instead of
    // being clamped to that.
    EXPECT_EQ(page::pageAfterDrag(0, 0, -100), 0);
}

TEST(WidgetColorSettingsPage, TheTileChromeFollowsTheSelection)
{
    const VelmoraWidgetTileChrome selected = VelmoraWidgetTileChrome::of(true);
    const VelmoraWidgetTileChrome plain = VelmoraWidgetTileChrome::of(false);
    EXPECT_EQ(selected.border, VelmoraPalette::accent());
    EXPECT_DOUBLE_EQ(selected.borderWidth, 2);
    // QColor keeps alpha in integer steps, so 0.15 does not come back exactly and a small
    // tolerance is needed.
    EXPECT_NEAR(selected.fill.alphaF(), 0.15, 0.005);
    // rgb() leaves the real alpha out, so this compares the colour alone: the selected fill is the
    // accent colour made translucent.
    EXPECT_EQ(selected.fill.rgb(), VelmoraPalette::accent().rgb());
    EXPECT_DOUBLE_EQ(plain.borderWidth, 1);
    EXPECT_LT(plain.fill.alphaF(), plain.border.alphaF());
    EXPECT_NE(plain.fill.rgb() & 0xFFFFFF, VelmoraPalette::accent().rgb() & 0xFFFFFF);
}

// ---- the page ----

TEST_F(PageFixture, NothingStoredShowsTheOriginalColoursInTheirLegibleFormOnTheFirstPage)
{
    auto model = make();
    // Showing the defaults must not write them: the raw text stays empty until the user changes
    // something.
    EXPECT_EQ(model->raw(), QString());
    // The picker shows display colours, not the stored numbers. The default pace, for example, is
    // stored as BF5AF2 and lifted slightly to C05CF2 for legibility, while the over-pace FF9F0A is
    // shown unchanged.
    EXPECT_EQ(valueOf(model->pickerColor(Field::usage)), 0x32C8F4u);
    EXPECT_EQ(valueOf(model->pickerColor(Field::overPace)), 0xFF9F0Au);
    EXPECT_EQ(valueOf(model->pickerColor(Field::pace)), 0xC05CF2u);
    EXPECT_EQ(valueOf(model->pickerColor(Field::resetLine)), VelmoraWidgetColorPreferences::legibleColorValue(0xFF3B30));
    EXPECT_EQ(model->palettePage(), 0);
    EXPECT_EQ(model->pageCount(), 4);
    // The index counts from zero and the text from one, so page 0 reads as 1.
    EXPECT_EQ(model->pageText(), u"1 of 4");
    EXPECT_EQ(model->pageAccessibilityText(), u"Widget palette page 1 of 4");
    EXPECT_FALSE(model->canShowPreviousPage());
    EXPECT_TRUE(model->canShowNextPage());
    EXPECT_EQ(presetIDs(model->pagePresets()),
              (QStringList{u"original"_qs, u"orbitBudget"_qs, u"ocean"_qs, u"orchid"_qs, u"lagoon"_qs, u"sunset"_qs}));
    EXPECT_EQ(selectedIDs(*model), QStringList{u"original"_qs});
    EXPECT_FALSE(model->showsValidationMessage());
    // The clock stands at 1,700,000,000,750 ms, and the page reports whole seconds with the 750 ms
    // dropped.
    EXPECT_EQ(model->previewEpochSeconds(), kNow);
    // The labels are shown as written.
    QStringList labels;
    for (const QVariant& picker : model->pickers())
        labels << picker.toMap().value(u"label"_qs).toString();
    EXPECT_EQ(labels, (QStringList{u"Usage"_qs, u"Over pace"_qs, u"Pace line"_qs, u"Reset line"_qs}));
}

TEST_F(PageFixture, APresetButtonCarriesItsSwatchesTitleAndAccessibility)
{
    auto model = make();
    model->showLastPage();
    // The last page holds arctic, graphite, slate, carbon, midnight and stone, so index 4 is
    // midnight.
    const QVariantMap midnight = model->pagePresets().at(4).toMap();
    EXPECT_EQ(midnight.value(u"id"_qs), u"midnight"_qs);
    EXPECT_EQ(midnight.value(u"objectName"_qs), u"WidgetColors.Preset.midnight"_qs);
    EXPECT_EQ(midnight.value(u"title"_qs), u"Midnight"_qs);
    const QVariantList swatches = midnight.value(u"swatches"_qs).toList();
    // One swatch each for usage, over pace and pace, in that order. The reset line has none
    // because a preset does not change it. The assertion must stop the test here, as the indexing
    // below needs three entries.
    ASSERT_EQ(swatches.size(), 3);
    // Legible forms: the usage colour 566F9C lifts to 768AAF.
    EXPECT_EQ(valueOf(swatches[0].value<QColor>()), 0x768AAFu);
    EXPECT_EQ(valueOf(swatches[1].value<QColor>()), 0xC4CBD7u);
    EXPECT_EQ(valueOf(swatches[2].value<QColor>()), 0x9DAAC3u);
    EXPECT_EQ(midnight.value(u"accessibilityLabel"_qs), u"Midnight widget color preset"_qs);
    EXPECT_EQ(midnight.value(u"accessibilityValue"_qs), u"Not selected"_qs);
    EXPECT_EQ(midnight.value(u"accessibilityHint"_qs), u"Applies Usage, Over pace, and Pace marker colors."_qs);
    // Compared as a map with the chrome of an unselected tile, so the button and the shared tile
    // style cannot drift apart.
    EXPECT_EQ(midnight.value(u"chrome"_qs).toMap(), VelmoraWidgetTileChrome::of(false).toMap());
}

TEST_F(PageFixture, APickedColourIsStoredAsCustomAndReadBackFromTheSuiteFile)
{
    auto model = make();
    QSignalSpy changed(model.get(), &VelmoraWidgetColorSettingsPage::changed);
    // The text overload takes the field first and the colour second; the overload with the enum
    // takes them the other way round.
    model->setPickerColor(u"usage"_qs, QColor(0x20, 0x90, 0x40));
    EXPECT_EQ(reloads.count, 1);
    EXPECT_FALSE(model->showsValidationMessage());
    // At least one signal is required, not exactly one, because the page may be told of a write by
    // more than one route.
    EXPECT_GE(changed.count(), 1);
    // Custom is not among the standard presets, so after a free pick no tile is marked on this
    // page.
    EXPECT_EQ(selectedIDs(*model), QStringList{});
    EXPECT_EQ(valueOf(model->pickerColor(Field::usage)), VelmoraWidgetColorPreferences::legibleColorValue(0x209040));

    // What the widget extension will read: the suite's file, opened afresh.
    ASSERT_TRUE(stores.suite->flush());
    QFile file(stores.suite->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject suite = QJsonDocument::fromJson(file.readAll()).object();
    const QString text = suite.value(VelmoraWidgetColorPreferences::storageKey()).toString();
    // The whole text is compared, so key order and number format are fixed too. Colours are
    // decimal: 0x209040 is 2134080. One pick stores a full record, with the other three fields
    // taken from the defaults in their unlifted form: pace is 12540658, which is BF5AF2 and not
    // the C05CF2 on screen.
    EXPECT_EQ(text, uR"({"scheme":"custom","usage":2134080,"overPace":16752394,"pace":12540658,"resetLine":16726832})"_qs);
    // A second store on the same path has to rely on the file's contents, so the record is shown
    // to survive outside the page's own store.
    DefaultsStore reader(stores.suite->filePath());
    const VelmoraWidgetColorPreferences read = VelmoraWidgetColorPreferences::load(reader);
    EXPECT_EQ(read, custom(0x209040, 0xFF9F0A, 0xBF5AF2));
}

TEST_F(PageFixture, TooSimilarColoursShowTheMessageAndStoreNothing)
{
    // Usage made equal to the stored over-pace colour; a near-black over pace beside a black usage
    // (both lift to 8A8A8A); the reset line changed while the stored record is fine is accepted.
    store(custom(0x000000, 0xFF9F0A, 0xBF5AF2));
    // Each row changes one field of a record with black usage. Black is refused for pace because
    // it equals usage, yet accepted for the reset line: the reset line takes no part in the
    // comparison between the other three.
    const struct {
        Field field;
        std::uint32_t picked;
        bool accepted;
    } rows[] = {
        {Field::usage, 0xFF9F0A, false},
        {Field::overPace, 0x101010, false},
        {Field::pace, 0x000000, false},
        {Field::resetLine, 0x000000, true},
    };
    for (const auto& row : rows) {
        // Written again for each row because the previous row ended by storing something else,
        // either an accepted pick or the ocean preset.
        store(custom(0x000000, 0xFF9F0A, 0xBF5AF2));
        auto model = make();
        const QString before = stored();
        // The counter runs across the whole loop and also counts the preset applied at the end of
        // a refused row, so each row measures the difference from here.
        const int reloadsBefore = reloads.count;
        model->setPickerColor(rgb(row.picked), row.field);
        EXPECT_EQ(model->showsValidationMessage(), !row.accepted) << int(row.field);
        EXPECT_EQ(reloads.count - reloadsBefore, row.accepted ? 1 : 0) << int(row.field);
        if (row.accepted) {
            EXPECT_NE(stored(), before);
            // An accepted row has no message and no restored colour to check, so the rest of the
            // loop body applies to refused picks alone.
            continue;
        }
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(model->validationMessage(),
                  u"Choose a more distinct color so Usage, Over pace, and Pace marker remain distinguishable."_qs);
        // The picker shows the stored colour again.
        EXPECT_EQ(valueOf(model->pickerColor(row.field)),
                  VelmoraWidgetColorPreferences::legibleColorValue(
                      page::value(custom(0x000000, 0xFF9F0A, 0xBF5AF2), row.field)));
        // The next accepted change clears the message.
        model->applyPreset(Scheme::ocean);
        EXPECT_FALSE(model->showsValidationMessage());
    }
}

TEST_F(PageFixture, APresetKeepsTheResetLineAndThePage)
{
    auto model = make();
    // A colour no preset is expected to supply, so that finding it after the preset is applied
    // shows it was carried over from the stored record.
    model->setPickerColor(rgb(0x00FF00), Field::resetLine);
    model->showNextPage();
    model->applyPreset(u"ocean"_qs);
    // Ocean is on page 0, but applying a preset does not move the pager. Turning the page under
    // the user is left to syncPalettePage.
    EXPECT_EQ(model->palettePage(), 1);
    VelmoraWidgetColorPreferences expected = VelmoraWidgetColorPreferences::preset(Scheme::ocean);
    expected.resetLine = 0x00FF00;
    EXPECT_EQ(model->stored(), expected);
    // One reload for the reset line and one for the preset; turning the page stores nothing and
    // asks for none.
    EXPECT_EQ(reloads.count, 2);
    // Back to page 0, where ocean is listed. On page 1 the selection would not be visible to
    // selectedIDs.
    model->showPreviousPage();
    EXPECT_EQ(selectedIDs(*model), QStringList{u"ocean"_qs});
    // A text that names no palette, and custom, which has none of its own, store the original.
    model->applyPreset(u"teal"_qs);
    EXPECT_EQ(reloads.count, 2);
}

TEST_F(PageFixture, ResetToOriginalStoresTheOriginalClearsTheMessageAndShowsTheFirstPage)
{
    store(VelmoraWidgetColorPreferences::preset(Scheme::graphite));
    auto model = make();
    // Moves the pager to graphite's page, index 3, so that the return to page 0 after the reset is
    // a real change.
    model->syncPalettePage();
    model->setPickerColor(rgb(0xE0E0E0), Field::usage); // too close to graphite's over pace
    ASSERT_TRUE(model->showsValidationMessage());
    model->resetToOriginal();
    EXPECT_FALSE(model->showsValidationMessage());
    EXPECT_EQ(model->palettePage(), 0);
    EXPECT_EQ(stored(), VelmoraWidgetColorPreferences::defaults().storedValue());
    // The single reload comes from the reset. The refused pick before it stored nothing and so
    // asked for none.
    EXPECT_EQ(reloads.count, 1);
}

TEST_F(PageFixture, ThePagerFollowsTheStoredPaletteAndStaysPutForCustom)
{
    store(VelmoraWidgetColorPreferences::preset(Scheme::graphite));
    auto model = make();
    // A new page starts at 0 whatever is stored; the pager moves to the selected palette only when
    // syncPalettePage is called.
    EXPECT_EQ(model->palettePage(), 0);
    model->syncPalettePage();
    EXPECT_EQ(model->palettePage(), 3);
    EXPECT_EQ(model->pageText(), u"4 of 4");
    EXPECT_TRUE(model->canShowPreviousPage());
    EXPECT_FALSE(model->canShowNextPage());
    EXPECT_EQ(selectedIDs(*model), QStringList{u"graphite"_qs});
    // On the last page the call has no effect: the index is held at 3 and does not wrap round to
    // 0.
    model->showNextPage();
    EXPECT_EQ(model->palettePage(), 3);

    store(custom(0x209040, 0xFF9F0A, 0xBF5AF2));
    model->showFirstPage();
    // Leaves the pager on page 1, which is neither the first page nor the one it was on for
    // graphite. Staying at 1 after the sync shows that a custom record moves it nowhere.
    model->showNextPage();
    model->syncPalettePage();
    EXPECT_EQ(model->palettePage(), 1);
    EXPECT_EQ(selectedIDs(*model), QStringList{});
}

TEST_F(PageFixture, TwentyFivePresetsMakeFivePagesTheLastWithOne)
{
    auto model = make();
    QList<Scheme> presets = page::standardPresets();
    presets << Scheme::custom;
    // Replaces the list the pager works on, so the page count and the last page must follow the
    // new size and not a fixed number.
    model->setPresets(presets);
    EXPECT_EQ(model->pageCount(), 5);
    model->showLastPage();
    EXPECT_EQ(model->palettePage(), 4);
    EXPECT_EQ(presetIDs(model->pagePresets()), QStringList{u"custom"_qs});
    EXPECT_EQ(model->pageText(), u"5 of 5");
}

TEST_F(PageFixture, TheWheelTurnsOnePagePerNotchAndAddsUpSmallTurns)
{
    // Qt reports 120 per wheel notch. Downward turns are negative and go forward, while horizontal
    // turns go forward when positive. Smaller turns are added up, so two of -60 make one page. A
    // larger one turns several pages at once: -360 gives three, and -960 would give eight but
    // stops at the last page, 3. The last row goes forward two and back one.
    const struct {
        QList<QPair<int, int>> turns; // (x, y) angle deltas
        int page;
    } rows[] = {
        {{{0, -120}}, 1},
        {{{0, -120}, {0, -120}}, 2},
        {{{0, -60}}, 0},
        {{{0, -60}, {0, -60}}, 1},
        {{{0, -60}, {0, 60}, {0, -60}}, 0}, // a change of direction starts again
        {{{0, -360}}, 3},
        {{{0, -960}}, 3},
        {{{0, 120}}, 0},
        {{{120, 0}}, 1},   // a horizontal wheel to the right
        {{{-120, 0}}, 0},
        {{{0, -240}, {0, 120}}, 1},
    };
    for (const auto& row : rows) {
        // A fresh page per row, since both the page index and any leftover part of a notch would
        // otherwise carry over into the next row.
        auto model = make();
        for (const auto& [x, y] : row.turns)
            model->turnWheel(x, y);
        EXPECT_EQ(model->palettePage(), row.page) << row.turns.size() << " turns, first " << row.turns.front().second;
    }
}

TEST_F(PageFixture, ThePickerOpensWithTheLegibleStoredColourAndStoresThePick)
{
    auto model = make();
    QColor shown;
    QString title;
    std::function<void(const QColor&)> done;
    // Stands in for the colour dialog: it records what the page passes and keeps the callback, so
    // the test decides when the user has picked. The lambda captures locals by reference, which
    // must be alive whenever a picker is opened.
    model->setColorPresenter([&](const QColor& initial, const QString& label, std::function<void(const QColor&)> then) {
        shown = initial;
        title = label;
        done = std::move(then);
    });
    model->choosePickerColor(u"pace"_qs);
    EXPECT_EQ(valueOf(shown), 0xC05CF2u);
    EXPECT_EQ(title, u"Pace line"_qs);
    ASSERT_TRUE(done);
    // Opening the dialog must not store or reload anything; that happens when the callback
    // delivers a colour.
    EXPECT_EQ(reloads.count, 0);
    done(QColor(0x44, 0x66, 0xFF));
    // The stored value is the picked colour itself. Lifting for legibility is applied when a
    // colour is shown, not when it is saved.
    EXPECT_EQ(model->stored().pace, 0x4466FFu);
    EXPECT_EQ(model->stored().scheme, Scheme::custom);
    EXPECT_EQ(reloads.count, 1);
    // An unknown field opens nothing.
    done = nullptr;
    // The callback was cleared just before, so one left over from the pace picker cannot be
    // mistaken for a newly opened dialog.
    model->choosePickerColor(u"background"_qs);
    EXPECT_FALSE(done);
}

TEST_F(PageFixture, AnotherWriterOfTheSuiteRedrawsThePage)
{
    auto model = make();
    QSignalSpy changed(model.get(), &VelmoraWidgetColorSettingsPage::changed);
    // Written straight to the suite, without going through the page. The page has to notice the
    // change through the store.
    store(VelmoraWidgetColorPreferences::preset(Scheme::mint));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(model->stored().scheme, Scheme::mint);
    // Taken after the palette write so that the next check counts only signals caused by the bar
    // finish, which is kept under a different key.
    const int before = changed.count();
    ASSERT_TRUE(stores.suite->set(velmora_weekly_budget_bar_style::storageKey(), u"matte"_qs));
    EXPECT_GT(changed.count(), before);
    EXPECT_EQ(model->previewBarStyle(), u"matte"_qs);
}

// ---- the preview ----

TEST(WidgetColorPreview, TheSampleStateHoldsTheSixTasksInTheirListsAndTheFixedWeek)
{
    usage_fixtures::UsageStores stores;
    // The preview time is passed in, so the ages and reset times below can be checked as exact
    // offsets from it.
    const VelmoraContentState state = velmora_widget_color_preview::sampleContentState(kNow);
    const auto ids = [](const QList<CodexTaskSnapshot>& tasks) {
        QStringList list;
        for (const CodexTaskSnapshot& task : tasks)
            list << task.id;
        return list;
    };
    EXPECT_EQ(ids(state.rosterTasks),
              (QStringList{u"color-preview-working"_qs, u"color-preview-complete"_qs, u"color-preview-input"_qs,
                           u"color-preview-claude"_qs, u"color-preview-idle"_qs, u"color-preview-error"_qs}));
    // The six roster tasks are split in two without overlap: the ones waiting for input or in
    // error go here, and the other four go to the legacy list. Both keep the roster's order.
    EXPECT_EQ(ids(state.activityCandidates), (QStringList{u"color-preview-input"_qs, u"color-preview-error"_qs}));
    EXPECT_EQ(ids(state.legacyTasks), (QStringList{u"color-preview-working"_qs, u"color-preview-complete"_qs,
                                                   u"color-preview-claude"_qs, u"color-preview-idle"_qs}));
    // Age is how many seconds before the preview time a task was last updated: 3600 is an hour,
    // 86400 a day and 172800 two days. The task's time is therefore kNow minus the age.
    const struct {
        qsizetype index;
        const char16_t* title;
        CodexTaskPhase phase;
        std::int64_t age;
        AgentProvider provider;
    } tasks[] = {
        {0, u"Working", CodexTaskPhase::thinking, 10, AgentProvider::codex},
        {1, u"Complete", CodexTaskPhase::complete, 75, AgentProvider::grok},
        {2, u"Needs input", CodexTaskPhase::requiresInput, 300, AgentProvider::codex},
        {3, u"Working", CodexTaskPhase::thinking, 3600, AgentProvider::claude},
        {4, u"Idle", CodexTaskPhase::idle, 86400, AgentProvider::codex},
        {5, u"Error", CodexTaskPhase::error, 172800, AgentProvider::grok},
    };
    for (const auto& row : tasks) {
        const CodexTaskSnapshot& task = state.rosterTasks.at(row.index);
        EXPECT_EQ(task.title, QString::fromUtf16(row.title));
        EXPECT_EQ(task.phase, row.phase);
        EXPECT_EQ(task.updatedAtEpochSeconds, kNow - row.age);
        EXPECT_EQ(task.provider, row.provider);
        // The optional details are left empty, so the sample tasks carry no start time,
        // observation, reply or directory.
        EXPECT_FALSE(task.startedAtEpochSeconds || task.observation || task.replyPreview || task.workingDirectory);
        EXPECT_FALSE(task.isCompletionRead);
    }
    EXPECT_EQ(state.generatedAtEpochSeconds, kNow);
    EXPECT_EQ(state.circadianAllowanceEnabled, false);
    EXPECT_FALSE(state.presentationEpochSeconds || state.activityQuotaLabelLimit || state.weeklyBudgetBarStyleRawValue);

    ASSERT_TRUE(state.usage);
    const CodexUsageSnapshot& usage = *state.usage;
    // The preview's usage is compared with the general sample for the same time, so the test
    // states just what differs: the week and the labels.
    const CodexUsageSnapshot builtIn = codex_usage_snapshot::sample(kNow);
    ASSERT_EQ(usage.windows.size(), builtIn.windows.size());
    for (qsizetype i = 0; i < usage.windows.size(); ++i) {
        const CodexUsageWindow& window = usage.windows[i];
        // The allowance windows run parallel to the usage windows: the same index must hold the
        // same horizon and used fraction, including the altered week.
        EXPECT_EQ(usage.allowanceWindows.at(i), (CodexUsageLimitWindow{window.horizon, window.usedFraction}));
        if (window.horizon != CodexUsageHorizon::week) {
            EXPECT_EQ(window, builtIn.windows[i]);
            continue;
        }
        // Whatever the built-in sample holds for its week.
        EXPECT_DOUBLE_EQ(window.usedFraction, 0.68);
        EXPECT_DOUBLE_EQ(window.observedElapsedFraction, 0.43);
        // A week is 10080 minutes or 604800 seconds, and with 43 percent elapsed 57 percent
        // remains. That is 344736 by exact arithmetic, one second more than the value expected
        // here, so the literal is kept instead of a formula.
        EXPECT_EQ(window.resetAtEpochSeconds, kNow + 344735);
        EXPECT_EQ(window.durationMinutes, 10080);
        // Shows that the week really was replaced and does not merely happen to match the built-in
        // one.
        EXPECT_NE(window, builtIn.windows[i]);
    }
    EXPECT_EQ(usage.billingDays, builtIn.billingDays);
    EXPECT_TRUE(usage.isSample);
    EXPECT_EQ(usage.source, u"Color preview"_qs);
    EXPECT_EQ(usage.message, u"Sample data"_qs);
    EXPECT_TRUE(usage.rateLimitGroups.isEmpty() && usage.quotaWindows.isEmpty() && !usage.workValue);
    // A second call with the same time gives an equal state, so nothing in the sample may depend
    // on the current time or on a random identifier.
    EXPECT_EQ(velmora_widget_color_preview::sampleContentState(kNow), state);
}

TEST(WidgetColorPreview, TheSampleResetSignalAndCredits)
{
    usage_fixtures::UsageStores stores;
    const CodexResetSignalSnapshot signal = velmora_widget_color_preview::sampleResetSignal(kNow);
    ASSERT_EQ(signal.announcements.size(), 1);
    const CodexResetAnnouncement& announcement = signal.announcements.front();
    EXPECT_EQ(announcement.id, u"color-preview"_qs);
    EXPECT_EQ(announcement.text, u"Sample reset"_qs);
    EXPECT_EQ(announcement.announcedAtEpochSeconds, kNow);
    // The reset is scheduled four hours after the preview time: 4 × 3600 is 14400.
    EXPECT_EQ(announcement.scheduledForEpochSeconds, kNow + 14400);
    EXPECT_EQ(announcement.resetType, std::nullopt);
    EXPECT_EQ(signal.availability, CodexResetSignalAvailability::fresh);
    EXPECT_EQ(signal.fetchedAtEpochSeconds, kNow);
    EXPECT_EQ(signal.sourceName, u"Color preview"_qs);

    const CodexResetCreditsSnapshot credits = velmora_widget_color_preview::sampleResetCredits(kNow);
    EXPECT_EQ(credits.availableCount, 3);
    // The list is optional, and it must be present before the loop dereferences it.
    ASSERT_TRUE(credits.credits);
    QList<std::int64_t> expiries;
    for (const CodexResetCredit& credit : *credits.credits) {
        EXPECT_EQ(credit.grantedAtEpochSeconds, kNow - 86400);
        // A missing expiry becomes 0, which cannot match the expected times, so it fails the
        // comparison below instead of being skipped.
        expiries << credit.expiresAtEpochSeconds.value_or(0);
    }
    // The three credits expire two, four and six days after the preview time, in that order, and
    // were granted one day before it.
    EXPECT_EQ(expiries, (QList<std::int64_t>{kNow + 172800, kNow + 345600, kNow + 518400}));
    EXPECT_EQ(credits.availability, CodexResetCreditsAvailability::current);
}

TEST(WidgetColorPreview, TheFinishTileWidthsAndThePreviewFinish)
{
    EXPECT_EQ(velmora_widget_color_preview::previewTileWidth(true), 170);
    // The width is three tiles plus 24: 3 × 170 + 24 is 534, and for the narrower tile 3 × 144 +
    // 24 is 456. Changing a tile width therefore changes the total by three times as much.
    EXPECT_EQ(velmora_widget_color_preview::onboardingPreviewWidth(170), 534);
    EXPECT_EQ(velmora_widget_color_preview::previewTileWidth(false), 144);
    EXPECT_EQ(velmora_widget_color_preview::onboardingPreviewWidth(144), 456);
    // Names are matched exactly, including case, so "Matte" is as unknown as "velvet". Empty and
    // unknown names both fall back to luminous edges.
    const struct {
        const char16_t* raw;
        VelmoraWeeklyBudgetBarStyle style;
    } rows[] = {
        {u"", VelmoraWeeklyBudgetBarStyle::luminousEdges},
        {u"velvet", VelmoraWeeklyBudgetBarStyle::luminousEdges},
        {u"Matte", VelmoraWeeklyBudgetBarStyle::luminousEdges},
        {u"matte", VelmoraWeeklyBudgetBarStyle::matte},
        {u"doubleOutline", VelmoraWeeklyBudgetBarStyle::doubleOutline},
    };
    for (const auto& row : rows)
        EXPECT_EQ(velmora_widget_color_preview::previewBarStyle(row.raw), row.style);
}

TEST_F(PageFixture, ThePreviewSurfaceDrawsTheSampleWeekAtThePreviewTime)
{
    auto model = make();
    CodexUsageSurfaceViewModel surface;
    // The surface takes its identity and family from the page and its data through attachPreview.
    // Those are set before refresh, which is followed by the checks on what it would draw.
    surface.setSurfaceID(model->previewSurfaceID());
    surface.setFamily(model->previewFamily());
    model->attachPreview(&surface);
    surface.refresh();
    EXPECT_TRUE(surface.hasSurface());
    EXPECT_EQ(surface.contentKind(), u"dailyBudget"_qs);
    // The surface draws at the page's preview time, in whole seconds, and so agrees with the
    // sample data made for that same time.
    EXPECT_EQ(surface.drawingEpochSeconds(), kNow);
    EXPECT_EQ(model->previewSurfaceID(), int(VelmoraSurfaceID::dailyBudget));
    EXPECT_EQ(model->previewFamily(), 1);
    EXPECT_EQ(model->previewHeight(), 194);
    EXPECT_EQ(model->previewBackground(), srgbColor(0.071, 0.082, 0.106));
    // Anything else is not fed.
    QObject other;
    model->attachPreview(&other);
    // A null pointer must be accepted as well. These two calls have no result to check; the test
    // needs them to return without a crash.
    model->attachPreview(nullptr);
}

// ---- the bar finish picker ----

TEST(WeeklyBudgetBarSettings, TheFinishSampleIsAFullBarOneAt72AndOneAt42InTheOverPaceColour)
{
    const VelmoraWidgetColorPreferences ocean = VelmoraWidgetColorPreferences::preset(Scheme::ocean);
    const QList<CodexDailyBudgetBarInput> bars =
        velmora_weekly_budget_bar_settings::finishSample(VelmoraWeeklyBudgetBarStyle::softSatin, ocean);
    ASSERT_EQ(bars.size(), 3);
    // A full bar, one at 72 percent and one at 42, giving the finish different fill heights to be
    // judged on.
    const double fractions[] = {1.0, 0.72, 0.42};
    for (int i = 0; i < 3; ++i) {
        const CodexDailyBudgetBarInput& bar = bars[i];
        EXPECT_EQ(bar.segment.index, i);
        // The days are counted from zero, not from the current date, so the sample is the same on
        // any day. The last bar, for instance, runs from 172800 to 259200.
        EXPECT_EQ(bar.segment.startsAtEpochSeconds, i * 86400);
        EXPECT_EQ(bar.segment.calendarDayStartsAtEpochSeconds, i * 86400);
        EXPECT_EQ(bar.segment.endsAtEpochSeconds, i * 86400 + 86400);
        EXPECT_EQ(bar.segment.calendarDayEndsAtEpochSeconds, i * 86400 + 86400);
        EXPECT_DOUBLE_EQ(bar.segment.usageFraction, fractions[i]);
        // The fill ends at the usage fraction itself because the valid range covers the whole bar,
        // from 0 to 1.
        EXPECT_DOUBLE_EQ(bar.segment.usageEndBottomFraction, fractions[i]);
        EXPECT_DOUBLE_EQ(bar.segment.elapsedFraction, 1);
        EXPECT_DOUBLE_EQ(bar.segment.validStartBottomFraction, 0);
        EXPECT_DOUBLE_EQ(bar.segment.validEndBottomFraction, 1);
        EXPECT_FALSE(bar.segment.paceMarkerBottomFraction || bar.segment.isCurrent
                     || bar.segment.showsWindowStartBoundary || bar.segment.showsWindowEndBoundary);
        EXPECT_EQ(bar.barStyle, VelmoraWeeklyBudgetBarStyle::softSatin);
        EXPECT_DOUBLE_EQ(bar.cornerRadius, 3);
        EXPECT_TRUE(bar.usesResetAwareCorners);
        EXPECT_FALSE(bar.showsCurrentOutline || bar.usesCircadianPresentation);
        EXPECT_FALSE(bar.expectedResetBottomFraction || bar.bankedResetBottomFraction);
        EXPECT_TRUE(bar.creditExpiryEpochSeconds.isEmpty());
        // The first two bars use the usage colour and the last one the over-pace colour, so a
        // single sample shows the finish on both.
        EXPECT_EQ(bar.fillColor, i == 2 ? ocean.overPaceDisplayColor() : ocean.usageDisplayColor());
    }
    // Under the original palette the platform's cyan and orange.
    const auto original =
        velmora_weekly_budget_bar_settings::finishSample(VelmoraWeeklyBudgetBarStyle::matte,
                                                         VelmoraWidgetColorPreferences::defaults());
    // The default palette resolves to the platform's own colours here, so the check uses the
    // system colour functions and not fixed hex values.
    EXPECT_EQ(original[0].fillColor, VelmoraSystemColor::cyan());
    EXPECT_EQ(original[2].fillColor, VelmoraSystemColor::orange());
}

TEST_F(PageFixture, TheFinishPickerShowsTheStoredFinishAndStoresAPressedTile)
{
    VelmoraWeeklyBudgetBarSettings picker(stores.suite);
    // Asks the picker for its tiles on each call, unlike the list taken once below, so it reflects
    // the finish stored at that moment. It returns a list so that two selected tiles, or none,
    // would fail the comparison.
    const auto selectedTiles = [&] {
        QStringList selected;
        for (const QVariant& tile : picker.tiles()) {
            if (tile.toMap().value(u"selected"_qs).toBool())
                selected << tile.toMap().value(u"rawValue"_qs).toString();
        }
        return selected;
    };
    // Nothing stored: luminous edges, row 3 on the left.
    QVariantList tiles = picker.tiles();
    ASSERT_EQ(tiles.size(), 9);
    EXPECT_EQ(tiles[4].toMap().value(u"rawValue"_qs), u"luminousEdges"_qs);
    EXPECT_EQ(selectedTiles(), QStringList{u"luminousEdges"_qs});
    EXPECT_EQ(picker.heading(), u"Weekly Budget bars"_qs);
    const QVariantMap softSatin = tiles[5].toMap();
    EXPECT_EQ(softSatin.value(u"objectName"_qs), u"WidgetAppearance.BarFinish.softSatin"_qs);
    EXPECT_EQ(softSatin.value(u"accessibilityTitle"_qs), u"Soft Satin bar finish"_qs);
    EXPECT_EQ(softSatin.value(u"accessibilityValue"_qs), u"Not selected"_qs);
    EXPECT_EQ(tiles[4].toMap().value(u"accessibilityValue"_qs), u"Selected"_qs);
    EXPECT_EQ(tiles[4].toMap().value(u"chrome"_qs).toMap(), VelmoraWidgetTileChrome::of(true).toMap());

    QSignalSpy changed(&picker, &VelmoraWeeklyBudgetBarSettings::changed);
    picker.choose(u"doubleOutline"_qs);
    EXPECT_EQ(stores.suite->string(velmora_weekly_budget_bar_style::storageKey()), u"doubleOutline"_qs);
    // The widgets draw the bars too, so choosing a finish must ask the host to reload just as a
    // colour change does.
    EXPECT_EQ(reloads.count, 1);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(selectedTiles(), QStringList{u"doubleOutline"_qs});
    // The selected tile again: stored again and reloaded again.
    picker.choose(u"doubleOutline"_qs);
    EXPECT_EQ(reloads.count, 2);
    // A text that names no finish does nothing.
    picker.choose(u"chrome"_qs);
    EXPECT_EQ(reloads.count, 2);
    // The refused name left the earlier choice in the store, and not an empty text or the
    // fallback.
    EXPECT_EQ(picker.barStyleRaw(), u"doubleOutline"_qs);
    // A stored text that names no finish shows luminous edges.
    ASSERT_TRUE(stores.suite->set(velmora_weekly_budget_bar_style::storageKey(), u"glitter"_qs));
    // The fallback applies when the tiles are built. The unknown text came from a direct write, so
    // the picker has to cope with names that choose() would have refused.
    EXPECT_EQ(selectedTiles(), QStringList{u"luminousEdges"_qs});
}

TEST_F(PageFixture, TheFinishSamplesFollowTheStoredColours)
{
    VelmoraWeeklyBudgetBarSettings picker(stores.suite);
    // Reads the colour of the third sample bar in the first tile, the one drawn in the over-pace
    // colour. Fetching the tiles anew on each call lets the same lambda be used before and after
    // the palette changes.
    const auto thirdBarColour = [&] {
        const QVariantList samples = picker.tiles().front().toMap().value(u"samples"_qs).toList();
        const QVariantMap third = samples.at(2).toMap();
        EXPECT_EQ(third.value(u"objectName"_qs), u"sampleBar2"_qs);
        return third.value(u"input"_qs).toMap().value(u"fillColor"_qs).value<QColor>();
    };
    EXPECT_EQ(thirdBarColour(), VelmoraSystemColor::orange());
    QSignalSpy changed(&picker, &VelmoraWeeklyBudgetBarSettings::changed);
    // The page and the picker share nothing but the suite, so the picker can learn of the new
    // palette only through the store.
    auto model = make();
    model->applyPreset(Scheme::sunset);
    EXPECT_GE(changed.count(), 1);
    // FF638A is the over-pace colour expected for sunset, compared in its legible form because the
    // samples use display colours.
    EXPECT_EQ(valueOf(thirdBarColour()), VelmoraWidgetColorPreferences::legibleColorValue(0xFF638A));
}

} // namespace
} // namespace velmora
