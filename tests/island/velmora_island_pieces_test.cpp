/*
 * Checks the functions that decide what the island's pieces, expanded surfaces and lock screen
 * frames show, without drawing anything. Most tests build a roster with task() and stateOf(), fix
 * it to a moment with pinned(), and read colours, texts or rows from the result. Several readers,
 * such as smallRingDots() and timeCells(), take no time argument, so the moment has to be in the
 * state before they are called. Time is passed in as epoch seconds around kNow, which lets a test
 * step to the exact second at which a status changes.
 */
#include "VelmoraRelay/island/velmora_island_pieces.h"

#include "VelmoraRelay/model/compact_time_texts.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include "support/language_scope.h"

#include <gtest/gtest.h>

using namespace velmora;
using Complication = VelmoraIslandPreferences::Complication;
using Side = VelmoraIslandPreferences::Side;
using Kind = VelmoraIslandPieceKind;

namespace {

constexpr std::int64_t kNow = 1'700'000'000;

// The number gives both id and title, so tasks of one roster need different numbers. An
// observation is fresh for 60 s: observed at kNow - 10, a task is still fresh at kNow + 49 and no
// longer at kNow + 50. Without observedAt the task has no observation, and its age comes from
// updatedAt alone.
CodexTaskSnapshot task(int n, CodexTaskPhase phase, std::int64_t updatedAt = kNow - 120,
                       std::optional<std::int64_t> observedAt = std::nullopt)
{
    CodexTaskSnapshot t;
    t.id = QStringLiteral("task-%1").arg(n);
    t.title = QStringLiteral("Task %1").arg(n);
    t.phase = phase;
    t.updatedAtEpochSeconds = updatedAt;
    if (observedAt)
        t.observation = AgentTaskObservation{*observedAt, *observedAt + 60};
    return t;
}

// The state comes back without a presentation time, so callers pass it through pinned() before
// asking for anything that depends on the moment. The flag is separate from the roster: an empty
// list can mean no tasks or, with the flag set, that agent activity could not be had.
VelmoraContentState stateOf(const QList<CodexTaskSnapshot>& tasks, bool unavailable = false)
{
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = kNow - 5;
    VelmoraContentState state(tasks, {}, details);
    state.agentActivityUnavailable = unavailable;
    return state;
}

class IslandPieces : public velmora::test_support::LanguageTest {};

} // namespace

