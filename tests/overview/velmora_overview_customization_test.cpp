// The overview page's customisation as its view model carries it out: who owns editing, the card
// and hero controls, drags and resizes turned into previews and saves, Escape and a lost window
// putting the layout back, the keyboard on a card, the add-widgets section, and the widget
// settings overlay with what it stores.

#include "VelmoraRelay/overview/velmora_overview_page.h"
#include "VelmoraRelay/overview/velmora_overview_resize_corner_arc.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_ration_grid_block_style.h"
#include "VelmoraRelay/view_kit/velmora_weekly_budget_bar_style.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_bar.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include "support/language_scope.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace velmora {
namespace {

using Layout = VelmoraOverviewSurfaceLayout;
using ID = VelmoraSurfaceID;
using S = VelmoraOverviewSpan;

// Ignores its argument and gives the same non-empty URL for any surface, which is enough for the
// page to count that surface as having a view. An empty QUrl means the opposite, as the
// add-widgets test without views relies on.
QUrl anyView(ID) { return QUrl(QStringLiteral("qrc:/test/Surface.qml")); }

// Four visible small cards (runway, beacon, orbit budget, ration grid), the rest hidden.
Layout fourCards()
{
    // Starts from the default layout, so the hidden surfaces stay in the list as entries; the
    // tests that count or add back removed cards need them there.
    Layout layout = Layout::defaultLayout();
    for (auto& e : layout.entries)
        e.isVisible = false;
    layout = layout.normalized();
    // The list runs backwards because each pass moves its surface to the place of the current
    // first entry. Ration grid goes in first and is pushed back by the three after it, so the
    // result reads runway, beacon, orbit budget, ration grid, and entries.front() is the runway.
    // Later tests depend on both facts.
    for (ID id : {ID::rationGrid, ID::orbitBudget, ID::beacon, ID::runway}) {
        layout.setVisible(true, id);
        layout.moveSurface(id, layout.entries.front().surfaceID);
        layout.setSpan(S::small, id);
    }
    return layout;
}

QList<ID> cardOrder(const VelmoraOverviewCardModel& model)
{
    QList<ID> ids;
    for (const VelmoraOverviewCard& card : model.cards())
        ids << card.surfaceID;
    return ids;
}

// Returns a pointer into the model's own list, so it holds only until the model changes its cards;
// look the card up again after any call that edits, drags or switches mode. Null means the surface
// has no card in that model, which some tests use as the expected answer.
const VelmoraOverviewCard* cardOf(const VelmoraOverviewCardModel& model, ID surface)
{
    for (const VelmoraOverviewCard& card : model.cards())
        if (card.surfaceID == surface)
            return &card;
    return nullptr;
}

// A page 724 points wide (four 144-point cells in a row at x = 0, 156, 312, 468) whose host stores
// every layout the page saves and hands it back.
class OverviewPageCustomization : public test_support::LanguageTest {
protected:
    void SetUp() override
    {
        LanguageTest::SetUp();
        // The views, the stored layout and the size are all in place before a test body runs, so a
        // test can read card frames straight away without laying anything out itself.
        page.setSurfaceViews(anyView);
        page.setLayoutRawValue(fourCards().encodedString());
        // Four cells of 144 and three gaps of 12 make 4 * 144 + 3 * 12 = 612 points of content;
        // the other 112 of the 724 are not available to the cards. Changing this width shifts the
        // frames that the drag and resize coordinates below are chosen for.
        page.setPageWidth(724);
        page.setPageHeight(800);
        // The handler runs directly inside the page's signal, so by the time a call such as
        // dragEnded returns, the layout is both recorded in saves and handed back to the page.
        // That is why tests can check saved() on the very next line.
        QObject::connect(&page, &VelmoraOverviewPage::saveOverviewLayout, &page, [this](const QString& layout) {
            saves << layout;
            if (hostStores)
                page.setLayoutRawValue(layout);
        });
    }
    // Decodes what the page holds now, not the last item of saves, so it also shows layouts a test
    // set directly through setLayoutRawValue.
    Layout saved() const { return Layout::fromEncodedString(page.layoutRawValue()); }
    // The page's calls for cards take the surface as a plain int, so the enum value is converted
    // here once.
    int id(ID surface) const { return static_cast<int>(surface); }

