/*
 * Derives the runway chart's points, texts and colours from a usage snapshot, a clock time and a
 * chart size. The layout function picks the window, reads its used and elapsed shares, divides
 * them into the projected share, and passes these to the landing text and the geometry. The
 * functions share no state and the geometry knows nothing of windows, so it can be used with bare
 * shares. Shares stay uncapped in the layout; the cap at the top edge is applied while points are
 * computed.
 */
#include "VelmoraRelay/usage_views/codex_runway_curve.h"

#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/codex_usage_time_texts.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/usage_views/codex_usage_header.h"
#include "VelmoraRelay/usage_views/codex_usage_percent.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Infinities of either sign become 0 as well as not-a-number.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// Capped at 1 only; not a number reads as 0.
double cappedShare(double fraction) { return std::isnan(fraction) ? 0.0 : std::min(fraction, 1.0); }

} // namespace

CodexRunwayChartGeometry codexRunwayChartGeometry(double width, double height, double usedFraction,
                                                  double elapsedFraction, double projectedFraction)
{
    // A negative size becomes 0 too, which collapses the chart to a line or a point instead of
    // mirroring it.
    const double w = std::max(finiteOrZero(width), 0.0);
    const double h = std::max(finiteOrZero(height), 0.0);
    CodexRunwayChartGeometry g;
    for (const double level : {0.25, 0.5, 0.75})
        g.gridLines.append(QLineF(0, level * h, w, level * h));
    g.idealLine = QLineF(0, h, w, 0);
    // A share of minus infinity would put points at infinity; it is drawn as nothing used.
    const double x1 = finiteOrZero(elapsedFraction * w);
    // y grows downwards, so a share is turned round: 0.4 used in a height of 100 gives 60, and 1.3
    // used is capped and gives 0, the top edge.
    const double y1 = finiteOrZero((1 - cappedShare(usedFraction)) * h);
    const double yEnd = finiteOrZero((1 - cappedShare(projectedFraction)) * h);
    g.curve.start = QPointF(0, h);
    // The control points scale with the knee, so the bend keeps its character as time passes. For
    // a 200 × 100 chart with 0.4 used and 0.5 elapsed the knee is (100, 60) and the control points
    // are (32, 92) and (72, 64.8).
    g.curve.control1 = QPointF(0.32 * x1, 0.92 * h);
    g.curve.control2 = QPointF(0.72 * x1, 1.08 * y1);
    g.curve.knee = QPointF(x1, y1);
    // In that example the projection is 0.4 / 0.5 = 0.8 and the end is (200, 20), on the straight
    // line from the start through the knee. A projection above 1 is capped, so the last stretch
    // then runs flatter than the pace.
    g.curve.end = QPointF(w, yEnd);
    g.dotCenter = g.curve.knee;
    return g;
}

namespace codex_runway_curve {

std::optional<CodexUsageWindow> window(const CodexUsageSnapshot& snapshot)
{
    return codex_usage_snapshot::primaryWindow(snapshot);
}

double projectedFraction(double usedFraction, double elapsedFraction)
{
    return elapsedFraction > 0 ? usedFraction / elapsedFraction : usedFraction;
}

QString landingText(double projectedFraction)
{
    const std::optional<std::int64_t> percent = codex_usage_percent::wholePercent(projectedFraction);
    // An endless projection (a share of infinity) certainly runs out; one that is not a number
    // says nothing and lands where nothing was used.
    if (!percent && std::isnan(projectedFraction))
        return localizedFormat(u"lands at %@%%", {QStringLiteral("0")});
    // The whole percent is compared, not the share, so a result of exactly 100 still lands.
    if (!percent || *percent > 100)
        return localizedText(u"runs out early");
    return localizedFormat(u"lands at %@%%", {QString::number(*percent)});
}

} // namespace codex_runway_curve

CodexRunwayCurveLayout codexRunwayCurveLayout(const CodexRunwayCurveInput& input, const VelmoraWidgetColorPreferences& colors)
{
    CodexRunwayCurveLayout layout;
    layout.showsProjection = input.showsProjection;
    layout.stackSpacing = input.compact ? 3 : 6;
    layout.chartMinimumHeight = input.compact ? 36 : 40;
    layout.curveLineWidth = input.compact ? 2.2 : 3;
    layout.dotDiameter = input.compact ? 6 : 8;
    layout.chartOverhang = codexRunwayChartOverhang(layout.dotDiameter);
    const std::optional<CodexUsageWindow> window = codex_runway_curve::window(input.snapshot);
    layout.hasWindow = window.has_value();
    if (window) {
        layout.usedFraction = window->usedFraction;
        layout.elapsedFraction = window->elapsedFraction(input.clockNow);
        layout.projectedFraction = codex_runway_curve::projectedFraction(layout.usedFraction, layout.elapsedFraction);
        layout.paceColor = codex_usage_window::paceColor(*window, input.clockNow, colors);
        layout.headlineText = codex_usage_window::paceRatioText(*window, input.clockNow);
    } else {
        layout.paceColor = colors.usageDisplayColor();
        layout.headlineText = QStringLiteral("—");
    }
    // Without a window the three shares are still 0: the text lands at 0 % and the curve lies flat
    // along the bottom edge. Text and geometry are computed even when `showsProjection` is false;
    // the flag is merely passed along.
    layout.landingText = codex_runway_curve::landingText(layout.projectedFraction);
    layout.chart = codexRunwayChartGeometry(input.chartWidth, input.chartHeight, layout.usedFraction,
                                            layout.elapsedFraction, layout.projectedFraction);
    return layout;
}

} // namespace velmora
