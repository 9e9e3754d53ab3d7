#pragma once

// The two tiny views of a usage surface in the notch island's compact slots: the leading 24 × 24
// glyph of the surface's usage (lanes, a runway stroke, rings, a cell grid, day bars, a month glyph
// or a symbol) and the trailing number of the share still left (or, for the heat map, today's day
// of the month in the billing calendar). Both are computed here from the catalog descriptor, the
// published content state and the tick's time.

#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"
#include "VelmoraRelay/usage_views/codex_billing_heatmap.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace velmora {

namespace codex_usage_compact_island {

inline constexpr double kGlyphSide = 24;

// The state's usage; without one, the unavailable snapshot "Waiting for live usage." at `now`.
CodexUsageSnapshot usageSnapshot(const VelmoraContentState& state, std::int64_t now);
// The heat map follows the state's presentation clock; every other kind the tick's time, except
// that the built-in sample is judged at its own generation time.
std::int64_t drawingEpochSeconds(VelmoraSurfaceSemanticContract kind, const VelmoraContentState& state,
                                 std::int64_t tickEpochSeconds);
// The five-hour window, else the week window, else the first.
std::optional<CodexUsageWindow> primaryWindow(const CodexUsageSnapshot& snapshot);

// The ration glyph's nine cells in reading order: 1 used, 0 elapsed but unused, 2 ahead.
std::array<int, 9> rationCells(const std::optional<CodexUsageWindow>& primary, std::int64_t clockNow);
// round(max(1 − used, 0) × 100) as digits, or the en dash "–" without a window.
QString remainingText(const std::optional<CodexUsageWindow>& window);
// "%@ percent remaining", or "Usage unavailable" without a window.
QString accessibilityValue(const std::optional<CodexUsageWindow>& window);

} // namespace codex_usage_compact_island

enum class CodexUsageCompactGlyph {
    warning,
    paceLanes,
    runway,
    percentSymbol,
    orbitRings,
    rationGrid,
    dayBars,
    monthGlyph,
    calendarSymbol,
    chartSymbol,
};
QString rawValue(CodexUsageCompactGlyph glyph);

// One lane of 22 × 6 points: the fill's width and the elapsed marker's left edge.
struct CodexUsageCompactLane {
    double fillWidth = 0;
    double markerX = 0;
    QColor color;
    bool operator==(const CodexUsageCompactLane&) const = default;
};

// One day bar of 2 × 20 points: the fill's height (0: track only) and colour.
struct CodexUsageCompactDayBar {
    double fillHeight = 0;
    QColor color;
    bool operator==(const CodexUsageCompactDayBar&) const = default;
};

struct CodexUsageCompactLeadingContent {
    CodexUsageCompactGlyph glyph = CodexUsageCompactGlyph::warning;
    // The system symbol of the symbol glyphs ("exclamationmark.circle", "percent", ...).
    QString symbolName;
    QList<CodexUsageCompactLane> lanes;
    // The runway stroke.
    double usedFraction = 0;
    double elapsedFraction = 0;
    double projectedFraction = 0;
    QColor strokeColor;
    QList<CodexOrbitBudgetRing> rings;
    double ringLineWidth = 0;
    double ringSpacing = 0;
    std::array<int, 9> rationCells{};
    QList<CodexUsageCompactDayBar> dayBars;
    std::optional<CodexBillingHeatmapCalendar> month;
    QString accessibilityLabel;
    QString accessibilityValue;
    bool accessibilityHidden = true;
};

struct CodexUsageCompactTrailingContent {
    QString text;
    QColor color;
    double pointSize = 16;
    bool isDayOfMonth = false;
    QString accessibilityTextLabel;
    QString accessibilityLabel;
    QString accessibilityValue;
};

struct CodexUsageCompactInput {
    VelmoraSurfaceDescriptor descriptor;
    VelmoraContentState state;
    // The tick's time and the clock's present (elapsed shares and pace colours follow the clock).
    std::int64_t tickEpochSeconds = 0;
    std::int64_t clockNowEpochSeconds = 0;
    bool showsStaleIndicator = false;
};

CodexUsageCompactLeadingContent codexUsageCompactLeading(const CodexUsageCompactInput& input,
                                                         const VelmoraWidgetColorPreferences& colors);
CodexUsageCompactTrailingContent codexUsageCompactTrailing(const CodexUsageCompactInput& input,
                                                           const VelmoraWidgetColorPreferences& colors);

} // namespace velmora