    VelmoraOverviewPage page;
    QStringList saves;
    bool hostStores = true;
};

// The cards glide only to a changed displayed layout: a new width alone puts them at their new
// frames at once; the decision is taken before the cards move, and never while the window is
// not active.
TEST_F(OverviewPageCustomization, OnlyAChangeOfTheDisplayedLayoutAnimatesTheCards)
{
    // The steps that expect animation need an active window, so this comes before any of them
    // runs.
    page.setWindowActive(true);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool animates;
    };
    // The steps build on one another: their lambdas run later, in the loop, and call saved() at
    // that moment. The wide runway is therefore applied to the layout with the beacon already
    // moved, and the last width change has to clear the flag that the step before it left set.
    const Step steps[] = {
        {"a wider page, same spans", [&] { page.setPageWidth(900); }, false},
        {"a narrower page, same spans", [&] { page.setPageWidth(724); }, false},
        {"a card moved", [&] {
             Layout layout = saved();
             layout.moveSurface(ID::beacon, layout.visibleEntries().front().surfaceID);
             page.setLayoutRawValue(layout.encodedString());
         }, true},
        {"a card made wide", [&] {
             Layout layout = saved();
             layout.setSpan(S::wide, ID::runway);
             page.setLayoutRawValue(layout.encodedString());
         }, true},
        {"the width again", [&] { page.setPageWidth(1000); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // What the cards see when their frames change.
        std::optional<bool> seen;
        // Listening to dataChanged catches the flag at the moment the cards are told of new
        // frames, which a check after the call cannot do. The values are joined with "or", so in a
        // step that must not animate a single notice with the flag set is enough to fail.
        const QMetaObject::Connection watch = QObject::connect(
            &page.cardModel(), &QAbstractItemModel::dataChanged, &page,
            [&] { seen = seen.value_or(false) || page.animatesLayoutChange(); });
        step.change();
        // The watcher holds a reference to seen, which lives for one pass of the loop only, so it
        // has to be disconnected before the next step makes the model signal again.
        QObject::disconnect(watch);
        EXPECT_EQ(page.animatesLayoutChange(), step.animates);
        // seen stays empty when a step sends no dataChanged at all, and then there is nothing to
        // compare; the check on the page's flag above still covers that step.
        if (seen)
            EXPECT_EQ(*seen, step.animates);
    }
    page.setWindowActive(false);
    EXPECT_FALSE(page.animatesLayoutChange()) << "nothing glides in a window that is not active";
}

TEST_F(OverviewPageCustomization, ThePackedTilingCarriesItsAccessibilityIdentifier)
{
    EXPECT_FALSE(page.usesFixedGrid());
    EXPECT_EQ(page.cardsIdentifier(), QStringLiteral("VelmoraCustomizableOverviewGrid"));
    page.setLayoutRawValue(Layout::catalogDefaultLayout().encodedString());
    page.setPageWidth(1280);
    // The tiling is asserted before the identifier, so a failure tells whether the page chose the
    // wrong tiling or named the right one wrongly.
    ASSERT_TRUE(page.usesFixedGrid());
    EXPECT_EQ(page.cardsIdentifier(), QStringLiteral("VelmoraOverviewCardGrid"));
}

TEST_F(OverviewPageCustomization, EditingFollowsTheHostsBindingOrThePagesOwnFlag)
{
    // Without a binding the page edits itself: "Customize" turns on the inline flag and "Done".
    EXPECT_TRUE(page.headerShowsCustomize());
    // This test walks one page through the ownership modes in turn, and each part starts from the
    // state the previous one left; the parts cannot be reordered freely.
    page.beginCustomization();
    EXPECT_TRUE(page.editing());
    EXPECT_TRUE(page.headerShowsDone());
    EXPECT_FALSE(page.usesFixedGrid());
    page.endCustomization();
    EXPECT_FALSE(page.customizing());

    // With the host's binding the page only asks; nothing changes until the host answers.
    QSignalSpy asks(&page, &VelmoraOverviewPage::editModeChangeRequested);
    // Handing in false is already a binding: the value says "not editing", but the call itself
    // moves ownership to the host. From here beginCustomization emits a request instead of
    // switching the page's own flag.
    page.setEditMode(false);
    page.beginCustomization();
    ASSERT_EQ(asks.count(), 1);
    // The argument is the state being asked for, so true means the host should start editing.
    EXPECT_TRUE(asks.at(0).at(0).toBool());
    EXPECT_FALSE(page.customizing());
    page.setEditMode(true);
    EXPECT_TRUE(page.customizing());
    EXPECT_FALSE(page.headerShowsDone()) << "the host ends its own edit mode";
    EXPECT_FALSE(page.headerShowsCustomize());

    // A host that opens customisation itself gets the content width and nothing else.
    page.setEditMode(false);
    // The edit-mode binding from above is still in place, yet beginCustomization now goes to
    // openCustomizationRequested, so this setting decides first.
    page.setOpensCustomization(true);
    QSignalSpy opens(&page, &VelmoraOverviewPage::openCustomizationRequested);
    page.beginCustomization();
    ASSERT_EQ(opens.count(), 1);
    // 612 is the width the cards have on a 724-point page: four cells of 144 with three gaps of
    // 12.
    EXPECT_DOUBLE_EQ(opens.at(0).at(0).toDouble(), 612);
    EXPECT_FALSE(page.customizing());

    // Handles shown by the host: customising, not editing, "Customize" still offered.
    page.setExternallyShowsResizeHandles(true);
    // customizing() and editing() differ here: visible handles are enough for the first, while the
    // second needs the page or the host to be in edit mode. Code that means "the user is editing"
    // must not test customizing().
    EXPECT_TRUE(page.customizing());
    EXPECT_FALSE(page.editing());
    EXPECT_TRUE(page.headerShowsCustomize());
}

TEST_F(OverviewPageCustomization, CardsCarryTheirControlsOnlyWhileCustomising)
{
    const VelmoraOverviewCard* runway = cardOf(page.cardModel(), ID::runway);
    ASSERT_NE(runway, nullptr);
    EXPECT_FALSE(runway->controls.editable);
    EXPECT_FALSE(runway->controls.showsResizeHandle);
    // The ration grid opens its widget settings with a tap while browsing, the runway does not.
    EXPECT_TRUE(cardOf(page.cardModel(), ID::rationGrid)->controls.opensSettings);
    EXPECT_EQ(cardOf(page.cardModel(), ID::rationGrid)->controls.settingsObjectName,
              QStringLiteral("VelmoraOverviewSettings-ration-grid"));
    EXPECT_FALSE(runway->controls.opensSettings);

    page.beginCustomization();
    // Looked up again because switching mode can rebuild the cards, and the pointer from before
    // would then refer to an old one.
    runway = cardOf(page.cardModel(), ID::runway);
    EXPECT_TRUE(runway->controls.editable);
    EXPECT_EQ(runway->controls.removeObjectName, QStringLiteral("VelmoraOverviewRemove-runway"));
    EXPECT_EQ(runway->controls.removeLabel, QStringLiteral("Remove Runway from Overview"));
    EXPECT_TRUE(runway->controls.showsResizeHandle);
    EXPECT_EQ(runway->controls.resizeObjectName, QStringLiteral("VelmoraOverviewResizeHandle-runway"));
    EXPECT_EQ(runway->controls.resizeLabel, QStringLiteral("Resize Runway"));
    // The value spoken for the grip is the short form of the card's current span, here small.
    EXPECT_EQ(runway->controls.resizeValue, QStringLiteral("S"));
    EXPECT_FALSE(cardOf(page.cardModel(), ID::rationGrid)->controls.opensSettings) << "no settings while customising";
}

TEST_F(OverviewPageCustomization, ADragPreviewsTheNewOrderAndTheDropIsSaved)
{
    page.beginCustomization();
    // Copied as a value before the drag, since the orbit budget card itself moves to another slot
    // once the preview starts.
    const QRectF orbitFrame = cardOf(page.cardModel(), ID::orbitBudget)->frame;
    // The beacon card (x 156) dragged over the orbit budget card (x 312).
    page.dragChanged(id(ID::beacon), 220, 70, 330, 20);
    EXPECT_TRUE(page.isDragging());
    EXPECT_EQ(cardOrder(page.cardModel()), (QList<ID>{ID::runway, ID::orbitBudget, ID::beacon, ID::rationGrid}));
    const VelmoraOverviewCard* beacon = cardOf(page.cardModel(), ID::beacon);
    // The dragged card is marked, slightly enlarged and raised by its controls alone; its frame is
    // that of an ordinary card in the previewed slot and does not follow the pointer.
    EXPECT_TRUE(beacon->controls.isDragged);
    EXPECT_DOUBLE_EQ(beacon->controls.scale, 1.025);
    EXPECT_EQ(beacon->controls.z, 3);
    EXPECT_EQ(beacon->frame, orbitFrame) << "the dragged card takes its previewed place";
    EXPECT_TRUE(saves.isEmpty()) << "nothing is saved while the drag moves";

    // The end of a drag carries no position, so what is saved is the order from the last
    // dragChanged. A drop without an earlier move would have no new order to store.
    page.dragEnded(id(ID::beacon));
    ASSERT_EQ(saves.size(), 1);
    EXPECT_FALSE(page.isDragging());
    QList<ID> order;
    for (const auto& e : saved().visibleEntries())
        order << e.surfaceID;
    EXPECT_EQ(order, (QList<ID>{ID::runway, ID::orbitBudget, ID::beacon, ID::rationGrid}));
    // The session becomes idle because the host in SetUp hands the saved layout back within the
    // same call. The page compares that stored layout with its preview, so this line depends on
    // the echo as well as on the drop.
    EXPECT_TRUE(page.editState().reorderSession.isIdle()) << "the stored layout caught up with the preview";
}

TEST_F(OverviewPageCustomization, EscapeOrALostWindowPutsTheLayoutBeforeTheDragBack)
{
    page.beginCustomization();
    // A full copy of the cards, controls included, so the later comparisons also fail if a mark
    // such as isDragged stays behind after the drag is cancelled.
    const QList<VelmoraOverviewCard> before = page.cardModel().cards();
    for (const bool byEscape : {true, false}) {
        // x 480 lies on the ration grid card, which starts at 468, so the beacon is dragged across
        // two cards and the order surely changes.
        page.dragChanged(id(ID::beacon), 220, 70, 480, 20);
        // Makes sure there is a preview to undo; without it the comparison after Escape would pass
        // even if the drag had done nothing.
        ASSERT_NE(page.cardModel().cards(), before);
        if (byEscape)
            EXPECT_TRUE(page.escape());
        else
            page.setWindowActive(false);
        EXPECT_EQ(page.cardModel().cards(), before) << (byEscape ? "Escape" : "window lost");
        // The pointer still moves until it is released: the ended drag does not start again.
        page.dragChanged(id(ID::beacon), 220, 70, 480, 20);
        EXPECT_EQ(page.cardModel().cards(), before);
        // The release ends the cancelled drag for good, and the loop needs this: its second pass
        // starts a new drag with the same card and would otherwise find it still ignored. The
        // window becomes active again only after the release.
        page.dragEnded(id(ID::beacon));
        page.setWindowActive(true);
    }
    // Two drags were cancelled and both were released afterwards, so an empty list shows that a
    // release following a cancelled drag stores nothing.
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_TRUE(page.customizing()) << "Escape ended the drag, not edit mode";
    // The next drag works again.
    page.dragChanged(id(ID::beacon), 220, 70, 480, 20);
    page.dragEnded(id(ID::beacon));
    EXPECT_EQ(saves.size(), 1);
}

TEST_F(OverviewPageCustomization, TheResizeGripPreviewsWhileDraggedAndCommitsOnRelease)
{
    page.beginCustomization();
    // Kept as a number because the card is looked up anew after the drag, when its frame is
    // already the previewed one.
    const double smallWidth = cardOf(page.cardModel(), ID::runway)->frame.width();
    // 79.2 points of dx + dy reach the next size with a 144-point cell.
    page.resizeDragChanged(id(ID::runway), 0, 0, 60, 30);
    const VelmoraOverviewCard* runway = cardOf(page.cardModel(), ID::runway);
    // Width and height are added up so that growth in either direction counts; a small card is
    // taken as square, which makes its own sum twice its width.
    EXPECT_GT(runway->frame.width() + runway->frame.height(), 2 * smallWidth) << "the preview draws the card larger";
    EXPECT_EQ(runway->controls.controlSpan, S::small) << "the grip keeps the saved span during the drag";
    EXPECT_TRUE(runway->controls.isResizing);
    EXPECT_TRUE(saves.isEmpty());
    // Unlike dragEnded, the end of a resize gets the points again, so the size is decided with the
    // release position at hand.
    page.resizeDragEnded(id(ID::runway), 0, 0, 60, 30);
    ASSERT_EQ(saves.size(), 1);
    // The runway is the first entry, as fourCards puts it there and a resize leaves the order
    // alone.
    EXPECT_EQ(saved().entries.front().span, S::medium);
    EXPECT_FALSE(page.editState().resizeSession.preview.has_value());

    // Escape during a resize: the saved span is drawn again and the release saves nothing.
    page.resizeDragChanged(id(ID::runway), 0, 0, 200, 100);
    ASSERT_TRUE(page.editState().resizeSession.preview.has_value());
    EXPECT_TRUE(page.escape());
    EXPECT_FALSE(page.editState().resizeSession.preview.has_value());
    // The pointer is still down after Escape and keeps sending moves. Neither this move nor the
    // release after it may bring the resize back, so the count of saves stays at the one from the
    // first resize.
    page.resizeDragChanged(id(ID::runway), 0, 0, 220, 100);
    page.resizeDragEnded(id(ID::runway), 0, 0, 220, 100);
    EXPECT_EQ(saves.size(), 1);
    EXPECT_EQ(saved().entries.front().span, S::medium);

    // A click grows one size; the adjust actions step either way.
    page.resizeClicked(id(ID::runway));
    EXPECT_EQ(saved().entries.front().span, S::large);
    page.resizeAdjusted(id(ID::runway), false);
    EXPECT_EQ(saved().entries.front().span, S::medium);
}

TEST_F(OverviewPageCustomization, TheKeyboardMovesResizesAndRemovesTheFocusedCard)
{
    // The return value says whether the card used the key; false leaves it for others to handle.
    EXPECT_FALSE(page.cardKeyPressed(id(ID::runway), Qt::Key_Right, 0)) << "not while browsing";
    page.beginCustomization();
    struct Step {
        int key;
        int modifiers;
        QList<ID> order;
        S runwaySpan;
    };
    // Each row is the state after its key, starting from where the row before left off. Right
    // moves the runway behind the beacon, Left brings it back, Plus makes it medium, Shift with
    // Left makes it smaller without moving it, and Delete takes it off the page.
    const Step steps[] = {
        {Qt::Key_Right, 0, {ID::beacon, ID::runway, ID::orbitBudget, ID::rationGrid}, S::small},
        {Qt::Key_Left, 0, {ID::runway, ID::beacon, ID::orbitBudget, ID::rationGrid}, S::small},
        {Qt::Key_Plus, 0, {ID::runway, ID::beacon, ID::orbitBudget, ID::rationGrid}, S::medium},
        {Qt::Key_Left, Qt::ShiftModifier, {ID::runway, ID::beacon, ID::orbitBudget, ID::rationGrid}, S::small},
        {Qt::Key_Delete, 0, {ID::beacon, ID::orbitBudget, ID::rationGrid}, S::small},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(page.cardKeyPressed(id(ID::runway), step.key, step.modifiers)) << step.key;
        QList<ID> order;
        for (const auto& e : saved().visibleEntries())
            order << e.surfaceID;
        EXPECT_EQ(order, step.order) << step.key;
        // Goes through all entries, not just the visible ones, because Delete only hides the
        // runway: its entry stays in the layout and keeps the span small, so adding it back would
        // restore that size.
        for (const auto& e : saved().entries) {
            if (e.surfaceID == ID::runway)
                EXPECT_EQ(e.span, step.runwaySpan) << step.key;
        }
    }
    // The beacon is still shown and the page still customising, so only the key itself can be the
    // reason for the refusal.
    EXPECT_FALSE(page.cardKeyPressed(id(ID::beacon), Qt::Key_A, 0));
}

TEST_F(OverviewPageCustomization, RemovedCardsAndTheHeroCanBeAddedBack)
{
    page.beginCustomization();
    // Only the surfaces that have a view are offered; here every one has.
    const int hiddenAtStart = page.removedCardModel().rowCount();
    EXPECT_GT(hiddenAtStart, 0);
    EXPECT_TRUE(page.showsAddWidgetsSection());
    EXPECT_FALSE(page.showsHeroPreview());

    // Hiding goes through the same saved layout as the other edits: the host hands it back at once
    // and the card passes from one model to the other, so exactly one more row appears in the
    // removed model.
    page.setSurfaceVisible(id(ID::beacon), false);
    EXPECT_EQ(page.removedCardModel().rowCount(), hiddenAtStart + 1);
    // Removed cards use the same card type as the shown ones and are told apart by
    // controls.isRemoved, which is why cardOf works on both models.
    const VelmoraOverviewCard* removed = cardOf(page.removedCardModel(), ID::beacon);
    ASSERT_NE(removed, nullptr);
    EXPECT_TRUE(removed->controls.isRemoved);
    EXPECT_EQ(removed->controls.addObjectName, QStringLiteral("VelmoraOverviewAdd-beacon"));
    EXPECT_EQ(removed->controls.addLabel, QStringLiteral("Add Beacon to Overview"));
    EXPECT_EQ(cardOf(page.cardModel(), ID::beacon), nullptr);
    EXPECT_GT(page.removedGridHeight(), 0);

    page.setSurfaceVisible(id(ID::beacon), true);
    EXPECT_NE(cardOf(page.cardModel(), ID::beacon), nullptr);

    // The hero band: removed with its options panel open closes both at once; added back from
    // its preview.
    page.toggleHeroAllowanceOptions();
    EXPECT_TRUE(page.heroAllowanceOptionsPresented());
    page.removeHero();
    EXPECT_FALSE(page.heroVisible());
    EXPECT_FALSE(page.heroAllowanceOptionsPresented());
    EXPECT_TRUE(page.showsHeroPreview());
    page.setHeroVisible(true);
    EXPECT_TRUE(page.heroVisible());

    // Leaving customisation hides the section.
    page.endCustomization();
    EXPECT_FALSE(page.showsAddWidgetsSection());
    // The layout still has hidden surfaces here; the removed model is empty because it is filled
    // only while customising, so its row count says nothing about the layout when browsing.
    EXPECT_EQ(page.removedCardModel().rowCount(), 0);
}

TEST_F(OverviewPageCustomization, TheAddWidgetsSectionLeavesOutSurfacesWithoutAView)
{
    // Only the runway and the beacon have a view now, and fourCards shows both. The other hidden
    // surfaces get an empty URL and so do not count as something to add.
    page.setSurfaceViews([](ID surface) {
        return surface == ID::runway || surface == ID::beacon ? anyView(surface) : QUrl();
    });
    page.beginCustomization();
    EXPECT_FALSE(page.showsAddWidgetsSection()) << "no card of a built surface is hidden and the hero shows";
    page.setSurfaceVisible(id(ID::beacon), false);
    EXPECT_TRUE(page.showsAddWidgetsSection());
    EXPECT_EQ(cardOrder(page.removedCardModel()), QList<ID>{ID::beacon});
}

TEST_F(OverviewPageCustomization, HeroAllowanceOptionsFollowTheSelectionAndTheProvider)
{
    page.beginCustomization();
    EXPECT_EQ(page.heroAllowanceButtonLabel(), QStringLiteral("Edit Hero allowance"));
    // Read before the panel opens, to show below that the value describes the chosen allowance
    // while the label and the hint describe the panel.
    const QString value = page.heroAllowanceButtonValue();
    page.toggleHeroAllowanceOptions();
    EXPECT_EQ(page.heroAllowanceButtonLabel(), QStringLiteral("Hide Hero allowance options"));
    EXPECT_EQ(page.heroAllowanceButtonHint(), QStringLiteral("The allowance options are visible"));
    EXPECT_EQ(page.heroAllowanceButtonValue(), value);

    // Claude without usage offers weekly and five-hour windows; choosing one keeps the panel open
    // and an already chosen one saves nothing.
    page.setSelectedProviderRawValue(QStringLiteral("claude"));
    page.setHeroAllowance(QStringLiteral("fiveHour"));
    EXPECT_EQ(saved().heroAllowance, VelmoraOverviewHeroAllowance::fiveHour);
    EXPECT_TRUE(page.heroAllowanceOptionsPresented());
    page.setHeroAllowance(QStringLiteral("fiveHour"));
    // The count covers both calls: the first choice saved once, and the second found the same
    // value already stored.
    EXPECT_EQ(saves.size(), 1);

    const QVariantList rows = page.heroAllowanceRows();
    // The rows have a fixed order, weekly, five-hour, then both, and the checks below go by index.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].toMap().value("objectName").toString(), QStringLiteral("VelmoraOverviewHeroAllowance-fiveHour"));
    EXPECT_DOUBLE_EQ(rows[1].toMap().value("checkOpacity").toDouble(), 1);
    EXPECT_EQ(rows[1].toMap().value("accessibleValue").toString(), QStringLiteral("Selected"));
    EXPECT_DOUBLE_EQ(rows[0].toMap().value("checkOpacity").toDouble(), 0);

    // Ending customisation closes the panel.
    page.endCustomization();
    EXPECT_FALSE(page.heroAllowanceOptionsPresented());
}

TEST(OverviewHeroAllowanceRows, AnUnofferedStoredAllowanceStaysCheckedButDisabled)
{
    test_support::LanguageScope language;
    VelmoraOverviewHeroAllowanceResolution weeklyOnly;
    // Offers a single window, so the rows split: weekly can be chosen, five-hour cannot, and both
    // can.
    weeklyOnly.offeredMetrics = {VelmoraOverviewHeroAllowanceMetric::weekly};
    const auto rows = velmora_overview_edit_controls::heroAllowanceRows(VelmoraOverviewHeroAllowance::fiveHour,
                                                                       AgentProvider::codex, weeklyOnly);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].isOffered);
    EXPECT_FALSE(rows[1].isOffered);
    EXPECT_TRUE(rows[2].isOffered) << "one offered window is enough for both";
    // Selection and offer are independent. The stored choice keeps its full check mark while the
    // row is dimmed to 0.58, so a user can see what is stored even when the provider does not
    // offer it.
    EXPECT_TRUE(rows[1].isSelected);
    EXPECT_DOUBLE_EQ(rows[1].opacity, 0.58);
    EXPECT_DOUBLE_EQ(rows[1].checkOpacity, 1);
    EXPECT_EQ(rows[1].detail, QStringLiteral("Not offered by Codex"));
    EXPECT_EQ(rows[1].accessibleValue, rows[1].detail);
    // An offered row that is not selected has no spoken value; the unoffered one above speaks its
    // reason instead, even though it is the selected row.
    EXPECT_TRUE(rows[0].accessibleValue.isEmpty());

