#pragma once

// The pace lanes: one horizontal bar per usage window whose filled part is the used share and
// whose white marker is the elapsed share, with the window's name and pace text above it, and in
// the larger presentations a line counting the windows over pace next to a legend.
//
// `codexPaceLanesLayout` is the whole derivation; the QML view and the bar item only draw what it
// returns.

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/usage_views/codex_usage_presentation.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <cstdint>

namespace velmora {

// The constants of one presentation, in points.
struct CodexPaceLanesMetrics {
    double stackSpacing = 3;
    bool showsSummary = false;
    bool compactLegend = false;
    double laneSpacing = 2;
    bool shortTexts = true;
    double fullRowToBarSpacing = 2;
    double fullBarHeight = 11;
    double reducedRowToBarSpacing = 0;
    double reducedBarHeight = 3;
    double markerWidth = 1.25;

    bool operator==(const CodexPaceLanesMetrics&) const = default;
};

// `windowCount` matters for the medium widget only, whose lanes move closer with more than three.
CodexPaceLanesMetrics codexPaceLanesMetrics(CodexUsagePresentation presentation, qsizetype windowCount);

// How one lane is arranged: label row over a full bar, label row over a thinner bar, or label,
// bar and pace value side by side.
enum class CodexPaceLaneArrangement { full, reduced, inlineBar };

inline constexpr double kPaceLaneInlineBarHeight = 6;
inline constexpr double kPaceLaneInlineLabelWidth = 48;
inline constexpr double kPaceLaneInlineValueWidth = 76;

// The three shapes of one bar in its own coordinates (origin top-left).
struct CodexPaceLaneBarGeometry {
    QRectF track;
    // Leading-aligned, width = used share of the bar; empty for nothing used.
    QRectF fill;
    QRectF marker;
    // Capsule corners: half the height (but never more than half the width of the shape).
    double trackRadius = 0;
    double fillRadius = 0;

    bool operator==(const CodexPaceLaneBarGeometry&) const = default;
};

// A share that is not a number counts as 0; both are limited to 0 ... 1. The marker is centred on
// the elapsed share and never leaves the bar. Sizes that are not positive numbers give an empty bar.
CodexPaceLaneBarGeometry codexPaceLaneBarGeometry(double width, double height, double usedFraction,
                                                  double elapsedFraction, double markerWidth);

struct CodexPaceLaneContent {
    QString id;
    QString label;
    // The regular value ("12% OVER PACE", "OVER 12%" in the compact presentations) or, inline, the
    // value without " PACE" ("12% OVER").
    QString valueText;
    QColor color;
    QString accessibilitySummary;
    CodexPaceLaneArrangement arrangement = CodexPaceLaneArrangement::full;
    // The lane's own box within the lanes area.
    double y = 0;
    double height = 0;
    double rowToBarSpacing = 0;
    double barHeight = 0;
    double markerWidth = 1.25;
    // Shares as given (the bar limits them).
    double usedFraction = 0;
    double elapsedFraction = 0;

    bool operator==(const CodexPaceLaneContent&) const = default;
};

struct CodexPaceLanesInput {
    CodexUsageSnapshot snapshot;
    CodexUsagePresentation presentation = CodexUsagePresentation::homeMedium;
    // The current clock time: elapsed shares, pace texts and colours follow it.
    std::int64_t clockNow = 0;
    // The lanes area (below the summary row).
    double lanesWidth = 0;
    double lanesHeight = 0;
    // The height of one line of the 11-point lane texts.
    double labelLineHeight = 14;
};

struct CodexPaceLanesLayout {
    CodexPaceLanesMetrics metrics;
    std::int64_t overPaceCount = 0;
    QString summaryText;
    QColor summaryColor;
    QList<CodexPaceLaneContent> lanes;

    bool operator==(const CodexPaceLanesLayout&) const = default;
};

namespace codex_pace_lanes {

// Windows whose used share is strictly above their elapsed share at `now`.
std::int64_t overPaceCount(const CodexUsageSnapshot& snapshot, std::int64_t now);
// "ALL UNDER PACE", "1 OVER PACE", "%@ OVER PACE".
QString summaryText(std::int64_t overPaceCount);
// "OVER 12%", "UNDER 30%", "ON PACE".
QString shortPaceText(const CodexUsageWindow& window, std::int64_t now);
// The window's pace text with every " PACE" taken out ("12% OVER", "ON").
QString inlinePaceText(const CodexUsageWindow& window, std::int64_t now);
// "5 hour, 62 percent used, 50 percent of the window elapsed, 12% over pace".
QString laneAccessibilitySummary(const CodexUsageWindow& window, std::int64_t now);
// Each lane's height: max((H − s × (n' − 1)) ÷ n', 0) with n' = max(n, 1).
double laneHeight(double lanesHeight, double laneSpacing, qsizetype windowCount);

} // namespace codex_pace_lanes

CodexPaceLanesLayout codexPaceLanesLayout(const CodexPaceLanesInput& input, const VelmoraWidgetColorPreferences& colors);

} // namespace velmora