TEST_F(IslandPieces, ComplicationsAndCompactElementsResolveToTheirViews)
{
    // One selection resolves through two functions that mostly agree. They part on the task-list
    // variants: automatic on the left of dashboard is a beacon ring as a complication but the
    // recent tasks glyph as a compact element.
    struct Case {
        Complication selection;
        Side side;
        VelmoraVariant variant;
        Kind complication;
        Kind element;
        // Filled for the usage pieces and the orbit budget, and empty for the other kinds. It can
        // differ from the variant of the state: usageGlyph on beacon still names dailyBudget.
        std::optional<VelmoraVariant> usageVariant;
    };
    const Case cases[] = {
        {Complication::none, Side::left, VelmoraVariant::dailyBudget, Kind::empty, Kind::empty, {}},
        {Complication::none, Side::right, VelmoraVariant::beacon, Kind::empty, Kind::empty, {}},
        // automatic on the beacon variant: the ring on the left, nothing on the right
        {Complication::automatic, Side::left, VelmoraVariant::beacon, Kind::beaconRing, Kind::beaconRing, {}},
        {Complication::automatic, Side::right, VelmoraVariant::beacon, Kind::empty, Kind::empty, {}},
        // the second daily budget variant draws the daily budget entry's usage views
        {Complication::automatic, Side::left, VelmoraVariant::dailyBudgetV2, Kind::usageLeading, Kind::usageLeading,
         VelmoraVariant::dailyBudget},
        {Complication::automatic, Side::right, VelmoraVariant::paceLanes, Kind::usageTrailing, Kind::usageTrailing,
         VelmoraVariant::paceLanes},
        // the usage complications always show the daily budget, whatever the variant
        {Complication::usageGlyph, Side::right, VelmoraVariant::beacon, Kind::usageLeading, Kind::usageLeading,
         VelmoraVariant::dailyBudget},
        {Complication::usageRemaining, Side::left, VelmoraVariant::orbitBudget, Kind::usageTrailing, Kind::usageTrailing,
         VelmoraVariant::dailyBudget},
        {Complication::orbitBudget, Side::left, VelmoraVariant::chatTimes, Kind::orbitBudget, Kind::orbitBudget,
         VelmoraVariant::orbitBudget},
        // the task-list variants: the complication view's ring and counter, the element's glyph and count
        {Complication::automatic, Side::left, VelmoraVariant::dashboard, Kind::beaconRing, Kind::recentTasksGlyph, {}},
        {Complication::automatic, Side::right, VelmoraVariant::chatTimes, Kind::counter, Kind::taskCount, {}},
        {Complication::automatic, Side::right, VelmoraVariant::resetCreditsWidget, Kind::counter, Kind::counter, {}},
        {Complication::automatic, Side::left, VelmoraVariant::beaconTimes, Kind::beaconRing, Kind::beaconRing, {}},
        {Complication::automatic, Side::left, VelmoraVariant::weeklyUsageWidget, Kind::symbol, Kind::symbol, {}},
        {Complication::automatic, Side::right, VelmoraVariant::weeklyUsageWidget, Kind::summaryTrailing,
         Kind::summaryTrailing, {}},
        {Complication::beaconTime, Side::right, VelmoraVariant::dashboard, Kind::beaconTime, Kind::beaconTime, {}},
        {Complication::agentCount, Side::left, VelmoraVariant::beacon, Kind::counter, Kind::counter, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.selection).toStdString() + " " + rawValue(c.variant).toStdString() +
                     (c.side == Side::left ? " left" : " right"));
        const VelmoraIslandPiece complication = velmora_island::complicationPiece(c.selection, c.side, c.variant);
        EXPECT_EQ(complication.kind, c.complication);
        const VelmoraIslandPiece element = velmora_island::elementPiece(c.selection, c.side, c.variant);
        EXPECT_EQ(element.kind, c.element);
        EXPECT_EQ(element.usageVariant, c.usageVariant);
        // The indicator goes with the kind of piece and not with the side. usageGlyph on the right
        // resolves to usageLeading and has none, while usageRemaining on the left resolves to
        // usageTrailing and has one.
        EXPECT_EQ(element.showsStaleIndicator, c.element == Kind::usageTrailing);
    }
    // The table compares kinds alone, and two summary variants can share the kind symbol, so the
    // name of the symbol needs a check of its own.
    EXPECT_EQ(velmora_island::complicationPiece(Complication::automatic, Side::left, VelmoraVariant::chatRecencyWidget)
                  .symbolName,
              QStringLiteral("clock.arrow.circlepath"));
}

