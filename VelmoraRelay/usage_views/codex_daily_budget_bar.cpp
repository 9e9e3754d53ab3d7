/*
 * Builds the drawing of one day's budget bar as a flat list of layers and converts the bar's
 * inputs to and from a QVariantMap. codexDailyBudgetBarLayers cleans the size and fractions,
 * settles the style and corners, and then appends track, band, highlight, usage, boundary lines,
 * markers and outline in that order. The usage part consists of paint and finish over the full bar
 * plus separate mask layers that carry the used area. Fractions count from the bottom of the bar
 * while y runs down from its top, so positions are computed with 1 - fraction. The style functions
 * only choose paints and opacities and hold no state.
 */
#include "VelmoraRelay/usage_views/codex_daily_budget_bar.h"

#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_usage_drawing_items.h"

#include <algorithm>
#include <cmath>

namespace velmora {

using Style = VelmoraWeeklyBudgetBarStyle;
using Role = CodexDailyBudgetBarLayerRole;
using Shape = CodexDailyBudgetBarLayerShape;

QColor codexBankedResetColor() { return srgbColor(1, 0.839, 0.039); }

// The switch has no default, so a compiler can warn when a new role lacks a name. The empty string
// is reached only by a value outside the enumerators.
QString rawValue(CodexDailyBudgetBarLayerRole role)
{
    switch (role) {
    case Role::track: return QStringLiteral("track");
    case Role::band: return QStringLiteral("band");
    case Role::edgeHighlight: return QStringLiteral("edgeHighlight");
    case Role::usagePaint: return QStringLiteral("usagePaint");
    case Role::finish: return QStringLiteral("finish");
    case Role::usageMask: return QStringLiteral("usageMask");
    case Role::topHighlight: return QStringLiteral("topHighlight");
    case Role::windowStartBoundary: return QStringLiteral("windowStartBoundary");
    case Role::windowEndBoundary: return QStringLiteral("windowEndBoundary");
    case Role::paceLine: return QStringLiteral("paceLine");
    case Role::creditExpiryMarker: return QStringLiteral("creditExpiryMarker");
    case Role::expectedResetMarker: return QStringLiteral("expectedResetMarker");
    case Role::bankedResetMarker: return QStringLiteral("bankedResetMarker");
    case Role::currentOutline: return QStringLiteral("currentOutline");
    }
    return {};
}

// The matches keep their relative order from the full list; a role that was not drawn gives an
// empty list.
QList<CodexDailyBudgetBarLayer> CodexDailyBudgetBarLayers::layersWith(CodexDailyBudgetBarLayerRole role) const
{
    QList<CodexDailyBudgetBarLayer> found;
    for (const CodexDailyBudgetBarLayer& layer : layers)
        if (layer.role == role)
            found.append(layer);
    return found;
}

namespace {

QColor white(double opacity) { return srgbColor(1, 1, 1, opacity); }
QColor black(double opacity) { return srgbColor(0, 0, 0, opacity); }

// A paint holds a colour and an optional gradient. This one leaves the gradient unset, while the
// gradient helpers below set it and make the colour transparent.
CodexDailyBudgetBarPaint solid(const QColor& color) { return {color, std::nullopt}; }

// A gradient between two unit points with stops at the given locations.
CodexDailyBudgetBarPaint gradient(QPointF start, QPointF end, const QList<std::pair<double, QColor>>& stops)
{
    QList<VelmoraGradientStop> list;
    for (const auto& [location, color] : stops)
        list.append(VelmoraGradientStop(location, color));
    return {Qt::transparent, VelmoraLinearGradient(std::move(list), start, end)};
}
// Evenly spaced colours.
CodexDailyBudgetBarPaint evenGradient(QPointF start, QPointF end, const QList<QColor>& colors)
{
    // Three colours land at 0, 0.5 and 1. A single colour goes to 0, which avoids dividing by
    // zero.
    QList<std::pair<double, QColor>> stops;
    for (qsizetype i = 0; i < colors.size(); ++i)
        stops.append({colors.size() > 1 ? double(i) / double(colors.size() - 1) : 0.0, colors[i]});
    return gradient(start, end, stops);
}

// Points in the unit square, with y growing downward: the top is 0 and the bottom 1.
constexpr QPointF kTopLeading{0, 0};
constexpr QPointF kBottomTrailing{1, 1};
constexpr QPointF kLeading{0, 0.5};
constexpr QPointF kTrailing{1, 0.5};
constexpr QPointF kTop{0.5, 0};
constexpr QPointF kBottom{0.5, 1};

CodexDailyBudgetBarPaint diagonal(double from, double to) { return evenGradient(kTopLeading, kBottomTrailing, {white(from), white(to)}); }

// Corners are given as top and bottom radii, each shared by left and right. The track and the
// filled mask keep the default line width of 0; edges and rings pass a width.
CodexDailyBudgetBarLayer barShapeLayer(Role role, const QRectF& rect, VelmoraWeeklyBudgetBarCorners corners,
                                       CodexDailyBudgetBarPaint paint, double lineWidth = 0, bool inside = false,
                                       double inset = 0)
{
    CodexDailyBudgetBarLayer layer;
    layer.role = role;
    layer.shape = Shape::barShape;
    layer.rect = rect;
    layer.corners = corners;
    layer.paint = std::move(paint);
    layer.lineWidth = lineWidth;
    layer.strokesInside = inside;
    layer.inset = inset;
    return layer;
}

CodexDailyBudgetBarLayer rectangleLayer(Role role, const QRectF& rect, CodexDailyBudgetBarPaint paint)
{
    CodexDailyBudgetBarLayer layer;
    layer.role = role;
    layer.shape = Shape::rectangle;
    layer.rect = rect;
    layer.paint = std::move(paint);
    return layer;
}

// A full-width rectangle of `height` centred at y, kept inside the bar.
QRectF horizontalLine(double w, double h, double fraction, double height)
{
    // Half the line height is kept free at both ends, so a line at the very top is not cut in
    // half: with h 40, fraction 1 and height 1, y is 0.5 and the rectangle spans 0 to 1.
    const double y = std::min(std::max(h * (1 - fraction), height / 2), h - height / 2);
    return QRectF(0, y - height / 2, w, height);
}

// The marker line at a fraction of the day, 0.75 points inside the bar at the ends.
CodexDailyBudgetBarLayer markerLayer(Role role, double w, double h, double fraction, const QColor& color,
                                     QList<double> dash, QString label, QString identifier)
{
    // 0.75 is half the line width of 1.5, so a marker at fraction 0 or 1 still shows its full
    // thickness. Changing the width means changing this margin and the rectangle below.
    const double y = std::min(std::max((1 - fraction) * h, 0.75), h - 0.75);
    CodexDailyBudgetBarLayer layer;
    layer.role = role;
    layer.shape = Shape::line;
    layer.line = QLineF(0, y, w, y);
    // The area the stroke covers, next to the bare centre line in layer.line, which has no height.
    layer.rect = QRectF(0, y - 0.75, w, 1.5);
    layer.paint = solid(color);
    layer.lineWidth = 1.5;
    layer.dashPattern = std::move(dash);
    layer.accessibilityLabel = std::move(label);
    layer.accessibilityIdentifier = std::move(identifier);
    return layer;
}

// Opacity of the first stop of the edge highlight. Matte and soft satin give 0, and the layer
// builder skips the highlight for these two.
double highlightOpacity(Style style)
{
    switch (style) {
    case Style::polished: return 0.24;
    case Style::satinGlass: return 0.30;
    case Style::frostedGlass: return 0.34;
    case Style::luminousEdges: return 0.16;
    case Style::outline:
    case Style::doubleOutline: return 0.18;
    case Style::luminousOutline: return 0.24;
    case Style::matte:
    case Style::softSatin: break;
    }
    return 0;
}

// None means that no top line is added at all. That applies to matte and to the three outline
// styles, whose mask is a ring instead of a filled area.
std::optional<double> topLineOpacity(Style style)
{
    switch (style) {
    case Style::polished: return 0.32;
    case Style::satinGlass: return 0.45;
    case Style::frostedGlass: return 0.50;
    case Style::luminousEdges: return 0.70;
    case Style::softSatin: return 0.12;
    default: return std::nullopt;
    }
}

bool finite(double value) { return std::isfinite(value); }
// A fraction that is not a number reads as 0, so no layer can get an undefined frame.
double usable(double value) { return finite(value) ? value : 0.0; }

} // namespace

namespace velmora_weekly_budget_bar_style {

// The shared test for the hollow styles. It makes track and band transparent and selects the
// ring-shaped mask, so a new outline style has to be added here to get all three.
bool isOutline(Style style)
{
    return style == Style::outline || style == Style::doubleOutline || style == Style::luminousOutline;
}

CodexDailyBudgetBarPaint trackPaint(Style style)
{
    if (isOutline(style))
        return solid(Qt::transparent);
    switch (style) {
    case Style::matte: return solid(white(0.055));
    case Style::frostedGlass: return diagonal(0.13, 0.025);
    case Style::luminousEdges: return diagonal(0.055, 0.035);
    default: return diagonal(0.075, 0.025);
    }
}

// Uses the same cases as trackPaint with higher opacities in each, so the valid range stands out
// from the track: matte has 0.11 here against 0.055 there.
CodexDailyBudgetBarPaint validRangePaint(Style style)
{
    if (isOutline(style))
        return solid(Qt::transparent);
    switch (style) {
    case Style::matte: return solid(white(0.11));
    case Style::frostedGlass: return diagonal(0.14, 0.075);
    case Style::luminousEdges: return diagonal(0.11, 0.1);
    default: return diagonal(0.12, 0.075);
    }
}

QList<CodexDailyBudgetBarLayer> finishLayers(Style style, double cornerRadius, const QColor& fillColor,
                                             bool usesCircadianPresentation,
                                             const std::optional<VelmoraWeeklyBudgetBarCorners>& corners,
                                             const QRectF& frame)
{
    // Without explicit corners, the one radius serves top and bottom.
    const VelmoraWeeklyBudgetBarCorners radii = corners.value_or(VelmoraWeeklyBudgetBarCorners{cornerRadius, cornerRadius});
    const QColor clear = Qt::transparent;
    QList<CodexDailyBudgetBarLayer> layers;
    // A wash fills the whole frame as a plain rectangle; only the edge layers follow the rounded
    // corners. Both append to the list, so the order of calls below is the order of the layers.
    const auto wash = [&](CodexDailyBudgetBarPaint paint) { layers.append(rectangleLayer(Role::finish, frame, std::move(paint))); };
    const auto edge = [&](double from, double to) {
        layers.append(barShapeLayer(Role::finish, frame, radii, diagonal(from, to), 0.65, true));
    };
    switch (style) {
    case Style::polished:
        wash(gradient(kLeading, kTrailing, {{0, white(0.04)}, {0.24, white(0.2)}, {0.65, clear}, {1, black(0.08)}}));
        wash(evenGradient(kTop, kBottom, {white(0.12), clear, black(0.12)}));
        edge(0.48, 0.12);
        break;
    case Style::satinGlass:
        wash(gradient(kLeading, kTrailing, {{0, white(0.08)}, {0.18, white(0.28)}, {0.5, clear}, {1, black(0.12)}}));
        wash(evenGradient(kTop, kBottom, {white(0.16), clear, black(0.16)}));
        edge(0.65, 0.2);
        break;
    case Style::frostedGlass:
        wash(gradient(kTop, kBottom, {{0, white(0.32)}, {0.45, clear}, {0.8, black(0.08)}, {1, white(0.1)}}));
        wash(evenGradient(kLeading, kTrailing, {white(0.12), clear, white(0.07)}));
        edge(0.6, 0.28);
        break;
    case Style::luminousEdges:
        // In the time-of-day presentation the usage is not painted in fillColor, so the edge is
        // white instead of a colour the bar does not show, and the darkening at the bottom drops
        // from 0.35 to 0.1.
        wash(evenGradient(kTop, kBottom, {white(0.025), clear, black(usesCircadianPresentation ? 0.1 : 0.35)}));
        layers.append(barShapeLayer(Role::finish, frame, radii,
                                    solid(usesCircadianPresentation ? white(0.5) : fillColor), 1, true));
        edge(0.32, 0.04);
        break;
    case Style::softSatin:
        wash(evenGradient(kTopLeading, kBottomTrailing, {white(0.14), clear, black(0.06)}));
        break;
    // These styles have no finish, so the result is empty and the usage paint stays as it is.
    case Style::matte:
    case Style::outline:
    case Style::doubleOutline:
    case Style::luminousOutline:
        break;
    }
    return layers;
}

} // namespace velmora_weekly_budget_bar_style

// The outline styles show usage as a ring: the mask is made of strokes along the frame's edge, and
// the paint inside them does not count as used area.
QList<CodexDailyBudgetBarLayer> VelmoraWeeklyBudgetHollowBarMask::layers(const QRectF& frame) const
{
    const double w = frame.width();
    const double h = frame.height();
    // Radii and line widths are limited to half the height, so a thin fill does not get a stroke
    // thicker than itself. A frame 1 point high has strokes of at most 0.5.
    const double half = std::max(h * 0.5, 0.0);
    const VelmoraWeeklyBudgetBarCorners asked = corners.value_or(VelmoraWeeklyBudgetBarCorners{cornerRadius, cornerRadius});
    const VelmoraWeeklyBudgetBarCorners radii{std::min(half, asked.top), std::min(half, asked.bottom)};
    QList<CodexDailyBudgetBarLayer> layers;
    // A faint, wide ring comes first and the full-strength one of 1.5 follows on top of it, which
    // gives the line a soft inner glow.
    if (style == Style::luminousOutline)
        layers.append(barShapeLayer(Role::usageMask, frame, radii, solid(white(0.18)), std::min(half, 3.0), true));
    layers.append(barShapeLayer(Role::usageMask, frame, radii, solid(white(1)),
                                std::min(half, style == Style::luminousOutline ? 1.5 : 1.0), true));
    // The second ring needs room inside the first and is left out below a height of 7. Its inset
    // follows the width up to a limit: 2 points at width 10, 2.5 from 12.5 upward.
    if (style == Style::doubleOutline && h >= 7)
        layers.append(barShapeLayer(Role::usageMask, frame, radii, solid(white(0.6)), 0.75, true, std::min(w * 0.2, 2.5)));
    return layers;
}

CodexDailyBudgetBarLayers codexDailyBudgetBarLayers(const CodexDailyBudgetBarInput& input, double width, double height)
{
    namespace finishes = velmora_weekly_budget_bar_style;
    // Sizes that are negative, infinite or not a number become 0. The track and band layers are
    // still produced then, so callers get a list they can index by role.
    const double w = finite(width) && width > 0 ? width : 0.0;
    const double h = finite(height) && height > 0 ? height : 0.0;
    const CodexDailyBudgetSegment& s = input.segment;
    const double validStart = usable(s.validStartBottomFraction);
    const double validEnd = usable(s.validEndBottomFraction);
    const double usageEnd = usable(s.usageEndBottomFraction);
    const double radius = finite(input.cornerRadius) ? std::max(input.cornerRadius, 0.0) : 0.0;

    CodexDailyBudgetBarLayers result;
    // Below 8 points of width the requested style is ignored. The style actually used is stored in
    // the result, and the code below reads that one, not input.barStyle.
    result.style = w >= 8 ? input.barStyle : Style::matte;
    result.bounds = QRectF(0, 0, w, h);
    const Style style = result.style;

    // Corners that touch a boundary line or the expected reset are squared.
    QList<double> edges;
    // Without reset-aware corners the list stays empty, touches is false throughout, and the track
    // keeps its full radius at both ends.
    if (input.usesResetAwareCorners) {
        if (s.showsWindowStartBoundary)
            edges.append(validStart);
        if (s.showsWindowEndBoundary)
            edges.append(validEnd);
        if (input.expectedResetBottomFraction)
            edges.append(usable(*input.expectedResetBottomFraction));
    }
    // Half the thickness of the line at the edge, converted to a fraction of the bar. With a
    // boundary line of 1 and an expected reset the larger half is 0.75, which is 0.015 of a bar 50
    // high. The height is taken as at least 1 to avoid dividing by zero.
    const double tolerancePoints =
        std::max(input.boundaryLineHeight / 2, input.expectedResetBottomFraction ? 0.75 : 0.0);
    const double tolerance = tolerancePoints / std::max(h, 1.0);
    const auto touches = [&](double at) {
        return std::any_of(edges.cbegin(), edges.cend(), [&](double edge) { return std::abs(edge - at) <= tolerance; });
    };
    // The order is top, then bottom, so fraction 1 comes first.
    result.trackCorners = {touches(1) ? 0.0 : radius, touches(0) ? 0.0 : radius};
    // A fill cannot be rounded by more than half its height: from 0.25 to 0.35 of a bar 40 high it
    // is 4 points tall, so a radius of 5 is cut to 2.
    const double halfFill = std::max(h * std::max(usageEnd - validStart, 0.0) * 0.5, 0.0);
    result.fillCorners = {std::min(halfFill, touches(usageEnd) ? 0.0 : radius),
                          std::min(halfFill, touches(validStart) ? 0.0 : radius)};

    QList<CodexDailyBudgetBarLayer>& layers = result.layers;
    const QRectF bar(0, 0, w, h);
    layers.append(barShapeLayer(Role::track, bar, result.trackCorners, finishes::trackPaint(style)));

    // The band keeps at least 1 point of height, centred on its range, so an empty range still
    // leaves a thin line. For 0.25 to 0.75 of a bar 40 high the centre is 20 and the band runs
    // from 10 to 30.
    const double bandHeight = std::max(h * std::max(validEnd - validStart, 0.0), 1.0);
    const double bandCentre = h * (1 - (validStart + validEnd) / 2);
    layers.append(rectangleLayer(Role::band, QRectF(0, bandCentre - bandHeight / 2, w, bandHeight),
                                 finishes::validRangePaint(style)));

    if (style != Style::matte && style != Style::softSatin) {
        const double opacity = highlightOpacity(style);
        layers.append(barShapeLayer(Role::edgeHighlight, bar, result.trackCorners,
                                    evenGradient(kTopLeading, kBottomTrailing, {white(opacity), white(0.04), white(0.1)}),
                                    0.65, true));
    }

    // Usage grows from the start of the valid range, not from the bottom of the bar. If the end is
    // not above the start, paint, finish, mask and top line are all left out.
    if (usageEnd - validStart > 0) {
        CodexDailyBudgetBarPaint paint;
        if (input.usesCircadianPresentation) {
            // The gradient is built for the whole calendar day, not for the segment's own start
            // and end, so it fits the full bar it is painted on and a given hour keeps its height
            // whatever amount is used.
            paint.gradient = timeOfDayGradient(s.calendarDayStartsAtEpochSeconds, s.calendarDayEndsAtEpochSeconds,
                                               input.timeZone);
        } else {
            const CodexUsageGradientStops stops = codexUsageGradientStops(input.fillColor);
            paint = evenGradient(kTop, kBottom, {stops.top, stops.bottom});
        }
        // Paint and finish cover the full bar with the track's corners. The extent of the usage
        // comes only from the mask layers appended next.
        layers.append(rectangleLayer(Role::usagePaint, bar, paint));
        layers.append(finishes::finishLayers(style, radius, input.fillColor, input.usesCircadianPresentation,
                                             result.trackCorners, bar));

        const double maskHeight = h * (usageEnd - validStart);
        // For a bar 40 high with usage from 0.25 to 0.75, maskHeight is 20 and the top is 40 - 10
        // - 20 = 10.
        const QRectF mask(0, h - h * validStart - maskHeight, w, maskHeight);
        // Outline styles take the ring mask. The others are filled, and only reset-aware bars
        // round the fill; otherwise its top and bottom edges are straight.
        if (finishes::isOutline(style))
            layers.append(VelmoraWeeklyBudgetHollowBarMask{style, radius, result.fillCorners}.layers(mask));
        else if (input.usesResetAwareCorners)
            layers.append(barShapeLayer(Role::usageMask, mask, result.fillCorners, solid(white(1))));
        else
            layers.append(rectangleLayer(Role::usageMask, mask, solid(white(1))));

        if (const std::optional<double> opacity = topLineOpacity(style)) {
            // With rounded fill corners the line covers only the straight part between them: a
            // width of 30 and a top radius of 5 leave 20, from x 5 to 25.
            const double lineWidth = std::max(input.usesResetAwareCorners ? w - 2 * result.fillCorners.top : w, 0.0);
            // 0.325 is half the line's height of 0.65 and keeps the line whole when the usage
            // reaches either end.
            const double y = std::min(std::max(h * (1 - usageEnd), 0.325), h - 0.325);
            layers.append(rectangleLayer(Role::topHighlight, QRectF(w / 2 - lineWidth / 2, y - 0.325, lineWidth, 0.65),
                                         solid(white(*opacity))));
        }
    }

    // A negative height counts as 0 here. These lines are appended after the usage layers, so in
    // list order they lie over the fill.
    const double boundary = std::max(input.boundaryLineHeight, 0.0);
    if (s.showsWindowStartBoundary)
        layers.append(rectangleLayer(Role::windowStartBoundary, horizontalLine(w, h, validStart, boundary),
                                     solid(input.usageColor)));
    if (s.showsWindowEndBoundary)
        layers.append(rectangleLayer(Role::windowEndBoundary, horizontalLine(w, h, validEnd, boundary),
                                     solid(input.usageColor)));
    if (s.paceMarkerBottomFraction)
        layers.append(rectangleLayer(Role::paceLine,
                                     horizontalLine(w, h, usable(*s.paceMarkerBottomFraction), std::max(input.paceLineHeight, 0.0)),
                                     solid(input.paceColor)));

    const QLocale locale = velmora_language::locale(velmora_language::current());
    // Taken from the day's own limits, not from 86400 seconds, so marks stay in proportion on a
    // day of 23 or 25 hours.
    const std::int64_t dayLength = s.calendarDayEndsAtEpochSeconds - s.calendarDayStartsAtEpochSeconds;
    for (const std::int64_t t : input.creditExpiryEpochSeconds) {
        // The segment's limits decide whether an expiry belongs to this bar. The end is exclusive,
        // so an expiry at the exact instant where one segment stops and the next starts is not
        // drawn in both. The length test protects the division below.
        if (t < s.startsAtEpochSeconds || t >= s.endsAtEpochSeconds || dayLength <= 0)
            continue;
        // The position is measured on the calendar day even when the segment covers only part of
        // it: 6 hours into a 24-hour day gives 0.25, a quarter of the way up.
        const double fraction = double(t - s.calendarDayStartsAtEpochSeconds) / double(dayLength);
        layers.append(markerLayer(
            Role::creditExpiryMarker, w, h, fraction, VelmoraSystemColor::cyan(), {4, 3},
            localizedFormat(u"Credit expires %@", {locale_format::dateText(t, u"yMMMdjmm", locale, input.timeZone)}),
            QStringLiteral("WeeklyBudget.CreditExpiryMarker")));
    }
    // An empty dash pattern gives a solid line, while expiry and banked reset lines are dashed.
    // The marker does not depend on usesResetAwareCorners, which only decides whether nearby
    // corners are squared.
    if (input.expectedResetBottomFraction)
        layers.append(markerLayer(Role::expectedResetMarker, w, h, usable(*input.expectedResetBottomFraction),
                                  input.resetLineColor, {}, localizedText(u"Usage reset"),
                                  QStringLiteral("WeeklyBudget.ExpectedResetMarker")));
    if (input.bankedResetBottomFraction)
        layers.append(markerLayer(Role::bankedResetMarker, w, h, usable(*input.bankedResetBottomFraction), codexBankedResetColor(), {2, 3},
                                  localizedText(u"Banked reset credit"), QStringLiteral("WeeklyBudget.BankedResetMarker")));

    // Comes last, so no other layer follows it in the list. Unlike the highlight and finish edges,
    // its stroke is not kept inside the bar.
    if (input.showsCurrentOutline && s.isCurrent)
        layers.append(barShapeLayer(Role::currentOutline, bar, result.trackCorners, solid(white(0.82)),
                                    std::max(input.currentOutlineWidth, 0.0), false));
    return result;
}

// ---- the inputs as a map ----

namespace {

// The keys must match those in segmentFrom exactly: a misspelt one raises no error and reads back
// as 0 or false.
QVariantMap segmentMap(const CodexDailyBudgetSegment& s)
{
    // The casts are there because std::int64_t is long on some platforms, a type QVariant has no
    // constructor for, while qint64 is long long. A missing pace marker is stored as an invalid
    // QVariant, so that it stays different from a marker at 0.
    return {
        {QStringLiteral("index"), qint64(s.index)},
        {QStringLiteral("calendarDayStartsAtEpochSeconds"), qint64(s.calendarDayStartsAtEpochSeconds)},
        {QStringLiteral("calendarDayEndsAtEpochSeconds"), qint64(s.calendarDayEndsAtEpochSeconds)},
        {QStringLiteral("startsAtEpochSeconds"), qint64(s.startsAtEpochSeconds)},
        {QStringLiteral("endsAtEpochSeconds"), qint64(s.endsAtEpochSeconds)},
        {QStringLiteral("usageFraction"), s.usageFraction},
        {QStringLiteral("elapsedFraction"), s.elapsedFraction},
        {QStringLiteral("validStartBottomFraction"), s.validStartBottomFraction},
        {QStringLiteral("validEndBottomFraction"), s.validEndBottomFraction},
        {QStringLiteral("usageEndBottomFraction"), s.usageEndBottomFraction},
        {QStringLiteral("paceMarkerBottomFraction"),
         s.paceMarkerBottomFraction ? QVariant(*s.paceMarkerBottomFraction) : QVariant()},
        {QStringLiteral("isCurrent"), s.isCurrent},
        {QStringLiteral("showsWindowStartBoundary"), s.showsWindowStartBoundary},
        {QStringLiteral("showsWindowEndBoundary"), s.showsWindowEndBoundary},
    };
}

CodexDailyBudgetSegment segmentFrom(const QVariantMap& m)
{
    CodexDailyBudgetSegment s;
    s.index = m.value(QStringLiteral("index")).toLongLong();
    s.calendarDayStartsAtEpochSeconds = m.value(QStringLiteral("calendarDayStartsAtEpochSeconds")).toLongLong();
    s.calendarDayEndsAtEpochSeconds = m.value(QStringLiteral("calendarDayEndsAtEpochSeconds")).toLongLong();
    s.startsAtEpochSeconds = m.value(QStringLiteral("startsAtEpochSeconds")).toLongLong();
    s.endsAtEpochSeconds = m.value(QStringLiteral("endsAtEpochSeconds")).toLongLong();
    s.usageFraction = m.value(QStringLiteral("usageFraction")).toDouble();
    s.elapsedFraction = m.value(QStringLiteral("elapsedFraction")).toDouble();
    s.validStartBottomFraction = m.value(QStringLiteral("validStartBottomFraction")).toDouble();
    s.validEndBottomFraction = m.value(QStringLiteral("validEndBottomFraction")).toDouble();
    s.usageEndBottomFraction = m.value(QStringLiteral("usageEndBottomFraction")).toDouble();
    const QVariant pace = m.value(QStringLiteral("paceMarkerBottomFraction"));
    if (pace.isValid() && !pace.isNull())
        s.paceMarkerBottomFraction = pace.toDouble();
    s.isCurrent = m.value(QStringLiteral("isCurrent")).toBool();
    s.showsWindowStartBoundary = m.value(QStringLiteral("showsWindowStartBoundary")).toBool();
    s.showsWindowEndBoundary = m.value(QStringLiteral("showsWindowEndBoundary")).toBool();
    return s;
}

// This and optionalDoubleFrom are a pair: none becomes an invalid QVariant and is read back as
// none, so 0.0 remains a real position.
QVariant optionalDouble(const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); }
std::optional<double> optionalDoubleFrom(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toDouble();
}

} // namespace

