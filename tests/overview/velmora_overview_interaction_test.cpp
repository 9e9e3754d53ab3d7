/*
 * Checks how the overview page is edited: which allowance metrics it shows, how a resize handle
 * snaps, and how drags, resizes and menu actions become a layout to save. VelmoraOverviewEditState
 * holds one reorder session and one resize session, and starting either ends the other. Its
 * actions return a layout only if something changed; the caller saves it and reports it back
 * through layoutDidChange, which ends the preview once the saved layout matches. Most of these
 * tests start from the same four small cards, built by interactionFourCards.
 */
#include "VelmoraRelay/overview/velmora_overview_edit_state.h"
#include "VelmoraRelay/overview/velmora_overview_hero_allowance.h"
#include "VelmoraRelay/overview/velmora_overview_resize_handle.h"
#include "VelmoraRelay/overview/velmora_packed_overview_plan.h"

#include "VelmoraRelay/model/codex_usage_window.h"

#include "support/language_scope.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// TEST_F takes the suite name from its fixture class, so each suite has a class of its own even
// though they add nothing to LanguageTest.
class OverviewCustomization : public test_support::LanguageTest {};
class OverviewHeroAllowance : public test_support::LanguageTest {};
class OverviewResizeHandle : public test_support::LanguageTest {};
class OverviewSessions : public test_support::LanguageTest {};

using Layout = VelmoraOverviewSurfaceLayout;
using Entry = Layout::Entry;
using ID = VelmoraSurfaceID;
using S = VelmoraOverviewSpan;
using Metric = VelmoraOverviewHeroAllowanceMetric;
using Allowance = VelmoraOverviewHeroAllowance;

// ---- hero allowance ----

CodexUsageSnapshot snapshotWith(std::initializer_list<CodexUsageHorizon> windows,
                                std::initializer_list<CodexUsageHorizon> allowances = {})
{
    // Only the horizons are filled in and the shares keep their defaults, as resolving depends
    // here on which horizons exist and in which of the two lists.
    CodexUsageSnapshot snapshot;
    for (CodexUsageHorizon h : windows) {
        CodexUsageWindow w;
        w.horizon = h;
        snapshot.windows.push_back(w);
    }
    for (CodexUsageHorizon h : allowances) {
        CodexUsageLimitWindow w;
        w.horizon = h;
        snapshot.allowanceWindows.push_back(w);
    }
    return snapshot;
}

TEST_F(OverviewHeroAllowance, ResolvesWhatTheBandShows)
{
    using A = CodexUsageAvailability;
    const auto fiveOnly = snapshotWith({CodexUsageHorizon::fiveHour});
    struct Case {
        const char* name;
        Allowance selection;
        AgentProvider provider;
        std::optional<CodexUsageSnapshot> usage;
        std::optional<A> availability;
        // Displayed metrics are a list because their order counts, five-hour before weekly.
        // Offered metrics are a set, so their order is free.
        QList<Metric> displayed;
        QSet<Metric> offered;
    };
    // A selection is a wish, not a promise: with only a five-hour window, weekly and both end up
    // as five-hour. A week found only among the allowances counts as well. Without usable data the
    // provider decides: claude gets both metrics, grok gets weekly even if five-hour was chosen,
    // and cursor gets none, even with a five-hour window in its snapshot. A month window supports
    // neither metric.
    const Case cases[] = {
        {"five-hour only, weekly", Allowance::weekly, AgentProvider::codex, fiveOnly, A::current, {Metric::fiveHour}, {Metric::fiveHour}},
        {"five-hour only, both", Allowance::both, AgentProvider::codex, fiveOnly, A::current, {Metric::fiveHour}, {Metric::fiveHour}},
        {"week among allowances", Allowance::weekly, AgentProvider::codex,
         snapshotWith({CodexUsageHorizon::today}, {CodexUsageHorizon::week}), A::stale, {Metric::weekly}, {Metric::weekly}},
        {"unavailable claude, both", Allowance::both, AgentProvider::claude, CodexUsageSnapshot{}, A::unavailable,
         {Metric::fiveHour, Metric::weekly}, {Metric::weekly, Metric::fiveHour}},
        {"grok without usage", Allowance::fiveHour, AgentProvider::grok, std::nullopt, std::nullopt, {Metric::weekly}, {Metric::weekly}},
        {"cursor errored", Allowance::both, AgentProvider::cursor, fiveOnly, A::error, {}, {}},
        {"cursor weekly", Allowance::weekly, AgentProvider::cursor, std::nullopt, std::nullopt, {}, {}},
        {"month only", Allowance::weekly, AgentProvider::codex, snapshotWith({CodexUsageHorizon::month}), A::current, {}, {}},
    };
    for (const Case& c : cases) {
        const auto r = VelmoraOverviewHeroAllowanceResolution::resolve(c.selection, c.provider, c.usage, c.availability);
        EXPECT_EQ(r.displayedMetrics, c.displayed) << c.name;
        EXPECT_EQ(r.offeredMetrics, c.offered) << c.name;
    }
    // The type_identity argument is a tag that selects the overload by type, since no Allowance
    // value exists yet. Raw values are case-sensitive, so "Weekly" is refused.
    EXPECT_FALSE(fromRawValue(std::type_identity<Allowance>{}, u"Weekly").has_value());
    EXPECT_EQ(fromRawValue(std::type_identity<Allowance>{}, u"fiveHour"), Allowance::fiveHour);
}

