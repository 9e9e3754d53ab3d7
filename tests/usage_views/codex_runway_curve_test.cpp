/*
 * Checks the numbers, words and colours of the runway curve without drawing it. Whole layouts go
 * through layoutOf, while the landing text, the window choice and the chart geometry are also
 * called directly. The projection ties them together: it is the used share divided by the elapsed
 * share, so 0.30 used at 0.25 elapsed heads for 1.2 times the allowance. The expected texts are
 * English literals, so the outcome depends on the language in force.
 */
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_runway_curve.h"

#include "support/language_scope.h"
#include "usage_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

using namespace usage_fixtures;

class CodexRunwayCurveTest : public test_support::LanguageTest {};

const VelmoraWidgetColorPreferences kRunwayColors = VelmoraWidgetColorPreferences::defaults();

// The fixed 200 × 100 chart gives the corners their numbers: y grows downwards, so a share of 0
// lies at y = 100 and a full share at y = 0.
CodexRunwayCurveLayout layoutOf(const QList<CodexUsageWindow>& windows, bool compact = false, bool projection = true)
{
    return codexRunwayCurveLayout({snapshot(windows), compact, projection, kNow, 200, 100}, kRunwayColors);
}

TEST_F(CodexRunwayCurveTest, LandingTextColourAndHeadline)
{
    struct Row {
        double used;
        double elapsed;
        const char* landing;
        const char* headline;
        QColor colour;
    };
    // The text goes by the rounded percentage, the colour by the unrounded shares. 0.301 / 0.30 is
    // about 1.003, which still reads 100% and lands, yet is already orange; 0.303 / 0.30 is 1.01,
    // which reads 101% and runs out early. The gap between the shares sets red and green: 0.50 −
    // 0.30 = 0.20 is red, 0.10 − 0.30 = −0.20 is green.
    const Row rows[] = {
        {0.30, 0.25, "runs out early", "120%", VelmoraSystemColor::orange()},
        {0.30, 0.30, "lands at 100%", "100%", VelmoraSystemColor::cyan()},
        {0.301, 0.30, "lands at 100%", "100%", VelmoraSystemColor::orange()},
        {0.303, 0.30, "runs out early", "101%", VelmoraSystemColor::orange()},
        {0.50, 0.30, "runs out early", "167%", VelmoraSystemColor::red()},
        {0.25, 0.30, "lands at 83%", "83%", VelmoraSystemColor::cyan()},
        {0.10, 0.30, "lands at 33%", "33%", VelmoraSystemColor::green()},
        // Not started: the projection is the used share and the headline waits.
        {0.40, 0.0, "lands at 40%", "—", VelmoraSystemColor::red()},
    };
    for (const Row& row : rows) {
        // Observed shares: exact at any clock time.
        const CodexRunwayCurveLayout layout = layoutOf({observedWindow(CodexUsageHorizon::fiveHour, row.used, row.elapsed)});
        EXPECT_EQ(layout.landingText, QLatin1String(row.landing)) << row.used << " " << row.elapsed;
        EXPECT_EQ(layout.headlineText, QString::fromUtf8(row.headline)) << row.used;
        EXPECT_EQ(layout.paceColor, row.colour) << row.used << " " << row.elapsed;
    }
}

TEST_F(CodexRunwayCurveTest, LandingTextOfProjectionsThatAreNotFinite)
{
    EXPECT_EQ(codex_runway_curve::landingText(INFINITY), QStringLiteral("runs out early"));
    // NaN counts as 0 here, so no "nan" reaches the text.
    EXPECT_EQ(codex_runway_curve::landingText(std::nan("")), QStringLiteral("lands at 0%"));
    // −0.4% rounds to zero and must read 0%, without a minus sign.
    EXPECT_EQ(codex_runway_curve::landingText(-0.004), QStringLiteral("lands at 0%"));
}

TEST_F(CodexRunwayCurveTest, WindowChoice)
{
    const CodexUsageWindow today = observedWindow(CodexUsageHorizon::today, 0.1, 0.5);
    const CodexUsageWindow week = observedWindow(CodexUsageHorizon::week, 0.2, 0.5);
    const CodexUsageWindow fiveHour = observedWindow(CodexUsageHorizon::fiveHour, 0.3, 0.5);
    // The five-hour window stands last in the list, so taking the first entry would fail. The
    // choice goes by horizon: five hours before week, week before today.
    EXPECT_EQ(codex_runway_curve::window(snapshot({today, week, fiveHour}))->horizon, CodexUsageHorizon::fiveHour);
    EXPECT_EQ(codex_runway_curve::window(snapshot({today, week}))->horizon, CodexUsageHorizon::week);
    EXPECT_EQ(codex_runway_curve::window(snapshot({today}))->horizon, CodexUsageHorizon::today);
    // Without any window the chart is empty and lands at 0.
    const CodexRunwayCurveLayout empty = layoutOf({});
    EXPECT_FALSE(empty.hasWindow);
    EXPECT_EQ(empty.landingText, QStringLiteral("lands at 0%"));
    EXPECT_EQ(empty.headlineText, QStringLiteral("—"));
    EXPECT_EQ(empty.chart.curve.end, QPointF(200, 100));
}