TEST_F(IslandPieces, SideInsetsRegionsAndPairs)
{
    struct Inset {
        Complication selection;
        Side side;
        VelmoraVariant variant;
        double inset;
    };
    // The inset follows what is drawn, not which side it is on. Automatic on the left of beacon
    // draws the ring and gets 3.5 like taskBeacons, and on the right it draws nothing and gets 0.
    // Choosing orbitBudget directly gives 4.5, but automatic on the orbitBudget variant gives 6.5,
    // the inset of the usage glyph.
    const Inset insets[] = {
        {Complication::none, Side::left, VelmoraVariant::dailyBudget, 0},
        {Complication::usageGlyph, Side::left, VelmoraVariant::beacon, 6.5},
        {Complication::usageRemaining, Side::right, VelmoraVariant::beacon, 12.5},
        {Complication::taskBeacons, Side::right, VelmoraVariant::dailyBudget, 3.5},
        {Complication::orbitBudget, Side::left, VelmoraVariant::dashboard, 4.5},
        {Complication::automatic, Side::left, VelmoraVariant::beacon, 3.5},
        {Complication::automatic, Side::right, VelmoraVariant::beacon, 0},
        {Complication::automatic, Side::right, VelmoraVariant::chatTimes, 12.5},
        {Complication::automatic, Side::left, VelmoraVariant::dailyBudget, 6.5},
        {Complication::automatic, Side::left, VelmoraVariant::orbitBudget, 6.5},
        {Complication::automatic, Side::right, VelmoraVariant::billingHeatmap, 12.5},
    };
    for (const Inset& c : insets) {
        SCOPED_TRACE(rawValue(c.selection).toStdString() + " " + rawValue(c.variant).toStdString());
        EXPECT_DOUBLE_EQ(velmora_island::sideInset(c.selection, c.side, c.variant), c.inset);
    }

    // Widths are rounded up to whole units, with 6 as the least: 10.2 becomes 11, and 4.2 would be
    // 5 and is raised to 6. A width that is not a number also ends at 6, so it cannot spread into
    // the layout.
    EXPECT_EQ(velmora_island::regionWidth(4.2), 6);
    EXPECT_EQ(velmora_island::regionWidth(10.2), 11);
    EXPECT_EQ(velmora_island::regionWidth(std::nan("")), 6);
    EXPECT_EQ(velmora_island::regionContentX(Side::left, 40, 12), 0);
    // Content on the right ends at the region's outer edge, so its x is the region's width less
    // its own: 40 - 12 = 28.
    EXPECT_EQ(velmora_island::regionContentX(Side::right, 40, 12), 28);
    // wider content than the region overflows towards the capsule's middle
    EXPECT_EQ(velmora_island::regionContentX(Side::right, 6, 10), -4);

    struct Pair {
        Complication left;
        Complication right;
        bool enabled;
        VelmoraConstrainedPresentation presentation;
        bool pair;
    };
    using P = VelmoraConstrainedPresentation;
    // Two elements are shown together when the island is on and neither side is none. In the
    // minimal presentation two automatic sides are not enough, while two chosen complications are;
    // in the reduced compact one the automatic sides form a pair as well.
    const Pair pairs[] = {
        {Complication::automatic, Complication::automatic, true, P::minimal, false},
        {Complication::automatic, Complication::automatic, true, P::reducedCompact, true},
        {Complication::none, Complication::beaconTime, true, P::reducedCompact, false},
        {Complication::taskBeacons, Complication::agentCount, true, P::minimal, true},
        {Complication::taskBeacons, Complication::agentCount, false, P::reducedCompact, false},
    };
    for (const Pair& c : pairs) {
        VelmoraIslandPreferences preferences;
        preferences.left = c.left;
        preferences.right = c.right;
        preferences.dynamicIslandEnabled = c.enabled;
        EXPECT_EQ(velmora_island::showsElementPair(preferences, c.presentation), c.pair)
            << rawValue(c.left).toStdString() << " " << rawValue(c.right).toStdString();
    }

    // The right side is left at its default, which the label below reads out as Automatic.
    VelmoraIslandPreferences glyphs;
    glyphs.left = Complication::usageGlyph;
    EXPECT_EQ(velmora_island::minimalPreviewLabel(glyphs),
              QStringLiteral("Minimal Dynamic Island preview, Usage indicator, Automatic"));
    glyphs.dynamicIslandEnabled = false;
    EXPECT_EQ(velmora_island::minimalPreviewLabel(glyphs), QStringLiteral("Minimal Dynamic Island preview, "));

    // the preview's own preferences first, then the state's, then the standard ones
    VelmoraContentState withPreferences = stateOf({});
    EXPECT_EQ(velmora_island::effectivePreferences(std::nullopt, withPreferences), VelmoraIslandPreferences::standard());
    withPreferences.islandPreferences = glyphs;
    EXPECT_EQ(velmora_island::effectivePreferences(std::nullopt, withPreferences), glyphs);
    // What counts is that the preview has preferences at all, not that they differ from the
    // defaults: the standard record given explicitly still wins over the usage glyph stored in the
    // state.
    EXPECT_EQ(velmora_island::effectivePreferences(VelmoraIslandPreferences::standard(), withPreferences),
              VelmoraIslandPreferences::standard());
}