// ---- the resize handle ----

VelmoraOverviewResizeHandle handle(S current, double cell = 144,
                                   QList<S> supported = {S::small, S::medium, S::large, S::wide, S::extraLarge})
{
    VelmoraOverviewResizeHandle h;
    h.surfaceName = QStringLiteral("Runway");
    h.currentSpan = current;
    // The order of this list is the order of the steps: one size up or down means the next or
    // previous entry.
    h.supportedSpans = supported;
    h.cellSide = cell;
    return h;
}

TEST_F(OverviewResizeHandle, SnapsWithHysteresis)
{
    // The handle is const, so snapSpan keeps nothing between calls. The last snapped span is
    // passed in, and the offset counts from the start of the drag at currentSpan, not from that
    // snapped span.
    const auto h = handle(S::small);
    // step 122.4, hysteresis 18 / 122.4: one size up at 79.2, two at 201.6, back at 43.2.
    EXPECT_EQ(h.snapSpan(S::small, 79.1, 0), S::small);
    // The two offsets are added: 40 + 39.3 = 79.3 is just past 79.2, though neither would be
    // enough alone.
    EXPECT_EQ(h.snapSpan(S::small, 40, 39.3), S::medium);
    // Each limit lies half a step further than the last size, plus or minus the 18 points of
    // hysteresis: 61.2 + 18 = 79.2 going up, 183.6 + 18 = 201.6 for two sizes, and 61.2 - 18 =
    // 43.2 going back.
    EXPECT_EQ(h.snapSpan(S::small, 201.5, 0), S::medium);
    EXPECT_EQ(h.snapSpan(S::small, 201.7, 0), S::large);
    EXPECT_EQ(h.snapSpan(S::medium, 43.3, 0), S::medium);
    EXPECT_EQ(h.snapSpan(S::medium, 43.1, 0), S::small);
    // Offsets beyond either end stop at the first or last supported span.
    EXPECT_EQ(h.snapSpan(S::small, 5000, 5000), S::extraLarge);
    EXPECT_EQ(h.snapSpan(S::small, -5000, 0), S::small);
    EXPECT_EQ(h.snapSpan(S::small, 300, -300), S::small); // the other diagonal changes nothing
    // A small cell: step 44 and h 0.22, so one size up needs 31.68 points.
    EXPECT_EQ(handle(S::small, 40).snapSpan(S::small, 31.6, 0), S::small);
    EXPECT_EQ(handle(S::small, 40).snapSpan(S::small, 31.7, 0), S::medium);
}

