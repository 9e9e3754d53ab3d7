// The Surfaces page's view model: which surface the panel shows and which chip is highlighted,
// the chip actions, the panel's sections and destination rows, the tiles' canvases, the content
// column and the previews' minute timeline.

#include "VelmoraRelay/surfaces/velmora_surfaces_page.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"
#include "VelmoraRelay/model/localized_text.h"
#include "support/language_scope.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velmora;
namespace page_rules = velmora_surfaces_page;

namespace {

class SurfacesPageTest : public test_support::LanguageTest { };

// Dereferences without a check, which holds because every identifier resolves to a descriptor, the
// legacy ones to that of their replacement. It returns a copy, so a test can alter the descriptor
// without touching the catalog.
VelmoraSurfaceDescriptor descriptorOf(VelmoraSurfaceID id) { return *velmora_surface_catalog::descriptor(id); }

// The chip of a surface among the page's three sections.
std::optional<VelmoraSurfaceChip> chipOf(const VelmoraSurfacesPage& page, VelmoraSurfaceID id)
{
    // Each section is a map whose "chips" entry holds a pointer to a model. The chip is returned
    // as a copy, a snapshot of its highlight and enabled state, so a test has to ask again after
    // the page changes.
    for (const QVariant& section : page.sections()) {
        auto* model = section.toMap().value(QStringLiteral("chips")).value<VelmoraSurfaceChipModel*>();
        for (const VelmoraSurfaceChip& chip : model->chips()) {
            if (chip.surfaceID == id)
                return chip;
        }
    }
    return std::nullopt;
}

QList<VelmoraSurfaceID> selectedChips(const VelmoraSurfacesPage& page)
{
    QList<VelmoraSurfaceID> selected;
    // The result follows the order of the identifiers, not that of the chips on the page. Legacy
    // identifiers have no chip and are skipped. Returning a list lets the tests see that exactly
    // one chip is highlighted, or none.
    for (VelmoraSurfaceID id : velmora_surface_id::allCases()) {
        if (auto chip = chipOf(page, id); chip && chip->selected)
            selected.push_back(id);
    }
    return selected;
}

} // namespace

TEST_F(SurfacesPageTest, EverySurfaceIdentifierHasAMappedChipIcon)
{
    // The two legacy identifiers are listed too, with symbols unlike those of their replacements:
    // sevenDayAllowance has chart.bar.fill, dailyBudget has calendar. The symbol is thus chosen by
    // the identifier itself, not by the descriptor it resolves to.
    const std::pair<VelmoraSurfaceID, const char*> expected[] = {
        {VelmoraSurfaceID::weeklyUsage, "chart.bar.fill"},
        {VelmoraSurfaceID::sevenDayAllowance, "chart.bar.fill"},
        {VelmoraSurfaceID::activeAgents, "bolt.horizontal.circle.fill"},
        {VelmoraSurfaceID::beacon, "circle.hexagongrid.fill"},
        {VelmoraSurfaceID::beaconTimes, "circle.hexagongrid.fill"},
        {VelmoraSurfaceID::chatTimes, "clock.badge"},
        {VelmoraSurfaceID::chatRecency, "clock.badge"},
        {VelmoraSurfaceID::paceCompare, "gauge.with.dots.needle.67percent"},
        {VelmoraSurfaceID::runway, "chart.line.downtrend.xyaxis"},
        {VelmoraSurfaceID::resetProjection, "percent"},
        {VelmoraSurfaceID::orbitBudget, "circle.dotted.circle.fill"},
        {VelmoraSurfaceID::rationGrid, "square.grid.3x3.fill"},
        {VelmoraSurfaceID::billingHeatmap, "square.grid.3x3.fill"},
        {VelmoraSurfaceID::dailyBudget, "calendar"},
        {VelmoraSurfaceID::resetSignal, "arrow.triangle.2.circlepath.circle.fill"},
        {VelmoraSurfaceID::resetCredits, "arrow.triangle.2.circlepath.circle.fill"},
        {VelmoraSurfaceID::resetCreditExpiry, "arrow.triangle.2.circlepath.circle.fill"},
        {VelmoraSurfaceID::raceToReset, "arrow.triangle.2.circlepath.circle.fill"},
        {VelmoraSurfaceID::workValue, "dollarsign.circle"},
        {VelmoraSurfaceID::resetGuidance, "chart.xyaxis.line"},
    };
    ASSERT_EQ(std::size(expected), size_t(velmora_surface_id::allCases().size()));
    for (const auto& [id, symbol] : expected) {
        SCOPED_TRACE(rawValue(id).toStdString());
        EXPECT_EQ(page_rules::filterSymbolName(id), QLatin1String(symbol));
        EXPECT_TRUE(velmora_symbol_image::iconFile(page_rules::filterSymbolName(id)).has_value());
    }
    for (const char* other : {"square.grid.2x2.fill", "checkmark.circle.fill", "minus.circle", "macbook", "applewatch"})
        EXPECT_TRUE(velmora_symbol_image::iconFile(QString::fromLatin1(other)).has_value()) << other;
}