    // The default resolution offers no window, so the row for both is out as well, and even the
    // stored weekly choice has to give a reason in its detail.
    const auto none = velmora_overview_edit_controls::heroAllowanceRows(VelmoraOverviewHeroAllowance::weekly,
                                                                       AgentProvider::codex, {});
    for (const auto& row : none) {
        EXPECT_FALSE(row.isOffered);
        EXPECT_FALSE(row.detail.isEmpty());
    }
}

TEST_F(OverviewPageCustomization, EscapeClosesWhatIsOnTopThenLeavesEditMode)
{
    // Escape works from the top down: the settings overlay, then the allowance panel, then edit
    // mode, one for each press. It returns true when it ended something, so a caller can pass the
    // key on when it returns false.
    page.openWidgetSettings(id(ID::rationGrid));
    ASSERT_TRUE(page.widgetSettingsOpen());
    EXPECT_EQ(page.widgetSettings().cardObjectName(), QStringLiteral("OverviewWidgetSettings.ration-grid"));
    EXPECT_TRUE(page.escape());
    EXPECT_FALSE(page.widgetSettingsOpen());
    EXPECT_FALSE(page.escape()) << "nothing to end while browsing";

    // A surface without settings is ignored quietly: the call leaves the overlay closed and
    // reports nothing.
    page.openWidgetSettings(id(ID::runway));
    EXPECT_FALSE(page.widgetSettingsOpen()) << "the runway has no widget settings";

    page.openWidgetSettings(id(ID::rationGrid));
    page.beginCustomization();
    EXPECT_FALSE(page.widgetSettingsOpen()) << "starting customisation closes the overlay";
    page.openWidgetSettings(id(ID::rationGrid));
    EXPECT_FALSE(page.widgetSettingsOpen()) << "no settings while customising";
    // Both the panel and edit mode are open now, so the first Escape may close only the panel and
    // the second one leaves the mode.
    page.toggleHeroAllowanceOptions();
    EXPECT_TRUE(page.escape());
    EXPECT_FALSE(page.heroAllowanceOptionsPresented());
    EXPECT_TRUE(page.customizing());
    EXPECT_TRUE(page.escape());
    EXPECT_FALSE(page.customizing());
}