TEST_F(OverviewResizeHandle, DragsPreviewAndCommitOnlyAChange)
{
    auto h = handle(S::small);
    // Unlike snapSpan, dragChanged remembers the last snapped span in the handle, so the order of
    // these calls matters: 70 gives medium only because 90 came first.
    EXPECT_EQ(h.dragChanged(90, 0).preview, S::medium);
    // Jitter around the threshold does not flip the preview back.
    EXPECT_EQ(h.dragChanged(70, 0).preview, S::medium);
    EXPECT_EQ(h.dragChanged(44, 0).preview, S::medium);
    // Below 43.2 the span is the current one again, which is reported as an empty outcome, not as
    // a preview of small.
    EXPECT_EQ(h.dragChanged(43, 0), VelmoraOverviewResizeHandle::Outcome{});
    EXPECT_EQ(h.dragChanged(210, 0).preview, S::large);
    const auto end = h.dragEnded(210, 0);
    EXPECT_EQ(end.preview, S::large);
    EXPECT_EQ(end.commit, S::large);
    // The remembered span must be cleared, or the next drag would start with the hysteresis of
    // this one.
    EXPECT_FALSE(h.snappedSpan.has_value());

    auto back = handle(S::small);
    back.dragChanged(100, 0);
    // The preview had reached medium, but the end position of 2 points is back at small, so there
    // is nothing to commit.
    EXPECT_EQ(back.dragEnded(2, 0), VelmoraOverviewResizeHandle::Outcome{});
    auto gone = handle(S::small);
    gone.dragChanged(100, 0);
    // A handle that goes away in mid-drag drops the preview and commits nothing.
    EXPECT_EQ(gone.disappeared(), VelmoraOverviewResizeHandle::Outcome{});
    EXPECT_FALSE(gone.snappedSpan.has_value());
}

TEST_F(OverviewResizeHandle, ClicksAndAdjustmentsStepOneSizeAndStopAtTheEnds)
{
    EXPECT_EQ(handle(S::small).clickSpan(), S::medium);
    EXPECT_EQ(handle(S::extraLarge).clickSpan(), S::extraLarge);
    EXPECT_EQ(handle(S::small).adjustedSpan(false), S::small);
    EXPECT_EQ(handle(S::wide).adjustedSpan(false), S::large);
    // A current span outside the order (hero) commits itself and never previews.
    auto hero = handle(S::hero);
    EXPECT_EQ(hero.clickSpan(), S::hero);
    EXPECT_EQ(hero.adjustedSpan(false), S::hero);
    EXPECT_EQ(hero.dragChanged(500, 500), VelmoraOverviewResizeHandle::Outcome{});
    EXPECT_EQ(hero.dragEnded(500, 500), VelmoraOverviewResizeHandle::Outcome{});
    // With a single supported size the same entry is both first and last, so a click stays on it.
    EXPECT_EQ(handle(S::small, 144, {S::small}).clickSpan(), S::small);
    EXPECT_EQ(handle(S::small).accessibilityLabel(), QStringLiteral("Resize Runway"));
    EXPECT_EQ(handle(S::small).toolTip(), QStringLiteral("Drag to resize Runway"));
    EXPECT_EQ(handle(S::medium).accessibilityValue(), QStringLiteral("M"));
}

// ---- sessions and page actions ----

QList<Entry> shownOf(const Layout& layout) { return layout.visibleEntries(); }

QList<ID> idsOf(const QList<Entry>& entries)
{
    QList<ID> out;
    for (const auto& e : entries)
        out << e.surfaceID;
    return out;
}

QList<ID> visibleOrder(const Layout& layout) { return idsOf(layout.visibleEntries()); }

// Four visible small cards A..D (runway, beacon, orbit budget, ration grid) and the rest hidden.
Layout interactionFourCards()
{
    Layout layout = Layout::defaultLayout();
    for (auto& e : layout.entries)
        e.isVisible = false;
    layout = layout.normalized();
    // Each surface is moved in front of the current first entry, so the list runs backwards:
    // ration grid goes in first and runway last, which leaves runway at the front. Later tests
    // rely on that when they read entries[0], and the hidden entries end up behind the four cards.
    for (ID id : {ID::rationGrid, ID::orbitBudget, ID::beacon, ID::runway}) {
        layout.setVisible(true, id);
        layout.moveSurface(id, layout.entries.front().surfaceID);
        layout.setSpan(S::small, id);
    }
    return layout;
}