TEST_F(SurfacesPageTest, TheChipsListEveryCatalogSurfaceOnceByCategoryAndNeverTheLegacyIdentifiers)
{
    VelmoraSurfacesPage page;
    ASSERT_EQ(page.sections().size(), 3);
    QList<VelmoraSurfaceID> listed;
    const QStringList headings{QStringLiteral("AGENT ACTIVITY"), QStringLiteral("CAPACITY"), QStringLiteral("RESET")};
    // Sections are matched to headings and categories by position, so all three lists must keep
    // the order activity, capacity, reset. The catalog itself mixes the categories and begins with
    // a capacity surface.
    for (qsizetype i = 0; i < 3; ++i) {
        const QVariantMap section = page.sections().at(i).toMap();
        EXPECT_EQ(section.value(QStringLiteral("heading")).toString(), headings.at(i));
        for (const VelmoraSurfaceChip& chip :
             section.value(QStringLiteral("chips")).value<VelmoraSurfaceChipModel*>()->chips()) {
            EXPECT_EQ(descriptorOf(chip.surfaceID).category, velmora_surface_catalog::allCategories().at(i));
            EXPECT_EQ(chip.objectName, QStringLiteral("surfaces-filter-") + rawValue(chip.surfaceID));
            listed.push_back(chip.surfaceID);
        }
    }
    EXPECT_EQ(listed.size(), 18);
    EXPECT_FALSE(listed.contains(VelmoraSurfaceID::chatTimes));
    EXPECT_FALSE(listed.contains(VelmoraSurfaceID::sevenDayAllowance));
}

TEST_F(SurfacesPageTest, APageFollowsTheSelectedVariantUntilASurfaceIsBrowsed)
{
    VelmoraSurfacesPage page;
    // Counts the page's requests for a variant. The two expected below come from the two browse()
    // calls, so the setSelectedVariantRawValue() calls before them must not ask for a variant
    // themselves.
    QSignalSpy select(&page, &VelmoraSurfacesPage::selectVariantRequested);
    // A stored text naming no variant gives the first, the dashboard.
    page.setSelectedVariantRawValue(QStringLiteral("no-such-variant"));
    const VelmoraSurfaceID dashboard = velmora_surface_catalog::descriptor(VelmoraVariant::dashboard)->id;
    EXPECT_EQ(page.displayed().id, dashboard);
    EXPECT_EQ(selectedChips(page), QList{dashboard});
    // An older variant shows the surface that replaced it.
    page.setSelectedVariantRawValue(rawValue(VelmoraVariant::dailyBudgetV2));
    EXPECT_EQ(page.displayed().id, VelmoraSurfaceID::dailyBudget);

    // The selected variant changes elsewhere: highlight and panel follow it.
    const VelmoraVariant runway = *descriptorOf(VelmoraSurfaceID::runway).legacyVariant;
    page.setSelectedVariantRawValue(rawValue(runway));
    EXPECT_EQ(page.displayed().id, VelmoraSurfaceID::runway);
    EXPECT_EQ(selectedChips(page), QList{VelmoraSurfaceID::runway});

    // Browsing a chip shows it and asks for its variant, also when chosen again.
    page.browse(int(VelmoraSurfaceID::beacon));
    EXPECT_EQ(page.displayed().id, VelmoraSurfaceID::beacon);
    EXPECT_EQ(selectedChips(page), QList{VelmoraSurfaceID::beacon});
    page.browse(int(VelmoraSurfaceID::beacon));
    ASSERT_EQ(select.size(), 2);
    const QString beaconVariant = rawValue(*descriptorOf(VelmoraSurfaceID::beacon).legacyVariant);
    EXPECT_EQ(select.at(0).at(0).toString(), beaconVariant);
    EXPECT_EQ(select.at(1).at(0).toString(), beaconVariant);

    // Once browsed, a change of the selected variant leaves the panel on the browsed surface.
    page.setSelectedVariantRawValue(rawValue(runway));
    EXPECT_EQ(page.displayed().id, VelmoraSurfaceID::beacon);
}

