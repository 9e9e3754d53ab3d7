#pragma once

// One calendar day of the weekly budget as a vertical bar: the day's part inside the week window,
// the usage drawn in it, the window's boundaries, the pace line, the reset and credit-expiry
// markers, all in one of the nine finishes. The whole drawing is a pure function from the bar's
// inputs and size to a list of layers; CodexDailyBudgetBarItem only paints that list.

#include "VelmoraRelay/model/codex_usage_window.h"
#include "VelmoraRelay/view_kit/velmora_time_of_day.h"
#include "VelmoraRelay/view_kit/velmora_weekly_budget_bar_style.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTimeZone>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace velmora {

// The colour of a banked reset credit: the platform's yellow in its dark appearance.
QColor codexBankedResetColor();

// The radii of a bar's two top corners and of its two bottom corners.
struct VelmoraWeeklyBudgetBarCorners {
    double top = 0;
    double bottom = 0;
    bool operator==(const VelmoraWeeklyBudgetBarCorners&) const = default;
};

struct CodexDailyBudgetBarInput {
    CodexDailyBudgetSegment segment;
    double cornerRadius = 5;
    QColor fillColor;
    double paceLineHeight = 1.25;
    double boundaryLineHeight = 1;
    double currentOutlineWidth = 1;
    bool showsCurrentOutline = false;
    bool usesCircadianPresentation = false;
    VelmoraWeeklyBudgetBarStyle barStyle = VelmoraWeeklyBudgetBarStyle::luminousEdges;
    bool usesResetAwareCorners = false;
    std::optional<double> expectedResetBottomFraction;
    std::optional<double> bankedResetBottomFraction;
    QList<std::int64_t> creditExpiryEpochSeconds;
    // The calendar whose local clock colours the circadian fill.
    QTimeZone timeZone = QTimeZone::utc();
    // The colour of the expected reset marker (the preferences' reset line made legible).
    QColor resetLineColor;
    // The widget usage and pace colours of the boundary lines and of the pace line.
    QColor usageColor;
    QColor paceColor;

    bool operator==(const CodexDailyBudgetBarInput&) const = default;
};

// What a layer is, back to front.
enum class CodexDailyBudgetBarLayerRole {
    track,
    band,
    edgeHighlight,
    // The usage group: the paint and the finish over it, shown only where the usage masks cover.
    usagePaint,
    finish,
    usageMask,
    topHighlight,
    windowStartBoundary,
    windowEndBoundary,
    paceLine,
    creditExpiryMarker,
    expectedResetMarker,
    bankedResetMarker,
    // Drawn over the clipped bar.
    currentOutline,
};
QString rawValue(CodexDailyBudgetBarLayerRole role);

enum class CodexDailyBudgetBarLayerShape { rectangle, barShape, line };

// A solid colour (transparent: nothing) or a linear gradient over the layer's rectangle.
struct CodexDailyBudgetBarPaint {
    QColor color = Qt::transparent;
    std::optional<VelmoraLinearGradient> gradient;
    bool isClear() const { return !gradient && color.alpha() == 0; }
    bool operator==(const CodexDailyBudgetBarPaint&) const = default;
};

struct CodexDailyBudgetBarLayer {
    CodexDailyBudgetBarLayerRole role = CodexDailyBudgetBarLayerRole::track;
    CodexDailyBudgetBarLayerShape shape = CodexDailyBudgetBarLayerShape::rectangle;
    // The layer's frame in the bar's coordinates (for a bar shape: the shape before any inset).
    QRectF rect;
    VelmoraWeeklyBudgetBarCorners corners;
    // For a bar shape: inset on every side, the radii shrinking with it.
    double inset = 0;
    QLineF line;
    CodexDailyBudgetBarPaint paint;
    // 0 fills the shape; otherwise it is stroked with this width (inside its border when
    // `strokesInside`, centred on it otherwise), with butt caps and miter joins.
    double lineWidth = 0;
    bool strokesInside = false;
    QList<double> dashPattern;
    // Markers: what they say and the identifier they carry.
    QString accessibilityLabel;
    QString accessibilityIdentifier;

    bool operator==(const CodexDailyBudgetBarLayer&) const = default;
};

struct CodexDailyBudgetBarLayers {
    VelmoraWeeklyBudgetBarStyle style = VelmoraWeeklyBudgetBarStyle::matte;
    VelmoraWeeklyBudgetBarCorners trackCorners;
    VelmoraWeeklyBudgetBarCorners fillCorners;
    // Everything but the current outline is clipped to the bar shape with the track radii.
    QRectF bounds;
    QList<CodexDailyBudgetBarLayer> layers;

    QList<CodexDailyBudgetBarLayer> layersWith(CodexDailyBudgetBarLayerRole role) const;
    bool operator==(const CodexDailyBudgetBarLayers&) const = default;
};

// The layers of a bar of `width` × `height` points.
CodexDailyBudgetBarLayers codexDailyBudgetBarLayers(const CodexDailyBudgetBarInput& input, double width, double height);

// The finishes' pieces, shared by the bar and the settings samples.
namespace velmora_weekly_budget_bar_style {

// The paint of the empty track and of the band inside the day's part of the window.
CodexDailyBudgetBarPaint trackPaint(VelmoraWeeklyBudgetBarStyle style);
CodexDailyBudgetBarPaint validRangePaint(VelmoraWeeklyBudgetBarStyle style);
// The finish's layers over a filled bar in `frame`, back to front.
QList<CodexDailyBudgetBarLayer> finishLayers(VelmoraWeeklyBudgetBarStyle style, double cornerRadius,
                                             const QColor& fillColor, bool usesCircadianPresentation,
                                             const std::optional<VelmoraWeeklyBudgetBarCorners>& corners,
                                             const QRectF& frame);
bool isOutline(VelmoraWeeklyBudgetBarStyle style);

} // namespace velmora_weekly_budget_bar_style

// The mask of the outline finishes: only what its strokes cover of the usage paint stays visible.
struct VelmoraWeeklyBudgetHollowBarMask {
    VelmoraWeeklyBudgetBarStyle style = VelmoraWeeklyBudgetBarStyle::outline;
    // The radius of all four corners when `corners` is absent.
    double cornerRadius = 0;
    std::optional<VelmoraWeeklyBudgetBarCorners> corners;

    // The strokes in `frame`, the size offered to the mask, back to front.
    QList<CodexDailyBudgetBarLayer> layers(const QRectF& frame) const;
};

// The bar's inputs as the view models hand them to QML, and back.
QVariantMap codexDailyBudgetBarInputMap(const CodexDailyBudgetBarInput& input);
CodexDailyBudgetBarInput codexDailyBudgetBarInputFromMap(const QVariantMap& map);

} // namespace velmora
