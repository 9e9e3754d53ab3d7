/*
 * Draws the resize grip and supplies the fixed colours and symbol addresses of the overview's
 * controls. A repaint takes the path from arc() and strokes it once for each entry of strokes(),
 * so geometry and look can change independently. The grip's body and the round chrome share
 * frostedFill(), which keeps them the same material.
 */
#include "VelmoraRelay/overview/velmora_overview_resize_corner_arc.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/overview/velmora_overview_edit_controls.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include <QPainter>
#include <QPen>

namespace velmora {

namespace {

using velmora_overview_edit_controls::withOpacity;

} // namespace

VelmoraOverviewResizeCornerArc::VelmoraOverviewResizeCornerArc(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QPainterPath VelmoraOverviewResizeCornerArc::arc(const QRectF& rect)
{
    // Only the rectangle's top-left corner matters; its size has no effect. For a rectangle at (0,
    // 0) the centre is (14, 14) and the arc runs from (32, 14) to (14, 32). The widest stroke adds
    // 6 points outside the radius, so the drawing reaches 38 points across and down.
    const QPointF centre = rect.topLeft() + QPointF(14, 14);
    constexpr double radius = 18;
    QPainterPath path;
    // Starting exactly where the arc begins keeps arcTo from adding a straight joining line.
    path.moveTo(centre + QPointF(radius, 0));
    // Qt's angles run counter-clockwise with y up: a sweep of -90 goes from the right-hand point
    // down to the point below the centre, through the quarter facing the bottom-right corner.
    path.arcTo(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), 0, -90);
    return path;
}

const QList<VelmoraOverviewResizeCornerArc::Stroke>& VelmoraOverviewResizeCornerArc::strokes()
{
    // The list is built on the first call and then shared. Order matters, as each narrower stroke
    // covers the middle of the one before: widths 12, 10 and 8 leave 1 point of the lower stroke
    // showing on either side.
    static const QList<Stroke> list = {
        {withOpacity(Qt::black, 0.24), 12},
        {VelmoraOverviewChrome::frostedFill(), 10},
        {withOpacity(Qt::white, 0.06), 8},
    };
    return list;
}

void VelmoraOverviewResizeCornerArc::paint(QPainter* painter)
{
    const QPainterPath path = arc(QRectF(0, 0, width(), height()));
    painter->setRenderHint(QPainter::Antialiasing);
    for (const Stroke& stroke : strokes()) {
        QPen pen(stroke.color, stroke.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->strokePath(path, pen);
    }
}

// The properties reading these functions are CONSTANT, so QML bindings do not follow a later
// change of value.
QColor VelmoraOverviewChrome::frostedFill() { return srgbColor(0.86, 0.88, 0.92, 0.78); }
QColor VelmoraOverviewChrome::tint() { return withOpacity(Qt::white, 0.06); }
QColor VelmoraOverviewChrome::outerRim() { return withOpacity(Qt::black, 0.20); }
QColor VelmoraOverviewChrome::innerRim() { return withOpacity(Qt::white, 0.42); }
QColor VelmoraOverviewChrome::mark() { return withOpacity(Qt::black, 0.88); }
QColor VelmoraOverviewChrome::shadow() { return withOpacity(Qt::black, 0.28); }
QColor VelmoraOverviewChrome::addFill() { return withOpacity(VelmoraPalette::panelRaised(), 0.92); }
QColor VelmoraOverviewChrome::addRim() { return withOpacity(Qt::white, 0.32); }
QColor VelmoraOverviewChrome::addMark() { return VelmoraSystemColor::white(); }
QColor VelmoraOverviewChrome::dragShadow() { return withOpacity(Qt::black, 0.34); }
QColor VelmoraOverviewChrome::panelFill() { return withOpacity(VelmoraPalette::panelRaised(), 0.96); }
QColor VelmoraOverviewChrome::panelRim() { return withOpacity(Qt::white, 0.28); }
QColor VelmoraOverviewChrome::panelShadow() { return withOpacity(Qt::black, 0.32); }
QColor VelmoraOverviewChrome::divider() { return withOpacity(Qt::white, 0.14); }
QColor VelmoraOverviewChrome::buttonFill() { return withOpacity(Qt::white, 0.12); }
QColor VelmoraOverviewChrome::buttonText() { return VelmoraSystemColor::white(); }
QColor VelmoraOverviewChrome::focusRing() { return VelmoraPalette::accent(); }
// The symbol takes its colour from mark(), so changing that colour changes the pencil too.
QUrl VelmoraOverviewChrome::pencilIcon() { return velmora_symbol_image::url(u"pencil", mark()); }
QUrl VelmoraOverviewChrome::plusIcon() { return velmora_symbol_image::url(u"plus", addMark()); }
QUrl VelmoraOverviewChrome::checkIcon() { return velmora_symbol_image::url(u"checkmark", VelmoraPalette::accent()); }

} // namespace velmora

#include "moc_velmora_overview_resize_corner_arc.cpp"