TEST(OverviewWidgetSettings, TheCardTakesTheOverlaysWidthUpToItsMaximum)
{
    struct Case {
        ID surface;
        double overlay;
        double card;
    };
    // The card gets the overlay's width less 32, held between 0 and the surface's maximum: 400
    // gives 368, 600 would give 568 but stops at 420 for the ration grid and at 520 for the work
    // value, and 20 gives 0 instead of -12.
    const Case cases[] = {
        {ID::rationGrid, 400, 368}, {ID::rationGrid, 600, 420}, {ID::workValue, 600, 520}, {ID::chatTimes, 20, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(VelmoraOverviewWidgetSettings::cardWidth(c.surface, c.overlay), c.card) << c.overlay;
    for (ID surface : {ID::activeAgents, ID::chatTimes, ID::beaconTimes, ID::dailyBudget, ID::rationGrid, ID::workValue})
        EXPECT_TRUE(VelmoraOverviewWidgetSettings::hasSettings(surface));
    EXPECT_FALSE(VelmoraOverviewWidgetSettings::hasSettings(ID::weeklyUsage));

    VelmoraOverviewWidgetSettings settings;
    settings.setSurfaceID(static_cast<int>(ID::rationGrid));
    // The same 32 come off the height: 300 leaves 268, so content of 200 keeps its own height and
    // content of 400 is cut to 268 and scrolls.
    settings.setOverlayHeight(300);
    EXPECT_DOUBLE_EQ(settings.cardHeight(200), 200);
    EXPECT_DOUBLE_EQ(settings.cardHeight(400), 268) << "a card taller than the room scrolls";
    EXPECT_TRUE(settings.scrolls(400));
}

TEST(OverviewWidgetSettings, TheTrackedChatsPickerShowsWhatTheApplicationTracks)
{
    test_support::LanguageScope language;
    VelmoraOverviewWidgetSettings settings;
    QSignalSpy chosen(&settings, &VelmoraOverviewWidgetSettings::selectTrackedChatsTab);
    settings.setSurfaceID(static_cast<int>(ID::beaconTimes));
    // The tab names a choice the beacon times do not have, while the source says pinned. The
    // second segment is still the selected one, so this section goes by the source and not by the
    // tab.
    settings.setTrackedChatsTabRawValue(QStringLiteral("powerQueue"));
    settings.setTrackedChatsSourceRawValue(QStringLiteral("pinned"));
    const QVariantList segments = settings.trackedChatsSegments();
    ASSERT_EQ(segments.size(), 2) << "the beacon times have no Power Queue";
    EXPECT_TRUE(segments[1].toMap().value("selected").toBool());
    EXPECT_EQ(settings.trackedChatsExplanation(),
              QStringLiteral("Recent and Pinned select the Codex chats tracked across the app."));

    // Disabled without the application's callback, while updating, and with an (even empty)
    // unavailable message.
    EXPECT_FALSE(settings.trackedChatsPickerEnabled());
    settings.setCanSelectTrackedChatsTab(true);
    EXPECT_TRUE(settings.trackedChatsPickerEnabled());
    // Choosing only emits the request; the settings go on showing what the application last handed
    // in.
    settings.chooseTrackedChatsTab(QStringLiteral("recent"));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("recent"));
    // Power Queue is no segment of this section, so the choice is dropped even though the picker
    // is enabled.
    settings.chooseTrackedChatsTab(QStringLiteral("powerQueue"));
    EXPECT_EQ(chosen.count(), 1);
    settings.setUpdatingTrackedChats(true);
    EXPECT_FALSE(settings.trackedChatsPickerEnabled());
    settings.chooseTrackedChatsTab(QStringLiteral("pinned"));
    EXPECT_EQ(chosen.count(), 1);
    settings.setUpdatingTrackedChats(false);
    settings.setTrackedChatsUnavailableMessage(QString());
    EXPECT_TRUE(settings.showsUnavailableMessage());
    EXPECT_FALSE(settings.trackedChatsPickerEnabled());

    // The same tab and source values now meet a section that has the third segment, so the number
    // of segments depends on the surface alone.
    settings.setSurfaceID(static_cast<int>(ID::activeAgents));
    EXPECT_EQ(settings.trackedChatsSegments().size(), 3);
    // The unavailable message set above is still in force, so this also shows that the message and
    // the error are separate.
    EXPECT_FALSE(settings.showsError());
    settings.setTrackedChatsError(QStringLiteral("The Mac did not answer."));
    EXPECT_TRUE(settings.showsError());
}

TEST(OverviewWidgetSettings, TheUpdatingRowReadsTheMacSelectionKeyInEveryLanguage)
{
    test_support::LanguageScope language;
    VelmoraOverviewWidgetSettings settings;
    for (const QString code : {QStringLiteral("en"), QStringLiteral("zh-Hans"), QStringLiteral("ja"), QStringLiteral("ko"),
                               QStringLiteral("th"), QStringLiteral("vi")}) {
        // If the language could not be chosen, the checks below would run against the previous one
        // and pass for the wrong reason, so the test stops here.
        ASSERT_TRUE(language.choose(code));
        EXPECT_EQ(settings.updatingText(), localizedText(u"Updating the Mac selection…")) << code.toStdString();
        // The English key itself must not appear in any language, English included. Comparing only
        // with localizedText would miss that, as both sides could return the bare key.
        EXPECT_NE(settings.updatingText(), QStringLiteral("Updating the Mac selection…"))
            << code.toStdString() << ": the table words it for this computer";
    }
    ASSERT_TRUE(language.choose(QStringLiteral("en")));
    EXPECT_EQ(settings.updatingText(), QStringLiteral("Updating the selection on this computer…"));
}

TEST(OverviewWidgetSettings, ChoosingABlockFinishStoresItAndReloadsTheWidgetsOnce)
{
    test_support::LanguageScope language;
    QTemporaryDir folder;
    // The store writes to a file in a temporary folder, so the test leaves the user's own settings
    // alone. The folder is declared first and therefore outlives this function's hold on the
    // store.
    auto store = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("group.json")));
    int reloads = 0;
    // The reload handler is shared by the whole process and this one refers to a local counter, so
    // the previous handler is kept and put back at the end; a later reload would otherwise write
    // to a variable that is gone.
    const auto previous = VelmoraWidgetCenter::setReloadAllTimelines([&reloads] { ++reloads; });
    VelmoraOverviewWidgetSettings settings;
    settings.setPreferences(store);
    settings.setSurfaceID(static_cast<int>(ID::rationGrid));
    EXPECT_EQ(settings.sectionName(), QStringLiteral("blockStyle"));

    // Collects every selected tile and asks for the styles anew on each call, so comparing with a
    // one-item list proves both which finish is selected and that there is just one.
    const auto selected = [&] {
        QStringList names;
        for (const QVariant& style : settings.blockStyles())
            if (style.toMap().value("selected").toBool())
                names << style.toMap().value("rawValue").toString();
        return names;
    };
    EXPECT_EQ(selected(), QStringList{QStringLiteral("matte")}) << "nothing stored reads as matte";
    // Written straight to the store, past chooseBlockStyle, which would refuse the name. The check
    // after it shows that the stored value is read when the styles are asked for.
    store->set(velmora_ration_grid_block_style::storageKey(), QStringLiteral("chrome"));
    EXPECT_EQ(selected(), QStringList{QStringLiteral("matte")}) << "an unknown finish reads as matte";

    settings.chooseBlockStyle(QStringLiteral("polished"));
    EXPECT_EQ(store->string(velmora_ration_grid_block_style::storageKey()), QStringLiteral("polished"));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(selected(), QStringList{QStringLiteral("polished")});
    settings.chooseBlockStyle(QStringLiteral("glossy"));
    EXPECT_EQ(reloads, 1) << "an unknown finish is not stored";
    VelmoraWidgetCenter::setReloadAllTimelines(previous);
}

