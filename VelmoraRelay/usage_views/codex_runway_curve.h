#pragma once

// The runway curve: time runs from the window's start (left) to its reset (right), usage from
// nothing (bottom) to the whole allowance (top). A dashed diagonal is the even spending, a curve
// the usage so far continued straight to where the average pace lands at the reset, a dot marks
// now. `codexRunwayCurveLayout` derives every text, colour and point; the chart item draws them.

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

// The usage curve in the chart's coordinates (origin top-left): a cubic from `start` to `knee`
// with the two control points, then a straight line to `end`.
struct CodexRunwayCurvePath {
    QPointF start;
    QPointF control1;
    QPointF control2;
    QPointF knee;
    QPointF end;
    bool operator==(const CodexRunwayCurvePath&) const = default;
};

struct CodexRunwayChartGeometry {
    // Three horizontal guides at 25 %, 50 % and 75 % of the height.
    QList<QLineF> gridLines;
    QLineF idealLine;
    CodexRunwayCurvePath curve;
    QPointF dotCenter;
    bool operator==(const CodexRunwayChartGeometry&) const = default;
};

// Shares are only capped at 1 (usage above the allowance draws at the top edge). A chart size or a
// share that is not a finite number is drawn as 0, so no point is ever undefined.
CodexRunwayChartGeometry codexRunwayChartGeometry(double width, double height, double usedFraction,
                                                  double elapsedFraction, double projectedFraction);

// The dot's glow reaches this far beyond the dot.
inline constexpr double kRunwayDotGlowRadius = 4;
// How far the chart item reaches beyond the chart on every side, so that a dot at the chart's edge
// is drawn whole: half the dot and its glow.
inline double codexRunwayChartOverhang(double dotDiameter) { return dotDiameter / 2 + kRunwayDotGlowRadius; }

struct CodexRunwayCurveInput {
    CodexUsageSnapshot snapshot;
    bool compact = false;
    bool showsProjection = false;
    // The current clock time: the view always draws the window now.
    std::int64_t clockNow = 0;
    double chartWidth = 0;
    double chartHeight = 0;
};

struct CodexRunwayCurveLayout {
    bool hasWindow = false;
    double usedFraction = 0;
    double elapsedFraction = 0;
    double projectedFraction = 0;
    QColor paceColor;
    // "120%" or "—".
    QString headlineText;
    // "runs out early" or "lands at 87%".
    QString landingText;
    bool showsProjection = false;
    double stackSpacing = 6;
    double chartMinimumHeight = 40;
    double curveLineWidth = 3;
    double dotDiameter = 8;
    double chartOverhang = 8;
    CodexRunwayChartGeometry chart;
    bool operator==(const CodexRunwayCurveLayout&) const = default;
};

namespace codex_runway_curve {

// The five-hour window, else the week window, else the first.
std::optional<CodexUsageWindow> window(const CodexUsageSnapshot& snapshot);
// u ÷ e when e > 0, else u.
double projectedFraction(double usedFraction, double elapsedFraction);
// "runs out early" above 100 %, else "lands at %@%%" (a projection that is not finite runs out).
QString landingText(double projectedFraction);

} // namespace codex_runway_curve

CodexRunwayCurveLayout codexRunwayCurveLayout(const CodexRunwayCurveInput& input, const VelmoraWidgetColorPreferences& colors);

} // namespace velmora
