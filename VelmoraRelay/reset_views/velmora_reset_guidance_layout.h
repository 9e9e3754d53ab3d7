#pragma once

// The pacing guidance panel as one drawing: the plot frame for the widget size, the chart (grid,
// sprint lines with their glow, dashed expiry and refill lines, refill badges, the remaining dot),
// the chart labels placed so that none collides with another, and the text blocks around the
// chart (the compact header, or the sprint line and the legend of the large layout). Pure: the
// caller gives the guidance, the size, the region and a text measurer.

#include "VelmoraRelay/reset/codex_reset_guidance.h"
#include "VelmoraRelay/reset_views/reset_drawing.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QLocale>
#include <QRectF>
#include <QSizeF>
#include <QTimeZone>

#include <optional>

namespace velmora {

enum class AgentProvider;

struct GuidancePlotFrame {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    double x(const CodexResetGuidance& guidance, double date) const;
    double y(double percent) const;
    QRectF rect() const { return QRectF(left, top, right - left, bottom - top); }
};

// None when the region is too small for the size's plot.
std::optional<GuidancePlotFrame> guidancePlotFrame(VelmoraHomeWidgetSize size, QSizeF region);

// One chart label: its text command and the box the measured text takes.
struct GuidanceChartLabel {
    ResetText text;
    QRectF bounds;
    // 0 for a month line, 1 for a day line; none for every other label.
    std::optional<int> row;
};

struct GuidanceTextContext {
    ResetTextMeasure measure;
    QLocale locale;
    QTimeZone timeZone;
};

// The large layout's labels in drawing order: axis percentages, the remaining mark, "Today", the
// refill labels that found room, then the date labels that found room, by date.
QList<GuidanceChartLabel> guidanceChartLabels(const CodexResetGuidance& guidance, const GuidancePlotFrame& frame,
                                              double regionWidth, const GuidanceTextContext& context);

// "Dec 14" in the locale and zone.
QString guidanceShortDate(double date, const GuidanceTextContext& context);

// A refill's marker on the plot's top edge: a numbered badge for a redeemed credit, a dot for an
// automatic reset.
struct GuidanceBadge {
    double date = 0;
    // Centred on the refill's date unless that would overlap a neighbour or leave the region.
    QPointF centre;
    double radius = 0;
    std::optional<std::int64_t> bankNumber;
};

// The centres of markers side by side on one line: each as close to its wanted centre as it can
// be while neighbours keep `gap` between their edges and every marker stays within [low, high].
// Markers that crowd together move apart around their common centre; when a row cannot fit at
// all it is squeezed evenly over the whole span. `wanted` is ascending; `radii` is parallel.
QList<double> spreadGuidanceMarkers(const QList<double>& wanted, const QList<double>& radii, double low, double high,
                                    double gap);

struct GuidancePanelInput {
    std::optional<CodexResetGuidance> guidance;
    AgentProvider provider;
    VelmoraHomeWidgetSize size = VelmoraHomeWidgetSize::large;
    // The canvas: the panel's size less 14 on every edge.
    QSizeF canvas;
    GuidanceTextContext context;
    // Codex answers but asks for a sign-in: without guidance the panel says so instead of asking
    // to connect Codex.
    bool needsSignIn = false;
};

struct GuidancePanel {
    // In canvas coordinates (the chart region starts 31.55 below the canvas's top).
    ResetDrawing drawing;
    QString accessibilityLabel;
    std::optional<GuidancePlotFrame> frame;
    // Large layout: the labels as drawn (before the chart block is moved) and that move.
    QList<GuidanceChartLabel> labels;
    double chartOffset = 0;
    // The refill markers as drawn (in chart coordinates, before the chart block is moved).
    QList<GuidanceBadge> badges;
    // The compact header's value size after fitting.
    double valuePointSize = 0;
};

inline constexpr double kGuidanceChartTop = 31.55;
inline constexpr double kGuidanceCanvasInset = 14;

GuidancePanel layoutGuidancePanel(const GuidancePanelInput& input);

} // namespace velmora
