/*
 * Paints two QML items, a lane bar with a marker and a line chart ending in a glowing dot. Both
 * follow one path: a property setter hands its value to setInput, which drops an unchanged value
 * and otherwise stores it, emits inputChanged and asks for a repaint. When the scene graph then
 * calls paint, the whole layout is derived afresh from the item's size and the stored inputs. No
 * geometry is kept between paints, so the setters may run in any order.
 */
#include "VelmoraRelay/usage_views/codex_usage_drawing_items.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_pace_lanes.h"
#include "VelmoraRelay/usage_views/codex_runway_curve.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace velmora {

// Each channel moves 12 % of its remaining way to 1, so 0 becomes 0.12, 0.5 becomes 0.56 and 1
// stays 1. A channel in 0 ... 1 therefore stays in the range fromRgbF accepts. Alpha is copied, so
// a translucent fill stays equally translucent from top to bottom.
CodexUsageGradientStops codexUsageGradientStops(const QColor& color)
{
    const QColor rgb = color.toRgb();
    const auto lift = [](double c) { return c + 0.12 * (1 - c); };
    return {QColor::fromRgbF(float(lift(rgb.redF())), float(lift(rgb.greenF())), float(lift(rgb.blueF())), rgb.alphaF()),
            rgb};
}

namespace {

// Values that are equal, or both not a number, are no change.
bool sameInput(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
// QColor's comparison also looks at the colour model, so the same shade given once as RGB and once
// as HSV counts as a change and costs one extra repaint.
bool sameInput(const QColor& a, const QColor& b) { return a == b; }

// A rectangle without area yields an empty path, which draws nothing. The test is needed because
// addRoundedRect normalizes its rectangle and would turn a negative width into a visible shape.
QPainterPath capsule(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (rect.width() > 0 && rect.height() > 0)
        path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// ---- pace lane bar ----

CodexPaceLaneBarItem::CodexPaceLaneBarItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// The field is written before the signal goes out, so a handler of inputChanged already reads the
// new value. update() only schedules the painting, which lets several changes before the next
// frame share one paint.
template <class T>
void CodexPaceLaneBarItem::setInput(T& field, const T& value)
{
    if (sameInput(field, value))
        return;
    field = value;
    emit inputChanged();
    update();
}

void CodexPaceLaneBarItem::setUsedFraction(double value) { setInput(m_usedFraction, value); }
void CodexPaceLaneBarItem::setElapsedFraction(double value) { setInput(m_elapsedFraction, value); }
void CodexPaceLaneBarItem::setMarkerWidth(double value) { setInput(m_markerWidth, value); }
void CodexPaceLaneBarItem::setFillColor(const QColor& color) { setInput(m_fillColor, color); }

void CodexPaceLaneBarItem::paint(QPainter* painter)
{
    // Counted ahead of the early return, so a paint that finds an empty track and draws nothing
    // still counts.
    ++m_paintCount;
    const CodexPaceLaneBarGeometry g =
        codexPaceLaneBarGeometry(width(), height(), m_usedFraction, m_elapsedFraction, m_markerWidth);
    if (g.track.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath track = capsule(g.track, g.trackRadius);
    painter->fillPath(track, srgbColor(1, 1, 1, 0.10));
    painter->strokePath(track, QPen(srgbColor(1, 1, 1, 0.05), 0.5));
    if (!g.fill.isEmpty()) {
        const CodexUsageGradientStops stops = codexUsageGradientStops(m_fillColor);
        // Both end points lie on the left edge of the fill, so the colour varies only with height,
        // and the gradient spans the fill rather than the whole track.
        QLinearGradient gradient(g.fill.topLeft(), g.fill.bottomLeft());
        gradient.setColorAt(0, stops.top);
        gradient.setColorAt(1, stops.bottom);
        painter->fillPath(capsule(g.fill, g.fillRadius), gradient);
    }
    // Drawn last so that the marker stays visible where the fill passes under it.
    painter->fillRect(g.marker, srgbColor(1, 1, 1, 0.95));
}

// ---- runway chart ----

CodexRunwayChartItem::CodexRunwayChartItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// All properties share the one inputChanged signal, so changing a single input makes QML bindings
// on the others evaluate again too.
template <class T>
void CodexRunwayChartItem::setInput(T& field, const T& value)
{
    if (sameInput(field, value))
        return;
    field = value;
    emit inputChanged();
    update();
}

void CodexRunwayChartItem::setUsedFraction(double value) { setInput(m_usedFraction, value); }
void CodexRunwayChartItem::setElapsedFraction(double value) { setInput(m_elapsedFraction, value); }
void CodexRunwayChartItem::setProjectedFraction(double value) { setInput(m_projectedFraction, value); }
void CodexRunwayChartItem::setPaceColor(const QColor& color) { setInput(m_paceColor, color); }
void CodexRunwayChartItem::setCurveLineWidth(double value) { setInput(m_curveLineWidth, value); }
void CodexRunwayChartItem::setDotDiameter(double value) { setInput(m_dotDiameter, value); }

// Later shapes cover earlier ones, which fixes the order: grid, dashed ideal line, curve, glow,
// dot.
void CodexRunwayChartItem::paint(QPainter* painter)
{
    ++m_paintCount;
    // The chart lies inside the item's overhang, so that the dot and its glow are never cut off.
    const double overhang = codexRunwayChartOverhang(m_dotDiameter);
    // The overhang is taken off twice, once for each side: with an overhang of 8, an item 200 wide
    // lays out a chart 184 wide. The translate below then moves the chart's origin to (8, 8),
    // because the geometry is relative to the chart and not to the item.
    const CodexRunwayChartGeometry g = codexRunwayChartGeometry(width() - 2 * overhang, height() - 2 * overhang,
                                                                m_usedFraction, m_elapsedFraction, m_projectedFraction);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(overhang, overhang);

    QPen grid(srgbColor(1, 1, 1, 0.10), 1);
    painter->setPen(grid);
    for (const QLineF& line : g.gridLines)
        painter->drawLine(line);

    QPen ideal(srgbColor(1, 1, 1, 0.34), 1);
    // Dash lengths are counted in pen widths, so 4 on and 4 off holds only while this pen is 1
    // wide.
    ideal.setDashPattern({4, 4});
    painter->setPen(ideal);
    painter->drawLine(g.idealLine);

    // The bend up to the knee and the straight run after it form one path, so the knee gets the
    // pen's round join and a translucent colour is not laid down twice there.
    QPainterPath curve(g.curve.start);
    curve.cubicTo(g.curve.control1, g.curve.control2, g.curve.knee);
    curve.lineTo(g.curve.end);
    QPen stroke(m_paceColor, m_curveLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(stroke);
    // drawPath also fills with the current brush, which would close and fill the area under the
    // open curve.
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(curve);

    // The glow: the pace colour fading out over 4 points around the dot.
    const double radius = m_dotDiameter / 2;
    const double glow = radius + kRunwayDotGlowRadius;
    QRadialGradient halo(g.dotCenter, glow);
    QColor inner = m_paceColor;
    // setAlphaF replaces the alpha of the pace colour instead of scaling it, so the glow is
    // equally strong for a translucent pace colour.
    inner.setAlphaF(0.55f);
    QColor outer = m_paceColor;
    outer.setAlphaF(0);
    // The fade starts at the dot's edge, not its centre: with a diameter of 8 and a glow of 4,
    // radius is 4, glow is 8 and the inner stop sits at 0.5.
    halo.setColorAt(radius / glow, inner);
    halo.setColorAt(1, outer);
    // Without this the thick curve pen would still be set and would outline both the glow and the
    // dot.
    painter->setPen(Qt::NoPen);
    painter->setBrush(halo);
    painter->drawEllipse(g.dotCenter, glow, glow);
    painter->setBrush(m_paceColor);
    painter->drawEllipse(g.dotCenter, radius, radius);
}

} // namespace velmora

#include "moc_codex_usage_drawing_items.cpp"