TEST(OverviewWidgetSettings, TheDailyBudgetOffersTheDaylightSwitchOnlyWithTheHostsSettingAndReloadsOnChange)
{
    test_support::LanguageScope language;
    int reloads = 0;
    const auto previous = VelmoraWidgetCenter::setReloadAllTimelines([&reloads] { ++reloads; });
    VelmoraOverviewWidgetSettings settings;
    QSignalSpy asked(&settings, &VelmoraOverviewWidgetSettings::circadianAllowanceChangeRequested);
    // A setting handed in before the section shows, and the section opening, reload nothing.
    settings.setCircadianAllowanceEnabled(true);
    settings.setSurfaceID(static_cast<int>(ID::dailyBudget));
    EXPECT_EQ(settings.sectionName(), QStringLiteral("allowance"));
    EXPECT_TRUE(settings.showsDaylightToggle());
    EXPECT_TRUE(settings.daylightAware());
    EXPECT_EQ(reloads, 0);

    // The switch asks the host and stores nothing; what the host hands back reloads once per change.
    settings.chooseDaylightAware(false);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_FALSE(asked.at(0).at(0).toBool());
    EXPECT_TRUE(settings.daylightAware()) << "shown as the host keeps it";
    EXPECT_EQ(reloads, 0);
    settings.chooseDaylightAware(true);
    EXPECT_EQ(asked.count(), 1) << "the value already in force asks nothing";
    settings.setCircadianAllowanceEnabled(false);
    EXPECT_EQ(reloads, 1);
    settings.setCircadianAllowanceEnabled(false);
    EXPECT_EQ(reloads, 1);
    // The host stops offering the setting: a change of its own, and the switch goes.
    settings.setCircadianAllowanceEnabled(QVariant());
    EXPECT_EQ(reloads, 2);
    EXPECT_FALSE(settings.showsDaylightToggle());
    settings.chooseDaylightAware(true);
    EXPECT_EQ(asked.count(), 1) << "no setting, nothing to ask";

    // Another section does not reload for the daylight setting.
    settings.setSurfaceID(static_cast<int>(ID::rationGrid));
    // The value does change here, from not offered to true, but the ration grid section is
    // showing, so the count stays at 2.
    settings.setCircadianAllowanceEnabled(true);
    EXPECT_EQ(reloads, 2);
    VelmoraWidgetCenter::setReloadAllTimelines(previous);
}