TEST_F(OverviewSessions, DropTargetsFollowThePointer)
{
    const Layout layout = interactionFourCards();
    const auto shown = shownOf(layout);
    ASSERT_EQ(idsOf(shown), (QList<ID>{ID::runway, ID::beacon, ID::orbitBudget, ID::rationGrid}));
    // Width 612: four 144-point cells in a row at x = 0, 156, 312, 468.
    const auto target = [&](QPointF p, std::optional<ID> current = std::nullopt) {
        return VelmoraOverviewReorderSession::dropTarget(ID::beacon, current, shown, p, 612, 144);
    };
    // The second value is the surface the dragged card would be placed before. Moving back, that
    // is the target itself; moving forward, it is the card after the target, so that beacon over
    // orbit budget lands before ration grid. Behind the last card there is none. Over its own
    // card, beacon keeps its place before orbit budget.
    EXPECT_EQ(target({20, 20}), (VelmoraOverviewDropTarget{ID::runway, ID::runway}));
    EXPECT_EQ(target({330, 20}), (VelmoraOverviewDropTarget{ID::orbitBudget, ID::rationGrid}));
    EXPECT_EQ(target({480, 20}), (VelmoraOverviewDropTarget{ID::rationGrid, std::nullopt}));
    EXPECT_EQ(target({160, 20}), (VelmoraOverviewDropTarget{ID::beacon, ID::orbitBudget}));
    // Within 18 points of the current target it stays; the right edge belongs to the next card.
    EXPECT_EQ(target({161, 20}, ID::runway)->target, ID::runway);
    EXPECT_EQ(target({144, 20})->target, ID::runway);
    // Over the gap between two cards the nearer centre wins, the earlier card on a tie.
    EXPECT_EQ(target({150, 72})->target, ID::runway);
    EXPECT_EQ(target({151, 72})->target, ID::beacon);
    // A point beyond all the cards still finds the nearest centre, whereas a dragged surface that
    // is not shown has no target at all.
    EXPECT_EQ(target({700, 400})->target, ID::rationGrid);
    EXPECT_FALSE(VelmoraOverviewReorderSession::dropTarget(ID::workValue, std::nullopt, shown, {0, 0}, 612, 144));
}

TEST_F(OverviewSessions, ADragPreviewsOneMoveFromTheOriginAndSavesOnlyAChange)
{
    const Layout saved = interactionFourCards();
    const auto shown = shownOf(saved);
    const auto plan = VelmoraOverviewGridPlan::make(724, VelmoraOverviewGridDeviceClass::pad, false); // 612 wide
    VelmoraOverviewEditState state;
    // Left over on purpose, to show further down that a drag which really starts clears it.
    state.resizeSession.preview = VelmoraOverviewResizePreview{ID::runway, S::large};

    // A drag that starts on the remove button's corner starts nothing.
    state.dragChanged(ID::beacon, shown, plan, {150, 150 - 150 + 0}, {400, 20}, saved);
    EXPECT_FALSE(state.reorderSession.draggedSurfaceID.has_value());
    state.dragChanged(ID::beacon, shown, plan, {156 + 144 - 20, 130}, {400, 20}, saved); // resize corner
    EXPECT_FALSE(state.reorderSession.draggedSurfaceID.has_value());

    // This start is close to the middle of the card, away from both corners, so the drag is
    // accepted.
    state.dragChanged(ID::beacon, shown, plan, {220, 70}, {330, 20}, saved);
    EXPECT_EQ(state.reorderSession.draggedSurfaceID, ID::beacon);
    EXPECT_FALSE(state.resizeSession.preview.has_value());
    EXPECT_EQ(visibleOrder(*state.reorderSession.previewLayout),
              (QList<ID>{ID::runway, ID::orbitBudget, ID::beacon, ID::rationGrid}));
    // Drag changes of another card are ignored while this one is dragged.
    state.dragChanged(ID::runway, shown, plan, {20, 70}, {480, 20}, saved);
    EXPECT_EQ(state.reorderSession.draggedSurfaceID, ID::beacon);
    // Previews do not accumulate: back over the first card gives one move from the origin.
    state.dragChanged(ID::beacon, shown, plan, {220, 70}, {20, 20}, saved);
    EXPECT_EQ(visibleOrder(*state.reorderSession.previewLayout),
              (QList<ID>{ID::beacon, ID::runway, ID::orbitBudget, ID::rationGrid}));

    const auto toSave = state.dragEnded(ID::beacon, saved);
    ASSERT_TRUE(toSave.has_value());
    // The dragged surface is released at once, but the preview stays. The session is therefore not
    // idle until the saved layout arrives.
    EXPECT_FALSE(state.reorderSession.draggedSurfaceID.has_value());
    EXPECT_EQ(state.reorderSession.previewLayout, toSave);
    // The page keeps showing the drop until the saved layout comes back equal to it.
    state.layoutDidChange(saved);
    EXPECT_TRUE(state.reorderSession.previewLayout.has_value());
    state.layoutDidChange(*toSave);
    EXPECT_TRUE(state.reorderSession.isIdle());

    // Dragged back to its own place: nothing is saved and the session is plainly idle.
    VelmoraOverviewEditState again;
    again.dragChanged(ID::beacon, shown, plan, {220, 70}, {480, 20}, saved);
    // The point (200, 40) is over beacon's own place, so the preview equals the saved layout
    // again.
    again.dragChanged(ID::beacon, shown, plan, {220, 70}, {200, 40}, saved);
    EXPECT_FALSE(again.dragEnded(ID::beacon, saved).has_value());
    // No save will follow, so no matching layout would come back to clear a preview; the session
    // has to become idle by itself.
    EXPECT_TRUE(again.reorderSession.isIdle());
}

