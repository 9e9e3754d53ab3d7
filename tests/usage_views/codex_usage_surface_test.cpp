/*
 * Checks what CodexUsageSurface works out before anything is painted: header, content kind, focus
 * window, drawing time, messages, reset times and the spoken summary. The tests build a snapshot
 * from the shared fixtures, wrap it with state(), pair it with descriptorOf(kind) and a
 * presentation, and ask the surface at the fixed time kNow, so no real clock is read. Many of them
 * run through a table of rows, and headers are squeezed into short codes by headerCode() so that a
 * whole table stays readable. The two tests at the end cover the free functions that say which
 * kinds are drawn and which QML view a surface gets.
 */
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"
#include "VelmoraRelay/usage_views/codex_usage_surface.h"

#include "support/language_scope.h"
#include "usage_fixtures.h"

#include <gtest/gtest.h>

#include <array>

namespace velmora {
namespace {

using namespace usage_fixtures;
using Kind = VelmoraSurfaceSemanticContract;
using P = CodexUsagePresentation;

// Adds nothing to its base class. The expected messages, notes and summaries are literal English,
// so the tests need English to be the language in force while they run.
class CodexUsageSurfaceTest : public test_support::LanguageTest {};

// Picks the catalog entry for a contract. Kinds that are not listed, sevenDayAllowance among them,
// fall to weeklyUsage, so descriptorOf() has to swap that kind for dailyBudget before it calls
// this.
VelmoraSurfaceID idOf(Kind kind)
{
    switch (kind) {
    case Kind::paceCompare: return VelmoraSurfaceID::paceCompare;
    case Kind::runway: return VelmoraSurfaceID::runway;
    case Kind::resetProjection: return VelmoraSurfaceID::resetProjection;
    case Kind::orbitBudget: return VelmoraSurfaceID::orbitBudget;
    case Kind::rationGrid: return VelmoraSurfaceID::rationGrid;
    case Kind::dailyBudget: return VelmoraSurfaceID::dailyBudget;
    case Kind::billingHeatmap: return VelmoraSurfaceID::billingHeatmap;
    // Because of this default the compiler does not report a newly added kind. Without a case of
    // its own it would quietly be tested with the weekly usage entry.
    default: return VelmoraSurfaceID::weeklyUsage;
    }
}

// A descriptor of the kind; the seven-day allowance has no catalog entry of its own, so it is the
// weekly budget's entry with that contract.
VelmoraSurfaceDescriptor descriptorOf(Kind kind)
{
    VelmoraSurfaceDescriptor d = descriptor(idOf(kind == Kind::sevenDayAllowance ? Kind::dailyBudget : kind));
    // Overwrites the contract for whatever kind is asked. Everything else, the display name
    // included, stays that of the catalog entry, so a seven-day descriptor still carries the daily
    // budget's other fields.
    d.semanticContract = kind;
    return d;
}

// Usage every kind can draw: windows, a weekly allowance and a billing day with tokens.
CodexUsageSnapshot drawableEverywhere()
{
    CodexUsageSnapshot s = codexSnapshot();
    // Both this allowance and the billing day below are needed: codexSnapshot() alone leaves the
    // orbit budget and the heat map without anything to draw, as the table in
    // DrawableUsageByKindAndAvailability shows.
    s.allowanceWindows = {{CodexUsageHorizon::week, 0.4}};
    CodexUsageDay day;
    day.tokenCount = 1200;
    s.billingDays = {day};
    return s;
}

// "H" usage header, "c" compact, "n" no remaining label, "65" minimum scale 0.65; "S" single-line
// header; "W" widget header; "-" none.
QString headerCode(const CodexUsageSurfaceHeader& h)
{
    // The flags matter for the usage header only. The other three kinds return one letter whatever
    // compact, showsRemainingOnRight or the text scale say.
    switch (h.kind) {
    case CodexUsageSurfaceHeaderKind::none: return QStringLiteral("-");
    case CodexUsageSurfaceHeaderKind::singleLine: return QStringLiteral("S");
    case CodexUsageSurfaceHeaderKind::widgetHeader: return QStringLiteral("W");
    case CodexUsageSurfaceHeaderKind::usageHeader: break;
    }
    // Suffixes are added in a fixed order, so the table must spell them that way. A compact header
    // with the remaining label and a reduced scale reads "Hc65"; a compact one without the label
    // reads "Hcn".
    QString code = QStringLiteral("H");
    if (h.compact)
        code += u'c';
    if (!h.showsRemainingOnRight)
        code += u'n';
    // The suffix is added for any factor other than exactly 1.0.
    if (h.minimumTextScaleFactor != 1.0)
        code += QStringLiteral("65");
    return code;
}

// Crosses eight kinds with every presentation. The same snapshot serves all of them, so a
// difference between two codes comes from the kind or the presentation and not from the usage.
TEST_F(CodexUsageSurfaceTest, HeaderOfEveryKindAndPresentationWithDrawableUsage)
{
    struct Row {
        Kind kind;
        // Indexed by int(p), so the codes must keep the order of the presentation enum. A further
        // presentation needs a further code in every row, or the lookup would run past the array.
        std::array<const char*, 6> codes; // homeSmall ... lockScreen
    };
    const Row rows[] = {
        {Kind::paceCompare, {"Hcn", "Hn", "H", "H", "Hcn", "H"}},
        {Kind::runway, {"Hc", "H", "H", "H", "Hc", "H"}},
        {Kind::resetProjection, {"Hcn", "Hn", "Hn", "Hn", "Hcn", "Hn"}},
        {Kind::orbitBudget, {"Hcn", "Hn", "Hn", "Hn", "-", "Hn"}},
        {Kind::rationGrid, {"Hc", "H", "H", "H", "Hc", "H"}},
        {Kind::dailyBudget, {"Hc65", "H", "H", "H", "-", "-"}},
        {Kind::sevenDayAllowance, {"Hcn", "S", "S", "S", "-", "-"}},
        {Kind::billingHeatmap, {"W", "Hn", "Hn", "Hn", "Hcn", "Hn"}},
    };
    for (const Row& row : rows) {
        for (const P p : codex_usage_presentation::allCases()) {
            const CodexUsageSurface surface(state(drawableEverywhere()), descriptorOf(row.kind), p);
            // Asserted before the header is compared, because the header also depends on whether
            // there is something to draw. An undrawable snapshot would check the codes of the
            // unavailable view instead, which belong to the next test.
            ASSERT_TRUE(surface.hasDrawableUsage(kNow)) << int(row.kind);
            EXPECT_EQ(headerCode(surface.header(kNow)), QLatin1String(row.codes[int(p)]))
                << "kind " << int(row.kind) << " presentation " << rawValue(p).toStdString();
        }
    }
}

TEST_F(CodexUsageSurfaceTest, SurfacesWithoutDrawableUsageShowTheUsageHeaderAboveTheUnavailableView)
{
    // No week window: the weekly budgets cannot draw, and then keep a usage header where the
    // drawable case has none; no token days: the heat map drops its widget header.
    const CodexUsageSnapshot fiveHourOnly = snapshot({window(CodexUsageHorizon::fiveHour, 0.2, 0.5, 300)});
    struct Row {
        Kind kind;
        P presentation;
        const char* header;
    };
    // Compare with the table of the test above: the daily budget on the lock screen goes from "-"
    // to "H", and the small heat map from "W" to "Hcn". The daily and orbit budgets stay without a
    // header in the island even when nothing can be drawn.
    const Row rows[] = {
        {Kind::dailyBudget, P::lockScreen, "H"},
        {Kind::sevenDayAllowance, P::dynamicIsland, "Hcn"},
        {Kind::sevenDayAllowance, P::lockScreen, "Hn"},
        {Kind::dailyBudget, P::dynamicIsland, "-"},
        {Kind::orbitBudget, P::dynamicIsland, "-"},
        {Kind::billingHeatmap, P::homeSmall, "Hcn"},
    };
    for (const Row& row : rows) {
        const CodexUsageSurface surface(state(fiveHourOnly), descriptorOf(row.kind), row.presentation);
        EXPECT_FALSE(surface.hasDrawableUsage(kNow)) << int(row.kind);
        // The content kind must agree with hasDrawableUsage(): when that is false the surface
        // switches to the unavailable view, whatever its own kind is.
        EXPECT_EQ(surface.contentKind(kNow), CodexUsageSurfaceContentKind::unavailable);
        EXPECT_EQ(headerCode(surface.header(kNow)), QLatin1String(row.header)) << int(row.kind);
        EXPECT_FALSE(surface.showsStalenessNote(kNow));
    }
}

TEST_F(CodexUsageSurfaceTest, StackSpacingFollowsThePresentationAndTheHeatMapKeepsItsOwn)
{
    // Indexed by int(p) like the header codes. At index 0 the runway expects 3 and the heat map 2;
    // at index 4 they expect 7 and 2, so only the runway follows the presentation.
    const double spacing[] = {3, 5, 10, 10, 7, 10};
    for (const P p : codex_usage_presentation::allCases()) {
        EXPECT_EQ(CodexUsageSurface(state(codexSnapshot()), descriptorOf(Kind::runway), p).stackSpacing(), spacing[int(p)]);
        EXPECT_EQ(CodexUsageSurface(state(codexSnapshot()), descriptorOf(Kind::billingHeatmap), p).stackSpacing(), 2);
    }
}

TEST_F(CodexUsageSurfaceTest, DrawableUsageByKindAndAvailability)
{
    // There are no rate-limit windows here, only a five-hour allowance. A drawable orbit budget
    // therefore proves that its rings come from the allowances and that one of them is enough.
    CodexUsageSnapshot sessionAllowanceOnly = snapshot({});
    sessionAllowanceOnly.allowanceWindows = {{CodexUsageHorizon::fiveHour, 0.3}};
    CodexUsageSnapshot failed = codexSnapshot();
    // The windows are left in place, so the pace lanes could be drawn from the data. The refusal
    // comes from the availability alone.
    failed.availability = CodexUsageAvailability::error;
    CodexUsageSnapshot fractionDay = snapshot({});
    CodexUsageDay day;
    // The token count is left unset: a day that has only a fraction must be enough for the heat
    // map, next to the token day used in drawableEverywhere().
    day.actualFraction = 0.2;
    fractionDay.billingDays = {day};
    CodexUsageSnapshot stale = codexSnapshot();
    // The window's reset passed one second ago. Lapsed windows make the usage stale but do not
    // remove it, so the projection still draws.
    stale.windows[0].resetAtEpochSeconds = kNow - 1;

    struct Row {
        const char* name;
        std::optional<CodexUsageSnapshot> usage;
        Kind kind;
        bool drawable;
        CodexUsageSurfaceContentKind content;
    };
    const Row rows[] = {
        {"no usage", std::nullopt, Kind::paceCompare, false, CodexUsageSurfaceContentKind::unavailable},
        {"error", failed, Kind::paceCompare, false, CodexUsageSurfaceContentKind::unavailable},
        {"windows", codexSnapshot(), Kind::paceCompare, true, CodexUsageSurfaceContentKind::paceLanes},
        {"runway", codexSnapshot(), Kind::runway, true, CodexUsageSurfaceContentKind::runwayCurve},
        {"stale keeps drawing", stale, Kind::resetProjection, true, CodexUsageSurfaceContentKind::resetProjection},
        {"no windows", snapshot({}), Kind::resetProjection, false, CodexUsageSurfaceContentKind::unavailable},
        {"session ring only", sessionAllowanceOnly, Kind::orbitBudget, true, CodexUsageSurfaceContentKind::orbitBudget},
        {"no rings with a value", codexSnapshot(), Kind::orbitBudget, false, CodexUsageSurfaceContentKind::unavailable},
        {"day with a fraction", fractionDay, Kind::billingHeatmap, true, CodexUsageSurfaceContentKind::billingHeatmap},
        {"no billing days", codexSnapshot(), Kind::billingHeatmap, false, CodexUsageSurfaceContentKind::unavailable},
    };
    for (const Row& row : rows) {
        const CodexUsageSurface surface(state(row.usage), descriptorOf(row.kind), P::homeMedium);
        // Both answers are checked for each row because callers can ask either. In the table the
        // content is unavailable exactly where drawable is false.
        EXPECT_EQ(surface.hasDrawableUsage(kNow), row.drawable) << row.name;
        EXPECT_EQ(surface.contentKind(kNow), row.content) << row.name;
    }
}

TEST_F(CodexUsageSurfaceTest, FocusWindowByKind)
{
    // The last argument is the window's length in minutes: 1440 for a day, 10080 for seven days
    // and 300 for five hours.
    const CodexUsageWindow today = window(CodexUsageHorizon::today, 0.1, 0.1, 1440);
    const CodexUsageWindow week = window(CodexUsageHorizon::week, 0.3, 0.3, 10080);
    const CodexUsageWindow fiveHour = window(CodexUsageHorizon::fiveHour, 0.5, 0.5, 300);
    struct Row {
        QList<CodexUsageWindow> windows;
        Kind kind;
        std::optional<CodexUsageHorizon> focus;
    };
    // The window wanted is often not the first in the list, so a surface that simply took the
    // first would fail. Pace lanes pick five hours from the third place, the runway takes the week
    // when there is no five-hour window and today when there is neither, and the projection
    // prefers the week although five hours is present.
    const Row rows[] = {
        {{today, week, fiveHour}, Kind::paceCompare, CodexUsageHorizon::fiveHour},
        {{today, week}, Kind::runway, CodexUsageHorizon::week},
        {{today}, Kind::runway, CodexUsageHorizon::today},
        {{today, week, fiveHour}, Kind::resetProjection, CodexUsageHorizon::week},
        {{today, fiveHour}, Kind::orbitBudget, CodexUsageHorizon::fiveHour},
        {{today, fiveHour}, Kind::dailyBudget, std::nullopt},
        {{today, week}, Kind::sevenDayAllowance, CodexUsageHorizon::week},
        {{}, Kind::paceCompare, std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<CodexUsageWindow> focus =
            CodexUsageSurface(state(snapshot(row.windows)), descriptorOf(row.kind), P::homeMedium).focusWindow();
        // Reduced to the horizon, so that a missing focus and a found one compare through the same
        // optional. The windows' other values play no part in the choice being checked.
        EXPECT_EQ(focus ? std::optional(focus->horizon) : std::nullopt, row.focus) << int(row.kind);
    }
}

TEST_F(CodexUsageSurfaceTest, DrawingTimeOfSamplesReferenceDatesAndTheHeatMap)
{
    CodexUsageSnapshot sample = codexSnapshot();
    sample.isSample = true;
    // The generation time and the presentation time below are 50,000,000 seconds apart, so each
    // expectation shows which of the two the surface used.
    sample.generatedAtEpochSeconds = 1'600'000'000;
    VelmoraContentState sampleState = state(sample);
    sampleState.presentationEpochSeconds = 1'650'000'000;

    // A sample is drawn at its generation time whatever the date, except on the heat map.
    EXPECT_EQ(CodexUsageSurface(sampleState, descriptorOf(Kind::runway), P::homeSmall, kNow + 500).drawingEpochSeconds(kNow),
              1'600'000'000);
    // For the heat map the state's presentation time beats both the sample's generation time and
    // the clock passed in.
    EXPECT_EQ(CodexUsageSurface(sampleState, descriptorOf(Kind::billingHeatmap), P::homeSmall).drawingEpochSeconds(kNow),
              1'650'000'000);
    // Live usage: the reference date when given, else the clock.
    EXPECT_EQ(CodexUsageSurface(state(codexSnapshot()), descriptorOf(Kind::runway), P::homeSmall, kNow + 500)
                  .drawingEpochSeconds(kNow),
              kNow + 500);
    EXPECT_EQ(CodexUsageSurface(state(codexSnapshot()), descriptorOf(Kind::runway), P::homeSmall).drawingEpochSeconds(kNow),
              kNow);
    // The heat map raises the clock to the state's minimum presentation time.
    VelmoraContentState floored = state(codexSnapshot());
    // The floor lies 90 seconds after the clock, so the later of kNow and kNow + 90 is drawn.
    floored.minimumPresentationEpochSeconds = kNow + 90;
    EXPECT_EQ(CodexUsageSurface(floored, descriptorOf(Kind::billingHeatmap), P::homeSmall).drawingEpochSeconds(kNow),
              kNow + 90);
}

TEST_F(CodexUsageSurfaceTest, UnavailableMessageFallsBackToTheKindsDefault)
{
    CodexUsageSnapshot withMessage = snapshot({});
    // This snapshot has no windows and no billing days either. The text it carries must still win
    // over the default of the kind.
    withMessage.message = QStringLiteral("Rate limits are paused.");
    CodexUsageSnapshot emptyMessage = snapshot({});
    // The message is set but empty, which must count as no message. Otherwise the unavailable view
    // would show a blank line.
    emptyMessage.message = QString();
    struct Row {
        std::optional<CodexUsageSnapshot> usage;
        Kind kind;
        const char* message;
    };
    // Three defaults are told apart: no usage at all waits for the relay, the heat map speaks of
    // daily tokens, and the runway of rate-limit windows. The last two rows share one snapshot, so
    // only the kind changes the text.
    const Row rows[] = {
        {std::nullopt, Kind::paceCompare, "Waiting for live usage from the Mac relay."},
        {withMessage, Kind::billingHeatmap, "Rate limits are paused."},
        {emptyMessage, Kind::billingHeatmap, "Daily token usage is not available for this account."},
        {emptyMessage, Kind::runway, "No supported live rate-limit window is available."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CodexUsageSurface(state(row.usage), descriptorOf(row.kind), P::homeSmall).unavailableMessage(),
                  QLatin1String(row.message));
    // Without usage the snapshot says so itself and is unavailable.
    const CodexUsageSurface waiting(state(std::nullopt), descriptorOf(Kind::paceCompare), P::homeSmall);
    EXPECT_EQ(waiting.usageSnapshot(kNow).availability, CodexUsageAvailability::unavailable);
    // The generation time is the time passed to the call, so asking again later gives a later one.
    EXPECT_EQ(waiting.usageSnapshot(kNow).generatedAtEpochSeconds, kNow);
}

TEST_F(CodexUsageSurfaceTest, StalenessNoteShowsForStaleDrawableUsageExceptTheLockScreenWeeklyBudget)
{
    CodexUsageSnapshot stale = codexSnapshot();
    // Just one window has lapsed, a minute ago. That is enough to show the note for the whole
    // surface.
    stale.windows[1].resetAtEpochSeconds = kNow - 60;
    const CodexUsageSurface lanes(state(stale), descriptorOf(Kind::paceCompare), P::homeMedium);
    EXPECT_TRUE(lanes.showsStalenessNote(kNow));
    EXPECT_EQ(lanes.stalenessText(kNow), QStringLiteral("Last known · just now"));
    EXPECT_FALSE(CodexUsageSurface(state(stale), descriptorOf(Kind::dailyBudget), P::lockScreen).showsStalenessNote(kNow));
    // The same kind and presentation as above with no window lapsed, which shows that the note
    // comes from the lapsed reset and not from the surface.
    EXPECT_FALSE(CodexUsageSurface(state(codexSnapshot()), descriptorOf(Kind::paceCompare), P::homeMedium)
                     .showsStalenessNote(kNow));
    // The summary starts with the same text.
    EXPECT_TRUE(lanes.accessibilitySummary(kNow).startsWith(QStringLiteral("Last known · just now. ")))
        << lanes.accessibilitySummary(kNow).toStdString();
}

TEST_F(CodexUsageSurfaceTest, ExpectedAndBankedResetsFromTheSignalOrTheMarkers)
{
    CodexUsageResetMarkers markers;
    markers.expectedResetEpochSeconds = kNow + 3600;
    markers.bankedResetEpochSeconds = kNow + 7200;
    // The signal counts as fresh for ten minutes only, although the resets it announces lie one
    // and two hours ahead. This lets the checks below reach the freshness limit while the reset is
    // still to come.
    markers.signalFreshUntilEpochSeconds = kNow + 600;
    // One expiry has passed and the two others are out of order. The surface drops the first and
    // keeps the given order, so kNow + 10 stays before kNow + 5.
    markers.creditExpiryEpochSeconds = {kNow - 5, kNow + 10, kNow + 5};
    VelmoraContentState withMarkers = state(codexSnapshot());
    withMarkers.usageResetMarkers = markers;

    const CodexUsageSurface fromMarkers(withMarkers, descriptorOf(Kind::dailyBudget), P::homeLarge);
    EXPECT_EQ(fromMarkers.expectedResetEpochSeconds(kNow), kNow + 3600);
    EXPECT_EQ(fromMarkers.bankedResetEpochSeconds(kNow), kNow + 7200);
    EXPECT_EQ(fromMarkers.creditExpiryEpochSeconds(kNow), (QList<std::int64_t>{kNow + 10, kNow + 5}));
    // Fresh until the signal's horizon (inclusive), and only for a reset still ahead.
    EXPECT_EQ(fromMarkers.expectedResetEpochSeconds(kNow + 600), kNow + 3600);
    // One second past the horizon the answer is gone, though the reset itself is still 2999
    // seconds away. Freshness and a reset that lies ahead are separate conditions, and both must
    // hold.
    EXPECT_EQ(fromMarkers.expectedResetEpochSeconds(kNow + 601), std::nullopt);
    VelmoraContentState passed = withMarkers;
    // Set on a copy, as withMarkers is used again below. A reset at exactly the time asked counts
    // as passed, so the comparison is strict, unlike the inclusive freshness limit.
    passed.usageResetMarkers->expectedResetEpochSeconds = kNow;
    EXPECT_EQ(CodexUsageSurface(passed, descriptorOf(Kind::dailyBudget), P::homeLarge).expectedResetEpochSeconds(kNow),
              std::nullopt);

    // A signal that has no matching announcement hides the markers' reset.
    CodexResetSignalSnapshot signal;
    // Only the fetch time is filled in, so the signal holds no announcement. The markers are still
    // in the state, yet they are not used to fill the gap.
    signal.fetchedAtEpochSeconds = kNow;
    const CodexUsageSurface withSignal(withMarkers, descriptorOf(Kind::dailyBudget), P::homeLarge, std::nullopt, signal);
    EXPECT_EQ(withSignal.expectedResetEpochSeconds(kNow), std::nullopt);
    EXPECT_EQ(withSignal.bankedResetEpochSeconds(kNow), std::nullopt);

    // Credits given by the caller win over the markers' expiries.
    CodexResetCreditsSnapshot credits;
    credits.availability = CodexResetCreditsAvailability::current;
    // The count says one while the same credit is listed twice. The expected list has its expiry
    // once, and none of the markers' expiries are mixed in.
    credits.availableCount = 1;
    CodexResetCredit credit;
    credit.expiresAtEpochSeconds = kNow + 99;
    credits.credits = QList<CodexResetCredit>{credit, credit};
    const CodexUsageSurface withCredits(withMarkers, descriptorOf(Kind::dailyBudget), P::homeLarge, std::nullopt,
                                        std::nullopt, credits);
    EXPECT_EQ(withCredits.creditExpiryEpochSeconds(kNow), (QList<std::int64_t>{kNow + 99}));
    // With neither markers nor credits the result is an empty list, so callers can loop over it
    // without a check.
    EXPECT_TRUE(CodexUsageSurface(state(codexSnapshot()), descriptorOf(Kind::dailyBudget), P::homeLarge)
                    .creditExpiryEpochSeconds(kNow)
                    .isEmpty());
}

TEST_F(CodexUsageSurfaceTest, AccessibilitySummaries)
{
    CodexUsageSnapshot rings = snapshot({});
    // A share of 1.4 must be read out as 100 percent, not 140. As no week allowance is given, the
    // summary also has to say that the weekly one is unavailable.
    rings.allowanceWindows = {{CodexUsageHorizon::fiveHour, 1.4}};
    CodexUsageSnapshot failed = codexSnapshot();
    failed.availability = CodexUsageAvailability::error;
    // NaN fails every ordered comparison, so a plain clamp can let it through. The summary must
    // still give a number, and it gives 0 percent remaining.
    CodexUsageSnapshot nanUsed = snapshot({window(CodexUsageHorizon::fiveHour, std::nan(""), 0.5, 300)});
    // 1 - 1.3 is -0.3, which must be raised to 0 before it is spoken.
    CodexUsageSnapshot overUsed = snapshot({window(CodexUsageHorizon::fiveHour, 1.3, 0.5, 300)});
    // The names are read from the descriptors, so these expectations follow a renamed catalog
    // entry. The projection row for codexSnapshot() spells its name out and would have to be
    // edited.
    const QString pace = descriptorOf(Kind::paceCompare).displayName;
    const QString projection = descriptorOf(Kind::resetProjection).displayName;
    const QString orbit = descriptorOf(Kind::orbitBudget).displayName;
    struct Row {
        std::optional<CodexUsageSnapshot> usage;
        Kind kind;
        QString summary;
    };
    const Row rows[] = {
        {std::nullopt, Kind::paceCompare, pace + QStringLiteral(", usage unavailable")},
        {failed, Kind::paceCompare, pace + QStringLiteral(", usage unavailable")},
        {codexSnapshot(), Kind::paceCompare, pace + QStringLiteral(", 38 percent remaining")},
        {overUsed, Kind::paceCompare, pace + QStringLiteral(", 0 percent remaining")},
        {nanUsed, Kind::paceCompare, pace + QStringLiteral(", 0 percent remaining")},
        {snapshot({}), Kind::resetProjection, projection + QStringLiteral(", usage unavailable")},
        {codexSnapshot(), Kind::resetProjection,
         QStringLiteral("Reset Projection, 7 days, 120% projected usage at reset, 20% over budget, At your current "
                        "average pace")},
        {rings, Kind::orbitBudget,
         orbit + QStringLiteral(", Weekly allowance unavailable, Session allowance, 100 percent used")},
        {codexSnapshot(), Kind::dailyBudget, QString()},
    };
    for (const Row& row : rows) {
        const QString summary =
            CodexUsageSurface(state(row.usage), descriptorOf(row.kind), P::homeMedium).accessibilitySummary(kNow);
        // The daily budget is matched by a fragment, so the summary in its row is not used. The
        // numbers fit the projection row: 30 percent used at 5 over pace means a pace of 25, and
        // 30 / 25 gives the projected 120 percent.
        if (row.kind == Kind::dailyBudget) {
            EXPECT_TRUE(summary.contains(QStringLiteral(", 30 percent of the weekly budget used, 5% over pace, the purple line")))
                << summary.toStdString();
            continue;
        }
        EXPECT_EQ(summary, row.summary);
    }
}

TEST_F(CodexUsageSurfaceTest, OnlyTheKindsWithTheirOwnViewAreDrawn)
{
    EXPECT_TRUE(codex_usage_surface::drawsKind(Kind::paceCompare));
    EXPECT_TRUE(codex_usage_surface::drawsKind(Kind::runway));
    EXPECT_TRUE(codex_usage_surface::drawsKind(Kind::resetProjection));
    EXPECT_TRUE(codex_usage_surface::drawsKind(Kind::orbitBudget));
    EXPECT_TRUE(codex_usage_surface::drawsKind(Kind::rationGrid));
    // Weekly usage is the one kind in this list without a view here, and the next test expects an
    // empty URL for its surface.
    EXPECT_FALSE(codex_usage_surface::drawsKind(Kind::weeklyUsage));
    EXPECT_TRUE(codex_usage_surface::drawsKind(Kind::dailyBudget));
    EXPECT_TRUE(codex_usage_surface::drawsKind(Kind::billingHeatmap));
    EXPECT_TRUE(codex_usage_surface::drawsKind(Kind::sevenDayAllowance));
}

TEST_F(CodexUsageSurfaceTest, OnlyTheSurfacesOfADrawnKindHaveTheUsageView)
{
    const QUrl usageView(QStringLiteral("qrc:/qt/qml/Velmora/UsageViews/UsageHomeWidgetSurface.qml"));
    // The orbit budget widget picks between the quota orbit and the usage surface itself.
    const QUrl orbitView(QStringLiteral("qrc:/qt/qml/Velmora/UsageViews/OrbitBudgetWidgetSurface.qml"));
    // An empty URL means that the surface has no usage view. The seven-day allowance has a surface
    // ID and a view, even though descriptorOf() borrows the daily budget's catalog entry for it.
    const struct {
        VelmoraSurfaceID surface;
        QUrl view;
    } cases[] = {
        {VelmoraSurfaceID::paceCompare, usageView}, {VelmoraSurfaceID::runway, usageView},
        {VelmoraSurfaceID::resetProjection, usageView}, {VelmoraSurfaceID::weeklyUsage, QUrl()},
        {VelmoraSurfaceID::orbitBudget, orbitView}, {VelmoraSurfaceID::rationGrid, usageView},
        {VelmoraSurfaceID::raceToReset, QUrl()}, {VelmoraSurfaceID::activeAgents, QUrl()},
        {VelmoraSurfaceID::dailyBudget, usageView}, {VelmoraSurfaceID::billingHeatmap, usageView},
        {VelmoraSurfaceID::sevenDayAllowance, usageView},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codex_usage_surface::viewURL(c.surface), c.view) << rawValue(c.surface).toStdString();
}

} // namespace
} // namespace velmora