TEST(OverviewWidgetSettings, ChoosingABarFinishStoresItAndReloadsTheWidgetsEveryTime)
{
    test_support::LanguageScope language;
    QTemporaryDir folder;
    auto store = std::make_shared<DefaultsStore>(folder.filePath(QStringLiteral("group.json")));
    int reloads = 0;
    const auto previous = VelmoraWidgetCenter::setReloadAllTimelines([&reloads] { ++reloads; });
    VelmoraOverviewWidgetSettings settings;
    settings.setPreferences(store);
    settings.setSurfaceID(static_cast<int>(ID::dailyBudget));
    EXPECT_FALSE(settings.showsDaylightToggle()) << "no setting handed in: only the finishes";

    const auto selected = [&] {
        QStringList names;
        for (const QVariant& finish : settings.barFinishes())
            if (finish.toMap().value("selected").toBool())
                names << finish.toMap().value("rawValue").toString();
        return names;
    };
    // A snapshot taken before any choice is made; its selected marks do not follow the store,
    // which is why later checks call barFinishes() again.
    const QVariantList finishes = settings.barFinishes();
    ASSERT_EQ(finishes.size(), 9);
    EXPECT_EQ(finishes.first().toMap().value("rawValue"), QStringLiteral("matte"));
    EXPECT_EQ(finishes.last().toMap().value("rawValue"), QStringLiteral("luminousOutline"));
    EXPECT_EQ(selected(), QStringList{QStringLiteral("luminousEdges")}) << "nothing stored reads as luminous edges";
    store->set(velmora_weekly_budget_bar_style::storageKey(), QStringLiteral("chrome"));
    EXPECT_EQ(selected(), QStringList{QStringLiteral("luminousEdges")}) << "an unknown finish too";

    // The index counts on the fixed order of the nine finishes, as does the 7 for the double
    // outline further down.
    const QVariantMap softSatin = finishes[5].toMap();
    EXPECT_EQ(softSatin.value("objectName"), QStringLiteral("WidgetAppearance.BarFinish.softSatin"));
    EXPECT_EQ(softSatin.value("accessibleName"), QStringLiteral("Soft Satin bar finish"));
    EXPECT_EQ(softSatin.value("accessibleValue"), QStringLiteral("Not selected"));
    // Three sample bars, the last in the over-pace colour, all in the tile's finish.
    const QVariantList bars = softSatin.value("bars").toList();
    ASSERT_EQ(bars.size(), 3);
    // The bars travel as plain maps, and turning them back into the typed input checks that the
    // finish, the colour and the fraction survive the trip.
    const CodexDailyBudgetBarInput last = codexDailyBudgetBarInputFromMap(bars[2].toMap());
    EXPECT_EQ(last.barStyle, VelmoraWeeklyBudgetBarStyle::softSatin);
    EXPECT_EQ(last.fillColor, VelmoraWidgetColorPreferences::overPaceColor());
    EXPECT_DOUBLE_EQ(last.segment.usageFraction, 0.42);
    EXPECT_EQ(codexDailyBudgetBarInputFromMap(bars[0].toMap()).fillColor, VelmoraWidgetColorPreferences::usageColor());

    settings.chooseBarFinish(QStringLiteral("doubleOutline"));
    EXPECT_EQ(store->string(velmora_weekly_budget_bar_style::storageKey()), QStringLiteral("doubleOutline"));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(selected(), QStringList{QStringLiteral("doubleOutline")});
    EXPECT_EQ(settings.barFinishes()[7].toMap().value("accessibleValue"), QStringLiteral("Selected"));
    // No comparison with the stored value takes place before the reload, so choosing the same
    // finish twice counts twice. Only a name that is no known finish stops the reload.
    settings.chooseBarFinish(QStringLiteral("doubleOutline"));
    EXPECT_EQ(reloads, 2) << "the finish already chosen reloads again";
    settings.chooseBarFinish(QStringLiteral("glossy"));
    EXPECT_EQ(reloads, 2) << "an unknown finish is not stored";
    EXPECT_EQ(store->string(velmora_weekly_budget_bar_style::storageKey()), QStringLiteral("doubleOutline"));
    VelmoraWidgetCenter::setReloadAllTimelines(previous);
}

