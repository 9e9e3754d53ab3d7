/*
 * Paints ring stacks and block grids as Qt Quick items. The setters unpack the value from QML,
 * drop it if nothing changed, else store it, signal and ask for a repaint; paint() later draws
 * from the stored copy alone. The ring item is meant to be larger than its ring square by the
 * overhang on each side, which paint() takes off again, so shadows are not clipped at the item's
 * edge.
 */
#include "VelmoraRelay/usage_views/codex_orbit_ration_items.h"

#include <QConicalGradient>
#include <QPainter>

#include <cmath>

namespace velmora {

namespace {

// The arc's pen: its colours run clockwise from twelve o'clock (a conical gradient runs the other
// way, so the stops are laid out mirrored).
QPen arcPen(const CodexRingShape& ring, const QRectF& circle)
{
    QBrush brush;
    // A single colour is handled apart because last would be 0 below and the stop position would
    // divide by it.
    if (ring.arcColors.size() == 1) {
        brush = QBrush(ring.arcColors.first());
    } else if (ring.arcColors.size() > 1) {
        // Starting at 90 degrees puts both ends of the gradient at twelve o'clock. Three colours
        // land at 1, 0.5 and 0.
        QConicalGradient gradient(circle.center(), 90);
        const int last = int(ring.arcColors.size()) - 1;
        for (int i = 0; i <= last; ++i)
            gradient.setColorAt(1.0 - double(i) / last, ring.arcColors[i]);
        brush = QBrush(gradient);
    }
    return QPen(brush, ring.lineWidth, Qt::SolidLine, ring.roundArcCaps ? Qt::RoundCap : Qt::FlatCap, Qt::RoundJoin);
}

} // namespace

// Each ring is painted as track, shadow, then arc, so the order of these steps decides what covers
// what. The painter is left with a changed pen and brush.
void paintRingStack(QPainter& painter, const CodexRingStack& rings, const QRectF& frame)
{
    painter.setBrush(Qt::NoBrush);
    for (const CodexRingShape& ring : rings) {
        const QRectF circle = frame.adjusted(ring.inset, ring.inset, -ring.inset, -ring.inset);
        // A ring whose inset has used up the frame is skipped: an inset of 20 in a 40-point frame
        // leaves no circle.
        if (circle.width() <= 0 || circle.height() <= 0 || ring.lineWidth <= 0)
            continue;
        painter.setPen(QPen(ring.trackColor, ring.lineWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawEllipse(circle);
        // Written as a negation so that not a number is rejected too.
        if (!(ring.arcFraction > 0) || ring.arcColors.isEmpty())
            continue;
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock, so the start
        // is twelve and a negative span runs clockwise. A share of 0.25 gives -1440 and ends at
        // three.
        const int startAngle = 90 * 16;
        const int spanAngle = -int(std::lround(std::min(ring.arcFraction, 1.0) * 360 * 16));
        // The shadow is a wider arc in one flat colour, showing shadowRadius on either side of the
        // arc painted over it.
        if (ring.shadowColor.alpha() > 0 && ring.shadowRadius > 0) {
            painter.setPen(QPen(ring.shadowColor, ring.lineWidth + 2 * ring.shadowRadius, Qt::SolidLine,
                                ring.roundArcCaps ? Qt::RoundCap : Qt::FlatCap));
            painter.drawArc(circle, startAngle, spanAngle);
        }
        painter.setPen(arcPen(ring, circle));
        // A full ring is drawn as an ellipse, which has no caps to show where it closes.
        if (ring.arcFraction >= 1)
            painter.drawEllipse(circle);
        else
            painter.drawArc(circle, startAngle, spanAngle);
    }
}

// ---- ring stack ----

CodexRingStackItem::CodexRingStackItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

// A variant that cannot be converted yields an empty stack, which clears the rings.
void CodexRingStackItem::setRingsValue(const QVariant& value) { setRings(value.value<CodexRingStack>()); }

void CodexRingStackItem::setRings(const CodexRingStack& rings)
{
    if (m_rings == rings)
        return;
    m_rings = rings;
    emit inputChanged();
    update();
}

void CodexRingStackItem::setOverhang(double overhang)
{
    // Not a number never equals itself, so it would pass the first test every time and spoil the
    // frame.
    if (m_overhang == overhang || std::isnan(overhang))
        return;
    m_overhang = overhang;
    emit inputChanged();
    update();
}

void CodexRingStackItem::paint(QPainter* painter)
{
    ++m_paintCount;
    painter->setRenderHint(QPainter::Antialiasing);
    // An item 104 wide with an overhang of 2 gets a frame of 100 starting at 2.
    const QRectF frame(m_overhang, m_overhang, width() - 2 * m_overhang, height() - 2 * m_overhang);
    paintRingStack(*painter, m_rings, frame);
}

// ---- block grid ----

CodexBlockGridItem::CodexBlockGridItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void CodexBlockGridItem::setGridValue(const QVariant& value) { setGrid(value.value<CodexBlockGrid>()); }

void CodexBlockGridItem::setGrid(const CodexBlockGrid& grid)
{
    if (m_grid == grid)
        return;
    m_grid = grid;
    emit inputChanged();
    update();
}

void CodexBlockGridItem::paint(QPainter* painter)
{
    ++m_paintCount;
    painter->setRenderHint(QPainter::Antialiasing);
    // An outline straddles the block's edge: the grid sits half a line inside the item.
    const double inset = m_grid.lineWidth / 2;
    painter->translate(inset, inset);
    // The shapes are worked out from the grid on each paint, so there is no cache to keep in step
    // with setGrid().
    for (const VelmoraRationGridBlockShape& shape : codexBlockGridShapes(m_grid))
        paintRationGridBlock(*painter, shape);
}

} // namespace velmora

#include "moc_codex_orbit_ration_items.cpp"