TEST_F(OverviewSessions, ResizePreviewsBelongToTheirCard)
{
    VelmoraOverviewEditState state;
    state.reorderSession.draggedSurfaceID = ID::beacon;
    state.resizePreview(ID::runway, S::large);
    // A resize preview ends a drag in progress, the counterpart of a drag clearing the resize
    // preview.
    EXPECT_TRUE(state.reorderSession.isIdle());
    // An empty preview clears only its own card's. Beacon's handle must not wipe the one that
    // belongs to runway.
    state.resizePreview(ID::beacon, std::nullopt);
    EXPECT_EQ(state.resizeSession.preview, (VelmoraOverviewResizePreview{ID::runway, S::large}));
    const Layout saved = interactionFourCards();
    // The preview is laid over the saved layout for display only; saved still has runway as small.
    EXPECT_EQ(state.displayedLayout(saved, 612, 144).entries[0].span, S::large);
    // Here runway is still small, so the preview of large stays; it ends only when the reported
    // layout has that span.
    state.layoutDidChange(saved);
    EXPECT_TRUE(state.resizeSession.preview.has_value());
    Layout resized = saved;
    resized.setSpan(S::large, ID::runway);
    state.layoutDidChange(resized);
    EXPECT_FALSE(state.resizeSession.preview.has_value());
    state.resizePreview(ID::runway, S::medium);
    state.resizePreview(ID::runway, std::nullopt);
    EXPECT_FALSE(state.resizeSession.preview.has_value());
}

TEST_F(OverviewCustomization, FlagsAndHeaderFollowWhoOwnsEditing)
{
    VelmoraOverviewEditState state;
    VelmoraOverviewCustomizationHost host;
    EXPECT_EQ(state.headerControl(host), VelmoraOverviewHeaderControl::customize);
    // False means the page has taken over the editing itself, which sets its inline flag. The
    // default host has no edit mode of its own.
    EXPECT_FALSE(state.beginCustomization(host));
    EXPECT_TRUE(state.isInlineCustomizationActive);
    EXPECT_EQ(state.headerControl(host), VelmoraOverviewHeaderControl::done);
    state.setCustomizationActive(false, host);
    EXPECT_FALSE(state.customizing(host));

    // The first value is the host's edit mode. Once it is set, the host owns editing: the page
    // shows no header control and writes the change into the host's flag, not into its own.
    VelmoraOverviewCustomizationHost bound{true, false, true, false};
    EXPECT_EQ(state.headerControl(bound), VelmoraOverviewHeaderControl::none);
    state.setCustomizationActive(false, bound);
    EXPECT_EQ(bound.editMode, false);

    VelmoraOverviewCustomizationHost handles{std::nullopt, true, true, true};
    EXPECT_TRUE(state.customizing(handles));
    // Customizing and editing are different states: this host makes the page count as customizing,
    // yet the page is not being edited and still offers its customize control.
    EXPECT_FALSE(state.editing(handles));
    EXPECT_EQ(state.headerControl(handles), VelmoraOverviewHeaderControl::customize);
    EXPECT_TRUE(state.beginCustomization(handles)); // the host is asked; the page changes nothing
    EXPECT_FALSE(state.isInlineCustomizationActive);

    state.widgetSettingsSurface = ID::activeAgents;
    state.isHeroAllowanceOptionsPresented = true;
    state.reorderSession.draggedSurfaceID = ID::beacon;
    // Entering customization closes the widget settings but leaves the allowance options open, as
    // those belong to customizing. Leaving it closes them and drops any unfinished drag.
    state.customizationDidChange(true);
    EXPECT_FALSE(state.widgetSettingsSurface.has_value());
    EXPECT_TRUE(state.isHeroAllowanceOptionsPresented);
    state.customizationDidChange(false);
    EXPECT_FALSE(state.isHeroAllowanceOptionsPresented);
    EXPECT_TRUE(state.reorderSession.isIdle());
}