TEST(OverviewEditModeBar, ResetIsOfferedOnlyForALayoutOtherThanTheDefault)
{
    test_support::LanguageScope language;
    VelmoraOverviewEditModeBarModel bar;
    EXPECT_FALSE(bar.canReset()) << "nothing stored is the default layout";
    // An explicitly stored default has to count the same as nothing stored, so the comparison is
    // about the layout and not about whether a value exists.
    bar.setLayoutRawValue(Layout::defaultLayout().encodedString());
    EXPECT_FALSE(bar.canReset());
    bar.setLayoutRawValue(fourCards().encodedString());
    EXPECT_TRUE(bar.canReset());
    // Decoding gives a normalised layout, so the expected side is normalised too; the plain
    // default could differ from it in form alone.
    EXPECT_EQ(Layout::fromEncodedString(bar.defaultLayoutRawValue()), Layout::defaultLayout().normalized());
    EXPECT_EQ(bar.resetAccessibleName(), QStringLiteral("Reset Overview to default layout"));
}

TEST(OverviewResizeCornerArc, TheArcRunsAQuarterTurnFacingTheBottomRightCorner)
{
    // In a 44-point square the arc goes from (32, 14) to (14, 32), a quarter circle of radius 18
    // around (14, 14).
    const QPainterPath arc = VelmoraOverviewResizeCornerArc::arc(QRectF(0, 0, 44, 44));
    const QPointF start = arc.pointAtPercent(0);
    const QPointF middle = arc.pointAtPercent(0.5);
    const QPointF end = arc.pointAtPercent(1);
    EXPECT_NEAR(start.x(), 32, 1e-6);
    EXPECT_NEAR(start.y(), 14, 1e-6);
    EXPECT_NEAR(end.x(), 14, 1e-6);
    EXPECT_NEAR(end.y(), 32, 1e-6);
    // The halfway point of that circle is 14 + 18 * 0.707, about 26.7, just past the limit of 26.
    // A straight line between the ends would pass through 23 and an arc bent the other way through
    // about 19.3, so both would fail.
    EXPECT_GT(middle.x(), 14 + 12) << "through the bottom-right quarter";
    EXPECT_GT(middle.y(), 14 + 12);
    const auto& strokes = VelmoraOverviewResizeCornerArc::strokes();
    ASSERT_EQ(strokes.size(), 3);
    EXPECT_DOUBLE_EQ(strokes[0].lineWidth, 12);
    EXPECT_DOUBLE_EQ(strokes[2].lineWidth, 8);
}

} // namespace
} // namespace velmora