// The inverse is codexDailyBudgetBarInputFromMap; a new input field has to be added to both. The
// style travels as its raw string and the time zone as its id, so these two are looked up again on
// the way back.
QVariantMap codexDailyBudgetBarInputMap(const CodexDailyBudgetBarInput& input)
{
    QVariantList expiries;
    for (const std::int64_t t : input.creditExpiryEpochSeconds)
        expiries.append(qint64(t));
    return {
        {QStringLiteral("segment"), segmentMap(input.segment)},
        {QStringLiteral("cornerRadius"), input.cornerRadius},
        {QStringLiteral("fillColor"), input.fillColor},
        {QStringLiteral("paceLineHeight"), input.paceLineHeight},
        {QStringLiteral("boundaryLineHeight"), input.boundaryLineHeight},
        {QStringLiteral("currentOutlineWidth"), input.currentOutlineWidth},
        {QStringLiteral("showsCurrentOutline"), input.showsCurrentOutline},
        {QStringLiteral("usesCircadianPresentation"), input.usesCircadianPresentation},
        {QStringLiteral("barStyle"), rawValue(input.barStyle)},
        {QStringLiteral("usesResetAwareCorners"), input.usesResetAwareCorners},
        {QStringLiteral("expectedResetBottomFraction"), optionalDouble(input.expectedResetBottomFraction)},
        {QStringLiteral("bankedResetBottomFraction"), optionalDouble(input.bankedResetBottomFraction)},
        {QStringLiteral("creditExpiryEpochSeconds"), expiries},
        {QStringLiteral("timeZone"), input.timeZone.id()},
        {QStringLiteral("resetLineColor"), input.resetLineColor},
        {QStringLiteral("usageColor"), input.usageColor},
        {QStringLiteral("paceColor"), input.paceColor},
    };
}