TEST_F(OverviewCustomization, ActionsSaveOnlyChanges)
{
    const Layout saved = interactionFourCards();
    const auto shown = shownOf(saved);
    VelmoraOverviewEditState state;
    // A, B, C, D: later on A gives B, A, C, D; earlier on C gives A, C, B, D.
    EXPECT_EQ(visibleOrder(*state.moveSurfaceOnePlace(ID::runway, false, shown, saved)),
              (QList<ID>{ID::beacon, ID::runway, ID::orbitBudget, ID::rationGrid}));
    EXPECT_EQ(visibleOrder(*state.moveSurfaceOnePlace(ID::orbitBudget, true, shown, saved)),
              (QList<ID>{ID::runway, ID::orbitBudget, ID::beacon, ID::rationGrid}));
    // At either end there is no neighbour to pass, so nothing is returned to save.
    EXPECT_FALSE(state.moveSurfaceOnePlace(ID::runway, true, shown, saved));
    EXPECT_FALSE(state.moveSurfaceOnePlace(ID::rationGrid, false, shown, saved));
    // Later on the last but one goes to the very end, after the hidden entries.
    EXPECT_EQ(state.moveSurfaceOnePlace(ID::orbitBudget, false, shown, saved)->entries.back().surfaceID, ID::orbitBudget);

    EXPECT_FALSE(state.setHeroAllowance(saved.heroAllowance, saved));
    EXPECT_EQ(state.setHeroAllowance(Allowance::both, saved)->heroAllowance, Allowance::both);
    EXPECT_FALSE(state.setSurfaceVisible(ID::runway, true, saved));
    // Hero is not among the spans offered for runway, so the request is refused and not rounded to
    // a nearby size.
    EXPECT_FALSE(state.resize(ID::runway, S::hero, saved));
    EXPECT_EQ(state.resize(ID::runway, S::wide, saved)->entries[0].span, S::wide);

    state.isHeroAllowanceOptionsPresented = true;
    state.resizeSession.preview = VelmoraOverviewResizePreview{ID::runway, S::large};
    // Removing the hero also closes its options and drops the resize preview of a card, so nothing
    // unfinished outlasts the change. As with the other actions, saved stays as it was and the
    // returned copy is what gets saved.
    const auto hidden = state.removeHero(saved);
    ASSERT_TRUE(hidden.has_value());
    EXPECT_FALSE(hidden->isHeroVisible);
    EXPECT_FALSE(state.isHeroAllowanceOptionsPresented);
    EXPECT_FALSE(state.resizeSession.preview.has_value());
}

TEST_F(OverviewCustomization, ResizeOffersAndWidgetSettings)
{
    EXPECT_EQ(VelmoraOverviewEditState::offeredResizeSpans(ID::runway),
              (QList<S>{S::small, S::medium, S::large, S::wide, S::extraLarge}));
    // Widget settings depend on both the surface and the flag: active agents has them only while
    // the flag is false, and weekly usage has none even then.
    EXPECT_TRUE(VelmoraOverviewEditState::opensWidgetSettings(ID::activeAgents, false));
    EXPECT_FALSE(VelmoraOverviewEditState::opensWidgetSettings(ID::activeAgents, true));
    EXPECT_FALSE(VelmoraOverviewEditState::opensWidgetSettings(ID::weeklyUsage, false));
    EXPECT_EQ(VelmoraOverviewEditState::moveActionName(QStringLiteral("Runway"), true), QStringLiteral("Move Runway earlier"));
    EXPECT_EQ(VelmoraOverviewEditState::moveActionName(QStringLiteral("Runway"), false), QStringLiteral("Move Runway later"));
}

} // namespace
} // namespace velmora
