/*
 * Checks the pace-lane layout built from a usage snapshot: texts, colours, metrics per
 * presentation, lane heights, bar geometry and the spoken summary. Most tests make windows with
 * the fixtures, pass them through layoutOf at the fixed time kNow, and read the lanes back by
 * index in the order the windows were given. The others call the codex_pace_lanes helpers or the
 * free metrics and geometry functions directly. Expected texts are English literals, so the tests
 * share a fixture derived from LanguageTest.
 */
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_pace_lanes.h"

#include "support/language_scope.h"
#include "usage_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

using namespace usage_fixtures;
using P = CodexUsagePresentation;

class CodexPaceLanesTest : public test_support::LanguageTest {};

const VelmoraWidgetColorPreferences kColors = VelmoraWidgetColorPreferences::defaults();

// The line height is a fixed 14 instead of a measured font, so whether a lane fits can be worked
// out by hand.
CodexPaceLanesLayout layoutOf(const CodexUsageSnapshot& s, P p, double width = 300, double height = 120,
                              double lineHeight = 14)
{
    return codexPaceLanesLayout({s, p, kNow, width, height, lineHeight}, kColors);
}

TEST_F(CodexPaceLanesTest, TwoObservedWindowsOneOverPace)
{
    // Five hours used 0.20 at 0.50 elapsed, week used 0.62 at 0.50: d = −0.12 is not below −0.12.
    const CodexUsageSnapshot s = snapshot({observedWindow(CodexUsageHorizon::fiveHour, 0.20, 0.50),
                                           observedWindow(CodexUsageHorizon::week, 0.62, 0.50)});
    // d is the elapsed share less the used share: 0.50 − 0.20 = 0.30 reads as 30% under, and 0.50
    // − 0.62 = −0.12 as 12% over. The week sits right on a colour limit, where the lane must still
    // be orange.
    const CodexPaceLanesLayout layout = layoutOf(s, P::homeMedium);
    EXPECT_EQ(layout.overPaceCount, 1);
    EXPECT_EQ(layout.summaryText, QStringLiteral("1 OVER PACE"));
    EXPECT_EQ(layout.summaryColor, VelmoraSystemColor::orange());
    // ASSERT, because the lines below index the list and must not run if a lane is missing.
    ASSERT_EQ(layout.lanes.size(), 2);
    EXPECT_EQ(layout.lanes[1].valueText, QStringLiteral("12% OVER PACE"));
    EXPECT_EQ(layout.lanes[1].color, VelmoraSystemColor::orange());
    EXPECT_EQ(layout.lanes[0].valueText, QStringLiteral("30% UNDER PACE"));
    EXPECT_EQ(layout.lanes[0].color, VelmoraSystemColor::green());
    EXPECT_EQ(layout.lanes[0].label, QStringLiteral("5 hour"));

    // The compact presentations use the short forms.
    for (const P p : {P::homeSmall, P::dynamicIsland}) {
        const CodexPaceLanesLayout small = layoutOf(s, p);
        EXPECT_FALSE(small.metrics.showsSummary);
        EXPECT_EQ(small.lanes[0].label, QStringLiteral("5H"));
        EXPECT_EQ(small.lanes[1].label, QStringLiteral("WK"));
        EXPECT_EQ(small.lanes[0].valueText, QStringLiteral("UNDER 30%"));
        EXPECT_EQ(small.lanes[1].valueText, QStringLiteral("OVER 12%"));
    }
}

TEST_F(CodexPaceLanesTest, SummaryCountsStrictlyOverPaceWindows)
{
    struct Row {
        QList<CodexUsageWindow> windows;
        const char* summary;
        bool over;
    };
    const CodexUsageWindow over = observedWindow(CodexUsageHorizon::fiveHour, 0.6, 0.5);
    const CodexUsageWindow exact = observedWindow(CodexUsageHorizon::week, 0.5, 0.5);
    // No windows at all and a window exactly on pace both give the green text. In the last row the
    // count must be 3, not 4, and repeating one horizon shows that windows are counted singly.
    const Row rows[] = {
        {{}, "ALL UNDER PACE", false},
        {{exact}, "ALL UNDER PACE", false},
        {{over, over, over, exact}, "3 OVER PACE", true},
    };
    for (const Row& row : rows) {
        const CodexPaceLanesLayout layout = layoutOf(snapshot(row.windows), P::homeLarge);
        EXPECT_EQ(layout.summaryText, QLatin1String(row.summary));
        EXPECT_EQ(layout.summaryColor, row.over ? VelmoraSystemColor::orange() : VelmoraSystemColor::green());
    }
    EXPECT_EQ(codex_pace_lanes::shortPaceText(exact, kNow), QStringLiteral("ON PACE"));
    EXPECT_EQ(codex_pace_lanes::inlinePaceText(exact, kNow), QStringLiteral("ON"));
    EXPECT_EQ(codex_pace_lanes::inlinePaceText(over, kNow), QStringLiteral("10% OVER"));
}