CodexDailyBudgetBarInput codexDailyBudgetBarInputFromMap(const QVariantMap& m)
{
    CodexDailyBudgetBarInput input;
    input.segment = segmentFrom(m.value(QStringLiteral("segment")).toMap());
    // The second argument applies only when the key is absent. The three line sizes below have
    // such defaults too, while the switches without one read as false.
    input.cornerRadius = m.value(QStringLiteral("cornerRadius"), 5.0).toDouble();
    input.fillColor = m.value(QStringLiteral("fillColor")).value<QColor>();
    input.paceLineHeight = m.value(QStringLiteral("paceLineHeight"), 1.25).toDouble();
    input.boundaryLineHeight = m.value(QStringLiteral("boundaryLineHeight"), 1.0).toDouble();
    input.currentOutlineWidth = m.value(QStringLiteral("currentOutlineWidth"), 1.0).toDouble();
    input.showsCurrentOutline = m.value(QStringLiteral("showsCurrentOutline")).toBool();
    input.usesCircadianPresentation = m.value(QStringLiteral("usesCircadianPresentation")).toBool();
    input.barStyle = velmora_weekly_budget_bar_style::resolved(m.value(QStringLiteral("barStyle")).toString());
    input.usesResetAwareCorners = m.value(QStringLiteral("usesResetAwareCorners")).toBool();
    input.expectedResetBottomFraction = optionalDoubleFrom(m.value(QStringLiteral("expectedResetBottomFraction")));
    input.bankedResetBottomFraction = optionalDoubleFrom(m.value(QStringLiteral("bankedResetBottomFraction")));
    for (const QVariant& t : m.value(QStringLiteral("creditExpiryEpochSeconds")).toList())
        input.creditExpiryEpochSeconds.append(t.toLongLong());
    const QByteArray zone = m.value(QStringLiteral("timeZone")).toByteArray();
    // An empty id, as from a map without the key, means the system's zone. Passing it to QTimeZone
    // would give an invalid zone instead.
    input.timeZone = zone.isEmpty() ? QTimeZone::systemTimeZone() : QTimeZone(zone);
    // An absent colour key gives a default QColor, which is invalid; the colours have no fallback
    // here.
    input.resetLineColor = m.value(QStringLiteral("resetLineColor")).value<QColor>();
    input.usageColor = m.value(QStringLiteral("usageColor")).value<QColor>();
    input.paceColor = m.value(QStringLiteral("paceColor")).value<QColor>();
    return input;
}

} // namespace velmora