TEST_F(IslandPieces, HeadlineColourAndCounterFollowTheDominantStatus)
{
    using Phase = CodexTaskPhase;
    // Observed 10 s before kNow, these tasks stay fresh until kNow + 50.
    const auto fresh = [](int n, Phase phase) { return task(n, phase, kNow - 30, kNow - 10); };
    // Here the window closed at kNow - 140, so the thinking phase can no longer be relied on at
    // kNow.
    const auto expired = [](int n, Phase phase) { return task(n, phase, kNow - 300, kNow - 200); };
    struct Case {
        const char* name;
        QList<CodexTaskSnapshot> tasks;
        QColor colour;
        std::int64_t count;
    };
    // The count covers the tasks of the dominant status, not the whole roster. One error among
    // three thinking tasks gives red and 1. Expired work is counted under the grey status, so
    // three thinking tasks past their window give grey and 3. An idle task is not counted and
    // leaves the colour white.
    const Case cases[] = {
        {"error first", {fresh(0, Phase::thinking), fresh(1, Phase::error), fresh(2, Phase::thinking), fresh(3, Phase::thinking)},
         VelmoraSystemColor::red(), 1},
        {"complete", {fresh(0, Phase::complete), fresh(1, Phase::complete)}, VelmoraSystemColor::green(), 2},
        {"unknown phases", {task(0, Phase::unknown), task(1, Phase::unknown)}, velmora_island::statusGrey(), 2},
        {"expired work", {expired(0, Phase::thinking), expired(1, Phase::thinking), expired(2, Phase::thinking)},
         velmora_island::statusGrey(), 3},
        {"idle", {fresh(0, Phase::idle)}, VelmoraSystemColor::white(), 0},
        {"empty", {}, VelmoraSystemColor::white(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter takes no time argument and reads the moment from the pinned state, while the
        // colour is given it again. Both have to be the same second, or the colour and the number
        // could describe different statuses.
        const VelmoraContentState pinned = velmora_island::pinned(stateOf(c.tasks), kNow);
        EXPECT_EQ(velmora_island::headlineColor(pinned, kNow), c.colour);
        EXPECT_EQ(velmora_island::counterNumber(pinned), c.count);
    }

    // A freshness window that ends between two states: counted by its status at that moment.
    const VelmoraContentState working = stateOf({fresh(0, Phase::thinking)});
    EXPECT_EQ(velmora_island::headlineColor(velmora_island::pinned(working, kNow + 49), kNow + 49),
              VelmoraSystemColor::blue());
    // The end of the window is exclusive: observed at kNow - 10 and fresh for 60 s, the task is
    // already grey at kNow + 50 itself.
    EXPECT_EQ(velmora_island::headlineColor(velmora_island::pinned(working, kNow + 50), kNow + 50),
              velmora_island::statusGrey());

    // A fixed presentation time stays; without one the floor raises the entry.
    VelmoraContentState fixed = working;
    fixed.presentationEpochSeconds = kNow - 100;
    EXPECT_EQ(velmora_island::pinned(fixed, kNow + 500).presentationEpochSeconds, kNow - 100);
    VelmoraContentState floored = working;
    floored.minimumPresentationEpochSeconds = kNow + 10;
    const VelmoraContentState p = velmora_island::pinned(floored, kNow);
    // The later of the entry and the floor becomes the presentation time, here kNow + 10 over
    // kNow. The floor is then cleared, since it has been worked into that time.
    EXPECT_EQ(p.presentationEpochSeconds, kNow + 10);
    EXPECT_FALSE(p.minimumPresentationEpochSeconds.has_value());
}

TEST_F(IslandPieces, BeaconTimeShowsTheLatestUpdate)
{
    const VelmoraContentState empty = velmora_island::pinned(stateOf({}), kNow);
    EXPECT_EQ(velmora_island::beaconTimeText(empty, kNow), QStringLiteral("\u2014"));
    EXPECT_EQ(velmora_island::beaconTimeLabel(empty, kNow), QStringLiteral("No tracked task updates"));

    // Both tasks were updated in the same second, so the order of the roster decides between them
    // and the label names the first. The idle task stands ahead of both in the list and still
    // loses, because its update is older.
    CodexTaskSnapshot first = task(0, CodexTaskPhase::thinking, kNow - 59);
    first.title = QStringLiteral("First");
    CodexTaskSnapshot second = task(1, CodexTaskPhase::thinking, kNow - 59);
    second.title = QStringLiteral("Second");
    const VelmoraContentState tie = velmora_island::pinned(stateOf({task(2, CodexTaskPhase::idle, kNow - 9000), first, second}), kNow);
    EXPECT_EQ(velmora_island::beaconTimeText(tie, kNow), compactElapsedText(kNow - 59, kNow));
    // The short text counts whole minutes, so 59 s reads 0m, while the spoken label calls the same
    // age now.
    EXPECT_EQ(velmora_island::beaconTimeText(tie, kNow), QStringLiteral("0m"));
    EXPECT_EQ(velmora_island::beaconTimeLabel(tie, kNow), QStringLiteral("Latest task update, First, updated now"));
    const VelmoraContentState hour = velmora_island::pinned(stateOf({task(0, CodexTaskPhase::idle, kNow - 3600)}), kNow);
    EXPECT_EQ(velmora_island::beaconTimeText(hour, kNow), QStringLiteral("1h"));
}

TEST_F(IslandPieces, RingsShowTheFirstSixSlotsAndDimUntrustedOnes)
{
    using Phase = CodexTaskPhase;
    const VelmoraContentState none = velmora_island::pinned(stateOf({}), kNow);
    // An empty roster still gives a full ring: the dots stay in place and are dimmed.
    for (const auto& dot : velmora_island::smallRingDots(none))
        EXPECT_TRUE(dot.faint);
    EXPECT_EQ(velmora_island::smallRingLabel(none), none.activitySummary(kNow));

    // three tasks: top, upper right and lower right coloured, the rest dim
    const auto three = velmora_island::smallRingDots(
        velmora_island::pinned(stateOf({task(0, Phase::error), task(1, Phase::complete), task(2, Phase::unknown)}), kNow));
    // The slots run clockwise from the top around (14, 14). Slots 1 and 5, at x = 21 and x = 7,
    // mirror each other across the middle.
    EXPECT_EQ(three[0].center, QPointF(14, 6));
    EXPECT_EQ(three[1].center, QPointF(21, 10));
    EXPECT_EQ(three[2].center, QPointF(21, 18));
    EXPECT_EQ(three[5].center, QPointF(7, 10));
    EXPECT_EQ(three[0].diameter, 5);
    EXPECT_EQ(three[0].color, VelmoraSystemColor::red());
    EXPECT_EQ(three[1].color, VelmoraSystemColor::green());
    // an unknown phase is always dim; so are the empty slots
    EXPECT_TRUE(three[2].faint);
    EXPECT_TRUE(three[3].faint);
    // QColor stores its channels as integers, so 0.16 does not come back exactly and needs a
    // tolerance.
    EXPECT_NEAR(three[3].color.alphaF(), 0.16, 0.005);

    // a working task turns dim (not grey) at the second its freshness passes
    const VelmoraContentState working = stateOf({task(0, Phase::thinking, kNow - 10, kNow - 10)});
    // The ring differs from the headline colour here. When freshness passes, the headline turns to
    // the status grey, while the dot keeps its place and falls to the faint alpha of an empty
    // slot.
    EXPECT_FALSE(velmora_island::smallRingDots(velmora_island::pinned(working, kNow + 49))[0].faint);
    const auto stale = velmora_island::smallRingDots(velmora_island::pinned(working, kNow + 50))[0];
    EXPECT_TRUE(stale.faint);
    EXPECT_NEAR(stale.color.alphaF(), 0.16, 0.005);

    const VelmoraContentState unavailable = velmora_island::pinned(stateOf({}, true), kNow);
    // Both rings append the same ending when agent activity is unavailable. The checks look at the
    // beginning and the end, so the wording of the summary between them can change without
    // breaking this test.
    EXPECT_TRUE(velmora_island::smallRingLabel(unavailable).endsWith(QStringLiteral(", additional agent activity unavailable")));
    EXPECT_TRUE(velmora_island::largeRingLabel(unavailable).startsWith(QStringLiteral("Six task status beacons, ")));
    EXPECT_TRUE(velmora_island::largeRingLabel(unavailable).endsWith(QStringLiteral(", additional agent activity unavailable")));
}

TEST_F(IslandPieces, BeaconTimeCellsAreSpokenPerSlot)
{
    // Slots are counted from 0 in code and from 1 in speech, so slot 2 is Beacon 3.
    EXPECT_EQ(velmora_island::cellAccessibilityLabel(std::nullopt, 2, kNow), QStringLiteral("Beacon 3, no tracked task"));
    // An update time of 0 stands for no known update and is spoken as a dash, not as an age
    // counted from 1970.
    CodexTaskSnapshot never = task(0, CodexTaskPhase::idle, 0);
    never.title = QStringLiteral("Ship it");
    EXPECT_EQ(velmora_island::cellAccessibilityLabel(never, 0, kNow), QStringLiteral("Beacon 1, Ship it, updated \u2014"));
    // A time ahead of the present, as from a device whose clock runs fast, reads as now and not as
    // a negative age.
    never.updatedAtEpochSeconds = kNow + 500;
    EXPECT_EQ(velmora_island::cellAccessibilityLabel(never, 5, kNow), QStringLiteral("Beacon 6, Ship it, updated now"));

    const auto cells = velmora_island::timeCells(
        velmora_island::pinned(stateOf({task(0, CodexTaskPhase::idle, kNow - 7200), task(1, CodexTaskPhase::idle, kNow - 30)}), kNow));
    EXPECT_FALSE(cells[0].isEmpty);
    EXPECT_EQ(cells[0].text, compactAgeText(kNow - 7200, kNow));
    EXPECT_EQ(cells[1].text, QStringLiteral("now"));
    // Slots without a task are returned as empty cells and not left out, so a cell's index keeps
    // matching its beacon number.
    for (int i = 2; i < 6; ++i) {
        EXPECT_TRUE(cells[std::size_t(i)].isEmpty);
        EXPECT_EQ(cells[std::size_t(i)].text, QStringLiteral("\u2014"));
        EXPECT_EQ(cells[std::size_t(i)].accessibleName, QStringLiteral("Beacon %1, no tracked task").arg(i + 1));
    }
    // the ages move with the timeline entry
    const auto later = velmora_island::timeCells(velmora_island::pinned(
        stateOf({task(0, CodexTaskPhase::idle, kNow - 7200), task(1, CodexTaskPhase::idle, kNow - 30)}), kNow + 3600));
    // The roster is the same as before and timeCells() gets no time, so the change of text comes
    // from pinned() alone: the update that was 30 s old is now 3630 s old.
    EXPECT_EQ(later[1].text, compactAgeText(kNow - 30, kNow + 3600));
}

TEST_F(IslandPieces, TaskListShowsRowsInRosterOrder)
{
    // Seven tasks are more than the limit of 4 used below, so the list has to be cut. They have no
    // observation, so no deadline can remove a row.
    QList<CodexTaskSnapshot> seven;
    for (int i = 0; i < 7; ++i)
        seven.append(task(i, CodexTaskPhase::thinking));
    const VelmoraContentState pinned = velmora_island::pinned(stateOf(seven), kNow);
    const VelmoraIslandTaskList four = velmora_island::taskList(pinned, 4);
    ASSERT_EQ(four.rows.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(four.rows[i].id, QStringLiteral("task-%1").arg(i));
    EXPECT_FALSE(four.showsWaitingRow);

    const VelmoraIslandTaskList none = velmora_island::taskList(pinned, 0);
    EXPECT_TRUE(none.rows.isEmpty());
    // The waiting row stands for an empty roster. A limit of 0 hides the rows of seven existing
    // tasks, which is not the same as waiting for the first one.
    EXPECT_FALSE(none.showsWaitingRow);
    // A negative limit behaves like 0 and does not reach into the list from its end.
    EXPECT_TRUE(velmora_island::taskList(pinned, -3).rows.isEmpty());

    const VelmoraIslandTaskList waiting = velmora_island::taskList(velmora_island::pinned(stateOf({}, true), kNow), 4);
    EXPECT_TRUE(waiting.showsWaitingRow);
    EXPECT_TRUE(waiting.showsUnavailable);

    // a task observed an hour before leaves the list at that second
    const VelmoraContentState observed = stateOf({task(0, CodexTaskPhase::thinking, kNow - 10, kNow - 10)});
    // The hour runs from the observation: kNow - 10 + 3600 is kNow + 3590. The task stopped being
    // fresh at kNow + 50 and still keeps its row until then, so stale and gone are two separate
    // steps.
    EXPECT_EQ(velmora_island::taskList(velmora_island::pinned(observed, kNow + 3589), 4).rows.size(), 1);
    EXPECT_TRUE(velmora_island::taskList(velmora_island::pinned(observed, kNow + 3590), 4).rows.isEmpty());

    // at the second freshness passes the row says so, in grey, and keeps the last observed phase
    CodexTaskSnapshot working = task(0, CodexTaskPhase::thinking, kNow - 10, kNow - 10);
    // Unlike the list, a single row takes the task and the time directly, so nothing is pinned
    // here.
    const VelmoraIslandTaskRow freshRow = velmora_island::taskRow(working, kNow + 49);
    EXPECT_FALSE(freshRow.showsActivityUnknown);
    EXPECT_EQ(freshRow.dotColor, VelmoraSystemColor::blue());
    const VelmoraIslandTaskRow staleRow = velmora_island::taskRow(working, kNow + 50);
    EXPECT_TRUE(staleRow.showsActivityUnknown);
    EXPECT_EQ(staleRow.dotColor, velmora_island::statusGrey());
    EXPECT_EQ(staleRow.accessibleName,
              QStringLiteral("Activity unknown, last observed Working, updated ") + compactAgeText(kNow - 10, kNow + 50));
}

TEST_F(IslandPieces, ProvidersKeepTheirAccentColours)
{
    EXPECT_EQ(velmora_island::accentColor(AgentProvider::claude), srgbColor(0.88, 0.46, 0.34));
    // These pairs are compared with each other and not with a fixed colour, so a shared accent can
    // change without touching the test, as long as both providers change together.
    EXPECT_EQ(velmora_island::accentColor(AgentProvider::antigravity), velmora_island::accentColor(AgentProvider::codebuddy));
    EXPECT_EQ(velmora_island::accentColor(AgentProvider::codex), velmora_island::accentColor(AgentProvider::cursor));
    EXPECT_EQ(velmora_island::accentColor(AgentProvider::grok), velmora_island::accentColor(AgentProvider::opencode));
    EXPECT_EQ(velmora_island::accentColor(AgentProvider::qoder), VelmoraSystemColor::mint());
}

TEST_F(IslandPieces, ExpandedAndLockScreenFramesPerVariant)
{
    const VelmoraContentState state = stateOf({task(0, CodexTaskPhase::thinking)});
    // The labels of the frames that are not usage frames end in this text, so it is taken for the
    // same state and the same second that are given to expandedFrame().
    const QString summary = state.activitySummary(kNow);
    using C = VelmoraIslandSurfaceContent;
    struct Case {
        VelmoraVariant variant;
        C content;
        double horizontalPadding;
        double minimumHeight;
        // When it equals minimumHeight the frame has a fixed height. Without a value the frame can
        // grow with its content.
        std::optional<double> maximumHeight;
        // Left empty for the usage frames, whose names begin with a display name from the catalog.
        // For those the loop checks the ending alone.
        QString label;
    };
    // In the paceLanes row the 100 is the last argument that the loop passes to expandedFrame(),
    // so changing it there means changing it here too.
    const Case cases[] = {
        {VelmoraVariant::dailyBudgetV2, C::usage, 0, 154, 154, {}},
        {VelmoraVariant::paceLanes, C::usage, 0, 100 + 58, 100 + 58, {}},
        {VelmoraVariant::billingHeatmap, C::usage, 0, 154, std::nullopt, {}},
        {VelmoraVariant::beacon, C::beaconGlyph, 16, 142, 142, QStringLiteral("Beacon Dynamic Island preview, ") + summary},
        {VelmoraVariant::beaconTimes, C::beaconTimes, 16, 124, std::nullopt,
         QStringLiteral("Beacon Times Dynamic Island preview, ") + summary},
        {VelmoraVariant::chatTimes, C::chatTimes, 16, 156, 156, QStringLiteral("Recent Tasks Dynamic Island preview, ") + summary},
        {VelmoraVariant::resetCreditsWidget, C::nothing, 16, 132, std::nullopt,
         QStringLiteral("Expanded Dynamic Island preview, ") + summary},
        {VelmoraVariant::weeklyUsageWidget, C::homeWidget, 16, 132, std::nullopt,
         QStringLiteral("Expanded Dynamic Island preview, ") + summary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.variant).toStdString());
        const VelmoraExpandedFrame frame = velmora_island::expandedFrame(c.variant, state, kNow, 100);
        EXPECT_EQ(frame.content, c.content);
        EXPECT_EQ(frame.horizontalPadding, c.horizontalPadding);
        EXPECT_EQ(frame.minimumHeight, c.minimumHeight);
        EXPECT_EQ(frame.maximumHeight, c.maximumHeight);
        if (!c.label.isEmpty()) {
            EXPECT_EQ(frame.accessibleName, c.label);
        } else {
            EXPECT_TRUE(frame.accessibleName.endsWith(QStringLiteral(" Dynamic Island preview")));
        }
    }
    // The second daily budget variant borrows the name of dailyBudget, just as its compact pieces
    // borrow that variant's usage views.
    EXPECT_TRUE(velmora_island::expandedFrame(VelmoraVariant::dailyBudgetV2, state, kNow, 0)
                    .accessibleName.startsWith(velmora_surface_catalog::descriptor(VelmoraVariant::dailyBudget)->displayName));

    // The expanded surface chosen in the preferences wins when the island can show it.
    VelmoraIslandPreferences preferences;
    // With no expanded surface chosen, the variant passed in is used as it is.
    EXPECT_EQ(velmora_island::expandedVariant(preferences, VelmoraVariant::dailyBudgetV2), VelmoraVariant::dailyBudgetV2);
    preferences.expanded = VelmoraSurfaceID::beacon;
    EXPECT_EQ(velmora_island::expandedVariant(preferences, VelmoraVariant::dailyBudgetV2), VelmoraVariant::beacon);
    preferences.expanded = VelmoraSurfaceID::resetCredits;
    // resetCredits is a choice that the expanded island cannot show, so the variant passed in
    // stays, as if nothing had been chosen.
    EXPECT_EQ(velmora_island::expandedVariant(preferences, VelmoraVariant::paceLanes), VelmoraVariant::paceLanes);

    struct Lock {
        VelmoraVariant variant;
        C content;
        double padding;
        bool darkBlue;
    };
    // Neither padding nor background can be worked out from the other columns at a glance. Usage
    // and home widget content have no padding and the rest have 16, while the dark blue goes by
    // variant: beaconTimes has it, and beacon, with the same padding, is black.
    const Lock locks[] = {
        {VelmoraVariant::resetSignalWidget, C::taskSummary, 16, true},
        {VelmoraVariant::beacon, C::beaconGlyph, 16, false},
        {VelmoraVariant::beaconTimes, C::beaconTimes, 16, true},
        {VelmoraVariant::dashboard, C::chatTimes, 16, false},
        {VelmoraVariant::dailyBudgetV2, C::usage, 0, false},
        {VelmoraVariant::chatRecencyWidget, C::homeWidget, 0, true},
    };
    for (const Lock& c : locks) {
        SCOPED_TRACE(rawValue(c.variant).toStdString());
        // The frame depends on the variant alone. No state or time goes in, so the spoken name has
        // no activity summary, unlike that of the expanded frame.
        const VelmoraLockScreenFrame frame = velmora_island::lockScreenFrame(c.variant);
        EXPECT_EQ(frame.content, c.content);
        EXPECT_EQ(frame.padding, c.padding);
        EXPECT_EQ(frame.minimumHeight, 148);
        EXPECT_EQ(frame.background, c.darkBlue ? srgbColor(0.025, 0.055, 0.085) : QColor(Qt::black));
        EXPECT_EQ(frame.accessibleName, velmora_surface_catalog::descriptor(c.variant)->displayName +
                                            QStringLiteral(" Lock Screen Live Activity preview"));
    }
    EXPECT_EQ(velmora_island::lockScreenFrame(VelmoraVariant::beacon).surfaceHeight, 126);
}

TEST_F(IslandPieces, EverySymbolThePiecesDrawIsBundled)
{
    // The summary surfaces' symbols, the recent tasks glyph, the brand, the unavailable label and
    // the compact usage glyph without usage.
    QStringList names;
    // These two names are asked from the code that picks them, so a new symbol there is checked
    // without an edit. The names added below are written out by hand and have to be kept in step
    // with the pieces that draw them.
    for (VelmoraVariant variant : {VelmoraVariant::weeklyUsageWidget, VelmoraVariant::chatRecencyWidget})
        names << velmora_island::complicationPiece(Complication::automatic, Side::left, variant).symbolName;
    names << QStringLiteral("list.bullet") << QStringLiteral("terminal.fill") << QStringLiteral("questionmark.circle")
          << QStringLiteral("exclamationmark.circle");
    for (const QString& name : names)
        EXPECT_TRUE(velmora_symbol_image::iconFile(name).has_value()) << name.toStdString();
}