TEST_F(CodexPaceLanesTest, MetricsByPresentation)
{
    struct Row {
        P presentation;
        qsizetype windows;
        // Filled by position, so the numbers below must follow the field order of
        // CodexPaceLanesMetrics.
        CodexPaceLanesMetrics metrics;
    };
    // The two homeMedium rows differ only in window count: going from three to four lowers the
    // fourth value from 2 to 1 and leaves the rest alone.
    const Row rows[] = {
        {P::homeSmall, 2, {3, false, false, 2, true, 2, 11, 0, 3, 1.25}},
        {P::homeMedium, 3, {4, true, false, 2, false, 4, 15, 0.5, 4.5, 1.75}},
        {P::homeMedium, 4, {4, true, false, 1, false, 4, 15, 0.5, 4.5, 1.75}},
        {P::homeLarge, 2, {7, true, false, 8, false, 5, 19, 0.5, 4.5, 1.75}},
        {P::homeExtraLarge, 2, {7, true, false, 10, false, 5, 22, 0.5, 4.5, 1.75}},
        {P::dynamicIsland, 2, {3, false, false, 2, true, 2, 11, 0.5, 4, 1.25}},
        {P::lockScreen, 2, {3, true, true, 1, false, 3, 11, 0.5, 4, 1.25}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(codexPaceLanesMetrics(row.presentation, row.windows), row.metrics) << rawValue(row.presentation).toStdString();
}

TEST_F(CodexPaceLanesTest, MediumWithMoreThanThreeWindowsDrawsEveryLaneInline)
{
    const CodexUsageWindow w = observedWindow(CodexUsageHorizon::today, 0.6, 0.5);
    const CodexPaceLanesLayout four = layoutOf(snapshot({w, w, w, w}), P::homeMedium, 300, 100);
    for (const CodexPaceLaneContent& lane : four.lanes) {
        EXPECT_EQ(lane.arrangement, CodexPaceLaneArrangement::inlineBar);
        // Inline lanes have their own bar height, not the 15 of the homeMedium metrics.
        EXPECT_EQ(lane.barHeight, 6);
        EXPECT_EQ(lane.label, QStringLiteral("Today"));
        EXPECT_EQ(lane.valueText, QStringLiteral("10% OVER"));
    }
    // Spacing 1: (100 − 3) ÷ 4 each, placed one after the other.
    EXPECT_DOUBLE_EQ(four.lanes[1].height, 24.25);
    // Three lanes and three gaps come first: 3 × (24.25 + 1) = 75.75. Adding the last 24.25 gives
    // 100, so the lanes end exactly at the bottom edge.
    EXPECT_DOUBLE_EQ(four.lanes[3].y, 3 * 25.25);
    // Three is the largest count that stays off the inline arrangement. Whether such a lane is
    // full or reduced depends on the fit, so only inline is ruled out.
    const CodexPaceLanesLayout three = layoutOf(snapshot({w, w, w}), P::homeMedium, 300, 100);
    EXPECT_NE(three.lanes[0].arrangement, CodexPaceLaneArrangement::inlineBar);
}

TEST_F(CodexPaceLanesTest, LaneFallsBackToTheReducedArrangementWhenTheFullOneDoesNotFit)
{
    // A single window has no gaps to pay for, so the height passed to layoutOf is the lane's own
    // height.
    const CodexUsageSnapshot one = snapshot({observedWindow(CodexUsageHorizon::fiveHour, 0.3, 0.4)});
    // homeSmall full: 14 + 2 + 11 = 27 points.
    const CodexPaceLaneContent fits = layoutOf(one, P::homeSmall, 120, 27).lanes[0];
    EXPECT_EQ(fits.arrangement, CodexPaceLaneArrangement::full);
    EXPECT_EQ(fits.barHeight, 11);
    // A tenth of a point short is enough to switch. The reduced lane needs only 14 + 0 + 3 = 17
    // points.
    const CodexPaceLaneContent tight = layoutOf(one, P::homeSmall, 120, 26.9).lanes[0];
    EXPECT_EQ(tight.arrangement, CodexPaceLaneArrangement::reduced);
    EXPECT_EQ(tight.barHeight, 3);
    EXPECT_EQ(tight.rowToBarSpacing, 0);
}

TEST_F(CodexPaceLanesTest, LaneHeightsNeverGoBelowZeroAndNoWindowsDividesByOne)
{
    EXPECT_DOUBLE_EQ(codex_pace_lanes::laneHeight(100, 8, 0), 100);
    EXPECT_DOUBLE_EQ(codex_pace_lanes::laneHeight(100, 8, 3), (100 - 16) / 3.0);
    // Two gaps of 8 take 16 of the 10 points; the −6 left over must become 0.
    EXPECT_DOUBLE_EQ(codex_pace_lanes::laneHeight(10, 8, 3), 0);
    // NaN would survive the subtraction and the division, so it has to be turned into 0.
    EXPECT_DOUBLE_EQ(codex_pace_lanes::laneHeight(std::nan(""), 8, 3), 0);
}

TEST_F(CodexPaceLanesTest, BarGeometry)
{
    // The fill is the used share, held to 0–1, times the width. The marker is centred on the
    // elapsed share and then kept inside the bar: 0.25 × 200 − 1 = 49, while 1.0 would give 199
    // and is pulled back to 198. NaN counts as 0 for both.
    struct Row {
        double used;
        double elapsed;
        QRectF fill;
        QRectF marker;
    };
    // A 200 × 10 bar with a 2-point marker.
    const Row rows[] = {
        {0.5, 0.25, QRectF(0, 0, 100, 10), QRectF(49, 0, 2, 10)},
        {1.3, 1.0, QRectF(0, 0, 200, 10), QRectF(198, 0, 2, 10)},
        {0.2, 0.0, QRectF(0, 0, 40, 10), QRectF(0, 0, 2, 10)},
        {std::nan(""), std::nan(""), QRectF(0, 0, 0, 10), QRectF(0, 0, 2, 10)},
        {-0.4, -1.0, QRectF(0, 0, 0, 10), QRectF(0, 0, 2, 10)},
    };
    for (const Row& row : rows) {
        const CodexPaceLaneBarGeometry g = codexPaceLaneBarGeometry(200, 10, row.used, row.elapsed, 2);
        EXPECT_EQ(g.track, QRectF(0, 0, 200, 10));
        EXPECT_EQ(g.fill, row.fill) << row.used;
        EXPECT_EQ(g.marker, row.marker) << row.elapsed;
        EXPECT_EQ(g.trackRadius, 5);
    }
    // A fill thinner than the bar is tall keeps a radius it can hold.
    EXPECT_EQ(codexPaceLaneBarGeometry(200, 10, 0.02, 0, 2).fillRadius, 2);
    // A bar with no usable size draws nothing.
    EXPECT_TRUE(codexPaceLaneBarGeometry(0, 10, 0.5, 0.5, 2).track.isEmpty());
    // A NaN width counts as no size, so the marker is empty too instead of landing at a NaN
    // position.
    EXPECT_TRUE(codexPaceLaneBarGeometry(std::nan(""), 10, 0.5, 0.5, 2).marker.isEmpty());
}

TEST_F(CodexPaceLanesTest, AccessibilitySummaryShowsUnclampedPercentages)
{
    EXPECT_EQ(codex_pace_lanes::laneAccessibilitySummary(window(CodexUsageHorizon::fiveHour, 0.62, 0.50, 300), kNow),
              QStringLiteral("5 hour, 62 percent used, 50 percent of the window elapsed, 12% over pace"));
    // The drawn bar stops at full width for 1.3, but the spoken text keeps 130 percent, and 130 −
    // 50 gives the 80% over.
    EXPECT_EQ(codex_pace_lanes::laneAccessibilitySummary(observedWindow(CodexUsageHorizon::week, 1.3, 0.5), kNow),
              QStringLiteral("Week, 130 percent used, 50 percent of the window elapsed, 80% over pace"));
    // A share that is not finite reads as a dash, never as a made-up number.
    EXPECT_EQ(codex_pace_lanes::laneAccessibilitySummary(observedWindow(CodexUsageHorizon::week, INFINITY, 0.5), kNow)
                  .left(24),
              QStringLiteral("Week, — percent used, 50"));
}

} // namespace
} // namespace velmora