TEST_F(SurfacesPageTest, AllWidgetsReplacesThePanelWithTheGalleryUntilAChipIsChosen)
{
    VelmoraSurfacesPage page;
    // Both spies are set up before the switch, so they tell whether the rows are replaced
    // wholesale. A model reset would make a view rebuild its items, including the header and the
    // footnotes, which have not changed.
    QSignalSpy reset(page.rows(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(page.rows(), &QAbstractItemModel::rowsRemoved);
    ASSERT_EQ(page.rows()->rows().size(), 3);
    EXPECT_EQ(page.rows()->rows().at(0).kind, QStringLiteral("header"));
    EXPECT_EQ(page.rows()->rows().at(1).kind, QStringLiteral("panel"));
    EXPECT_EQ(page.rows()->rows().at(2).kind, QStringLiteral("footnotes"));

    page.showAllWidgets();
    EXPECT_TRUE(page.showsAllWidgets());
    EXPECT_TRUE(selectedChips(page).isEmpty());
    // The gallery's heading, then one section per listed surface, in catalog order; only the
    // panel's row went, the header and the footnotes stayed.
    const auto rows = page.rows()->rows();
    // Header, gallery heading, 18 surface sections and footnotes make 21 rows; the surfaces fill
    // positions 2 to 19.
    ASSERT_EQ(rows.size(), 21);
    EXPECT_EQ(rows.at(1).kind, QStringLiteral("catalogHeading"));
    EXPECT_EQ(rows.at(2).surfaceID, VelmoraSurfaceID::weeklyUsage);
    EXPECT_EQ(rows.at(2).objectName, QStringLiteral("HomeWidgetCatalog.weekly-usage"));
    EXPECT_EQ(rows.at(19).surfaceID, VelmoraSurfaceID::workValue);
    EXPECT_EQ(reset.size(), 0);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 1);
    // Four widget sizes and the wide tile give five previews per surface: 18 × 5 = 90.
    EXPECT_EQ(page.countsLine(), QStringLiteral("18 surfaces · 4 widget sizes + Wide · 90 previews"));

    page.browse(int(VelmoraSurfaceID::dailyBudget));
    EXPECT_FALSE(page.showsAllWidgets());
    EXPECT_EQ(selectedChips(page), QList{VelmoraSurfaceID::dailyBudget});
    ASSERT_EQ(page.rows()->rows().size(), 3);
    EXPECT_EQ(page.rows()->rows().at(1).surfaceID, VelmoraSurfaceID::dailyBudget);
}

TEST_F(SurfacesPageTest, WhileAVariantIsAppliedTheChipsWithAVariantAreDisabledAndOnlyItsPanelShowsProgress)
{
    VelmoraSurfacesPage page;
    page.setSelectedVariantRawValue(rawValue(*descriptorOf(VelmoraSurfaceID::orbitBudget).legacyVariant));
    page.setIsApplyingVariant(true);
    // Every catalog entry has a variant, so all listed chips are disabled at once, the selected
    // one included. The legacy identifiers have no chip and are skipped.
    for (VelmoraSurfaceID id : velmora_surface_id::allCases()) {
        if (auto chip = chipOf(page, id))
            EXPECT_FALSE(chip->enabled) << rawValue(id).toStdString();
    }
    EXPECT_TRUE(page.showsProgress());
    EXPECT_EQ(page.progressLabel(), QStringLiteral("Applying ") + descriptorOf(VelmoraSurfaceID::orbitBudget).displayName);
    // "All Widgets" still works, and the panel of another surface shows no progress.
    page.showAllWidgets();
    EXPECT_TRUE(page.showsAllWidgets());
    // Disabled chips do not lock the page itself: browse() still moves the panel to runway while
    // orbitBudget is being applied. Progress depends on the panel showing the surface of the
    // selected variant.
    page.browse(int(VelmoraSurfaceID::runway));
    EXPECT_FALSE(page.showsProgress());

    page.setIsApplyingVariant(false);
    EXPECT_TRUE(chipOf(page, VelmoraSurfaceID::weeklyUsage)->enabled);
}

TEST_F(SurfacesPageTest, AChangeOfTheSelectionChangesOnlyTheChipsThatDiffer)
{
    VelmoraSurfacesPage page;
    // The spies watch the model of the first section alone, so changes to chips in the other two
    // sections are not counted here.
    auto* activity = page.sections().first().toMap().value(QStringLiteral("chips")).value<VelmoraSurfaceChipModel*>();
    QSignalSpy changed(activity, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(activity, &QAbstractItemModel::modelReset);
    page.browse(int(VelmoraSurfaceID::beacon));
    // Weekly usage loses the highlight, the beacon gains it.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(SurfacesPageTest, ThePanelSectionsFollowTheDeclarations)
{
    const VelmoraVariant dashboard = VelmoraVariant::dashboard;
    // A surface without a home widget: the reset surfaces get their sample, any other its tile.
    VelmoraSurfaceDescriptor noWidgetReset = descriptorOf(VelmoraSurfaceID::resetCredits);
    // The enumerator's number serves as the index, which works as long as the destinations are
    // stored in enumerator order. Changing the state on a copy gives a combination the catalog
    // does not contain, since each of its entries supports the home screen widget.
    noWidgetReset.destinations[int(VelmoraSurfaceDestination::homeScreenWidget)].state =
        VelmoraSurfaceDestinationState::unsupported;
    VelmoraSurfaceDescriptor noWidgetUsage = descriptorOf(VelmoraSurfaceID::runway);
    noWidgetUsage.destinations[int(VelmoraSurfaceDestination::homeScreenWidget)].state =
        VelmoraSurfaceDestinationState::unsupported;
    VelmoraSurfaceDescriptor noVariant = descriptorOf(VelmoraSurfaceID::beacon);
    // Each catalog entry has a variant, so the case without one has to be made by hand. Beacon
    // supports both the lock screen and the island, so the two false values at the end of its row
    // come from the missing variant alone.
    noVariant.legacyVariant.reset();
    using Preview = VelmoraSurfacePanelSections::Preview;
    struct Case {
        const char* name;
        VelmoraSurfaceDescriptor descriptor;
        bool islandPreviewsBuilt;
        VelmoraSurfacePanelSections expected;
    };
    // In these cases the last two expected flags need three things at once: island previews built,
    // the destinations supported and a legacy variant. Weekly usage meets all three and has both
    // flags. It loses them when the previews are not built, work value lacks them for its
    // unsupported destinations, and beacon for its missing variant.
    const Case cases[] = {
        {"weekly usage", descriptorOf(VelmoraSurfaceID::weeklyUsage), true,
         {false, false, Preview::widgetGallery, true, true}},
        {"weekly usage before the island previews exist", descriptorOf(VelmoraSurfaceID::weeklyUsage), false,
         {false, false, Preview::widgetGallery, false, false}},
        {"work value", descriptorOf(VelmoraSurfaceID::workValue), true,
         {false, true, Preview::widgetGallery, false, false}},
        {"reset signal", descriptorOf(VelmoraSurfaceID::resetSignal), true,
         {false, false, Preview::widgetGallery, false, false}},
        {"reset guidance", descriptorOf(VelmoraSurfaceID::resetGuidance), true,
         {false, false, Preview::widgetGallery, false, false}},
        {"reset credits without a home widget", noWidgetReset, true, {false, false, Preview::resetSample, false, false}},
        {"runway without a home widget", noWidgetUsage, true, {false, false, Preview::overviewTile, true, true}},
        {"beacon without a legacy variant", noVariant, true, {false, false, Preview::widgetGallery, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page_rules::panelSections(c.descriptor, dashboard, false, c.islandPreviewsBuilt), c.expected);
    }
}

TEST_F(SurfacesPageTest, TheDestinationRowsShowReasonsOnlyForUnsupportedDeclarations)
{
    const auto rows = page_rules::destinationRows(descriptorOf(VelmoraSurfaceID::workValue));
    ASSERT_EQ(rows.size(), 9);
    // A null title means that just the catalog's own title is compared. An empty reason means that
    // the row must show none, while a null reason asks for the declaration's displayReason(), so
    // null and empty must not be swapped.
    struct Expected {
        VelmoraSurfaceDestination destination;
        bool supported;
        const char* title;
        const char* reason;
    };
    const Expected expected[] = {
        {VelmoraSurfaceDestination::overviewIPhone, true, "iPhone Overview", ""},
        {VelmoraSurfaceDestination::overviewIPad, true, "iPad Overview", ""},
        {VelmoraSurfaceDestination::homeScreenWidget, true, nullptr, ""},
        {VelmoraSurfaceDestination::lockScreenLiveActivity, false, nullptr, nullptr},
        {VelmoraSurfaceDestination::dynamicIsland, false, nullptr, nullptr},
        {VelmoraSurfaceDestination::watch, false, "Apple Watch", nullptr},
        {VelmoraSurfaceDestination::macOS, false, nullptr, nullptr},
        {VelmoraSurfaceDestination::visionOS, false, "Apple Vision Pro", nullptr},
        {VelmoraSurfaceDestination::preview, true, nullptr, ""},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rawValue(rows.at(i).destination).toStdString());
        const Expected& e = expected[i];
        EXPECT_EQ(rows.at(i).destination, e.destination);
        EXPECT_EQ(rows.at(i).supported, e.supported);
        EXPECT_EQ(rows.at(i).title, velmora_surface_catalog::title(e.destination));
        if (e.title)
            EXPECT_EQ(rows.at(i).title, QString::fromUtf8(e.title));
        if (e.reason)
            EXPECT_EQ(rows.at(i).reason, QString::fromUtf8(e.reason));
        else
            EXPECT_EQ(rows.at(i).reason, descriptorOf(VelmoraSurfaceID::workValue).destinations.at(i).displayReason());
        EXPECT_EQ(rows.at(i).symbolName, e.supported ? QStringLiteral("checkmark.circle.fill")
                                                      : QStringLiteral("minus.circle"));
    }
    // A supported declaration that carries a reason shows none; an unsupported one without a
    // reason shows only its title.
    VelmoraSurfaceDescriptor odd = descriptorOf(VelmoraSurfaceID::weeklyUsage);
    // Neither combination occurs in the catalog, where a reason is present exactly if a
    // destination is unsupported. The rows must go by the state, not by whether a reason happens
    // to be set.
    odd.destinations[0].reason = QStringLiteral("ignored");
    odd.destinations[1].state = VelmoraSurfaceDestinationState::unsupported;
    odd.destinations[1].reason.reset();
    const auto oddRows = page_rules::destinationRows(odd);
    EXPECT_TRUE(oddRows.at(0).reason.isEmpty());
    EXPECT_FALSE(oddRows.at(1).supported);
    EXPECT_TRUE(oddRows.at(1).reason.isEmpty());
}

TEST_F(SurfacesPageTest, TheDestinationListIsNamedInTheChosenLanguage)
{
    // Built before another language is chosen, so its name keeps its English text through the
    // loop. Each label must contain that name unchanged, while the words around it follow the
    // language.
    const VelmoraSurfaceDescriptor weekly = descriptorOf(VelmoraSurfaceID::weeklyUsage);
    EXPECT_EQ(page_rules::destinationsLabel(weekly), QStringLiteral("Declared destinations for ") + weekly.displayName);
    for (const char* code : {"zh-Hans", "ja", "ko", "th", "vi"}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(language->choose(QLatin1String(code)));
        const QString label = page_rules::destinationsLabel(weekly);
        EXPECT_TRUE(label.contains(weekly.displayName));
        EXPECT_FALSE(label.startsWith(QStringLiteral("Declared destinations"))) << label.toStdString();
    }
}

TEST_F(SurfacesPageTest, TheWidgetCanvasesAndTheInAppFamilies)
{
    EXPECT_EQ(page_rules::widgetCanvas(VelmoraHomeWidgetSize::small), (VelmoraWidgetCanvas{170, 170, 24}));
    EXPECT_EQ(page_rules::widgetCanvas(VelmoraHomeWidgetSize::medium), (VelmoraWidgetCanvas{364, 170, 28}));
    EXPECT_EQ(page_rules::widgetCanvas(VelmoraHomeWidgetSize::large), (VelmoraWidgetCanvas{364, 382, 28}));
    EXPECT_EQ(page_rules::widgetCanvas(VelmoraHomeWidgetSize::extraLarge), (VelmoraWidgetCanvas{762, 382, 28}));
    // The wide canvas of 456 × 300 and the small card of 144 × 144 draw through the standard rules.
    const VelmoraSurfaceDescriptor weekly = descriptorOf(VelmoraSurfaceID::weeklyUsage);
    EXPECT_TRUE(page_rules::inAppFamily(weekly, VelmoraOverviewSpan::wide, 456, 300).has_value());
    EXPECT_EQ(page_rules::inAppFamily(weekly, VelmoraOverviewSpan::small, 144, 144), VelmoraHomeWidgetSize::small);
    // A width of zero gives no family, even though the height alone would do, so a caller has to
    // expect an empty result.
    EXPECT_EQ(page_rules::inAppFamily(weekly, VelmoraOverviewSpan::small, 0, 144), std::nullopt);
}

TEST_F(SurfacesPageTest, TheContentColumnAndTheChipGridFollowThePageWidth)
{
    struct Case {
        double pageWidth;
        QRectF column;
    };
    // The column keeps 20 free at each side and is at most 900 wide. A page of 600 leaves 560, and
    // 940 gives exactly 900. At 1400 the spare 500 is split, so the column starts at 250. A page
    // of 10 is narrower than its margins, and the width stops at 0 instead of turning negative.
    for (const Case& c : {Case{600, QRectF(20, 20, 560, 0)}, Case{940, QRectF(20, 20, 900, 0)},
                          Case{1400, QRectF(250, 20, 900, 0)}, Case{10, QRectF(20, 20, 0, 0)}}) {
        SCOPED_TRACE(c.pageWidth);
        EXPECT_EQ(page_rules::contentColumn(c.pageWidth), c.column);
    }
    struct Grid {
        double width;
        page_rules::ChipGrid grid;
    };
    // These values fit a least chip width of 170 and a gap of 10. 350 holds two chips (170 + 10 +
    // 170), 349 just one, which takes the full width. 900 holds five: (900 - 40) / 5 = 172, while
    // six would need 1070. A page too narrow for one chip, or without any width, still has one
    // column.
    for (const Grid& g : {Grid{900, {5, 172}}, Grid{349, {1, 349}}, Grid{350, {2, 170}}, Grid{100, {1, 100}},
                          Grid{0, {1, 0}}}) {
        SCOPED_TRACE(g.width);
        EXPECT_EQ(page_rules::chipGrid(g.width), g.grid);
    }
}

TEST_F(SurfacesPageTest, ThePreviewTimelineStepsEveryMinuteFromItsStartOnlyWhileThePageIsShown)
{
    ManualClock clock(1'700'000'000'400);
    // Clock and scheduler are declared before the page so that they outlive it, as the page is
    // handed both.
    ManualScheduler scheduler(clock);
    VelmoraSurfacesPage page;
    // The timeline then starts from this clock's present moment, cut down to whole seconds,
    // although the page was made before the call. The spy is attached afterwards, so it counts
    // just the steps that follow.
    page.setClock(clock, scheduler);
    QSignalSpy ticks(&page, &VelmoraSurfacesPage::previewEpochSecondsChanged);
    // It starts at the moment the page is made (whole seconds), not on a minute boundary.
    EXPECT_EQ(page.previewEpochSeconds(), 1'700'000'000);
    // The start is 20 seconds past a full minute, so a timeline tied to the clock's minutes would
    // already have stepped at 1'700'000'040. Counted from the start, the first step is due after
    // 60 seconds, and 59 leave the value alone.
    clock.advance(std::chrono::milliseconds(59'000));
    EXPECT_EQ(page.previewEpochSeconds(), 1'700'000'000);
    clock.advance(std::chrono::milliseconds(1'000));
    EXPECT_EQ(page.previewEpochSeconds(), 1'700'000'060);
    clock.advance(std::chrono::milliseconds(60'000));
    EXPECT_EQ(page.previewEpochSeconds(), 1'700'000'120);
    EXPECT_EQ(ticks.size(), 2);

    // Hidden: nothing waits and nothing ticks.
    page.setPageVisible(false);
    EXPECT_FALSE(page.timelineRunning());
    EXPECT_EQ(scheduler.pendingCount(), 0);
    clock.advance(std::chrono::milliseconds(150'000));
    EXPECT_EQ(page.previewEpochSeconds(), 1'700'000'120);

    // Shown again: it catches up with the last step and keeps the rhythm of its start.
    page.setPageVisible(true);
    // 270 seconds have passed since the start: four full steps of 60 and 30 seconds over. The
    // value is therefore 240 past the start, not the 270 of the moment itself.
    EXPECT_EQ(page.previewEpochSeconds(), 1'700'000'240);
    // The next step is due 30 seconds after the page is shown, at 300 past the start. Had the
    // rhythm begun anew on showing, it would come after 60.
    clock.advance(std::chrono::milliseconds(29'000));
    EXPECT_EQ(page.previewEpochSeconds(), 1'700'000'240);
    clock.advance(std::chrono::milliseconds(1'000));
    EXPECT_EQ(page.previewEpochSeconds(), 1'700'000'300);
}