TEST_F(CodexRunwayCurveTest, ChartGeometryOfTheWorkedExample)
{
    // u = 0.30, e = 0.25, p = 1.2 in a 200 × 100 chart.
    const CodexRunwayChartGeometry g = codexRunwayChartGeometry(200, 100, 0.30, 0.25, 1.2);
    ASSERT_EQ(g.gridLines.size(), 3);
    EXPECT_EQ(g.gridLines[0], QLineF(0, 25, 200, 25));
    EXPECT_EQ(g.gridLines[1], QLineF(0, 50, 200, 50));
    EXPECT_EQ(g.gridLines[2], QLineF(0, 75, 200, 75));
    EXPECT_EQ(g.idealLine, QLineF(0, 100, 200, 0));
    EXPECT_EQ(g.curve.start, QPointF(0, 100));
    // The knee marks the present: x = 0.25 × 200 = 50 and y = 100 − 0.30 × 100 = 70. QPointF
    // compares approximately, so a value such as 75.6 need not match to the last bit.
    EXPECT_EQ(g.curve.knee, QPointF(50, 70));
    // This control point lies on the ideal line: 16 / 200 is 0.08 of the width, and 100 − 8 = 92.
    EXPECT_EQ(g.curve.control1, QPointF(16, 92));
    EXPECT_EQ(g.curve.control2, QPointF(36, 75.6));
    // The projection above the allowance ends at the top right corner.
    EXPECT_EQ(g.curve.end, QPointF(200, 0));
    EXPECT_EQ(g.dotCenter, QPointF(50, 70));
}

TEST_F(CodexRunwayCurveTest, ChartGeometryIsFiniteForEveryInput)
{
    const double odd[] = {std::nan(""), INFINITY, -INFINITY, -0.5, 0, 1, 4};
    for (const double a : odd) {
        for (const double b : odd) {
            // The value a is both the used share and the projection, so the 49 pairs bring NaN and
            // both infinities into each of the three shares.
            const CodexRunwayChartGeometry g = codexRunwayChartGeometry(120, 60, a, b, a);
            for (const QPointF& point : {g.curve.start, g.curve.control1, g.curve.control2, g.curve.knee, g.curve.end}) {
                EXPECT_TRUE(std::isfinite(point.x()) && std::isfinite(point.y())) << a << " " << b;
            }
        }
    }
    // A NaN width and a negative height both count as 0, which puts the end of the curve at the
    // origin.
    const CodexRunwayChartGeometry noSize = codexRunwayChartGeometry(std::nan(""), -5, 0.5, 0.5, 1);
    EXPECT_EQ(noSize.curve.end, QPointF(0, 0));
}

TEST_F(CodexRunwayCurveTest, CompactFormIsTighter)
{
    // The projection is switched off by the last argument here, so the showsProjection check below
    // follows the request and says nothing about compactness.
    const CodexRunwayCurveLayout compact = layoutOf({observedWindow(CodexUsageHorizon::fiveHour, 0.3, 0.3)}, true, false);
    EXPECT_EQ(compact.stackSpacing, 3);
    EXPECT_EQ(compact.chartMinimumHeight, 36);
    EXPECT_EQ(compact.curveLineWidth, 2.2);
    EXPECT_EQ(compact.dotDiameter, 6);
    EXPECT_FALSE(compact.showsProjection);
    const CodexRunwayCurveLayout regular = layoutOf({observedWindow(CodexUsageHorizon::fiveHour, 0.3, 0.3)});
    EXPECT_EQ(regular.stackSpacing, 6);
    EXPECT_EQ(regular.chartMinimumHeight, 40);
    EXPECT_EQ(regular.curveLineWidth, 3);
    EXPECT_EQ(regular.dotDiameter, 8);
    EXPECT_EQ(regular.chartOverhang, 8);
}

} // namespace
} // namespace velmora
