/*
 * Builds outline values and turns them into painter paths. The factories set a kind, and for one
 * kind a radius, on a default shape; inset() returns a changed copy, so shapes can be chained and
 * shared freely. No geometry is worked out until path() is given a rectangle.
 */
#include "VelmoraRelay/view_kit/velmora_shape.h"

#include <algorithm>

namespace velmora {

VelmoraShape VelmoraShape::rectangle() { return VelmoraShape(); }

VelmoraShape VelmoraShape::roundedRectangle(qreal cornerRadius)
{
    VelmoraShape shape;
    shape.m_kind = Kind::roundedRectangle;
    shape.m_cornerRadius = cornerRadius > 0 ? cornerRadius : 0;
    return shape;
}

VelmoraShape VelmoraShape::capsule()
{
    VelmoraShape shape;
    shape.m_kind = Kind::capsule;
    return shape;
}

VelmoraShape VelmoraShape::ellipse()
{
    VelmoraShape shape;
    shape.m_kind = Kind::ellipse;
    return shape;
}

VelmoraShape VelmoraShape::inset(qreal amount) const
{
    VelmoraShape copy = *this;
    copy.m_insetAmount += amount;
    return copy;
}

QPainterPath VelmoraShape::path(const QRectF& rect) const
{
    const qreal a = m_insetAmount;
    // Normalised first, because with a negative width or height the same adjustment would grow the
    // outline instead of shrinking it.
    const QRectF r = rect.normalized().adjusted(a, a, -a, -a);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Written as negated comparisons so that a NaN size also yields the empty path.
    if (!(r.width() > 0) || !(r.height() > 0))
        return path;
    const qreal halfShorter = std::min(r.width(), r.height()) / 2;
    switch (m_kind) {
    case Kind::rectangle: path.addRect(r); break;
    case Kind::roundedRectangle: {
        // A 100 by 40 rectangle with radius 12 and inset 4 leaves 92 by 32 and a radius of 8.
        const qreal radius = std::clamp(m_cornerRadius - a, qreal(0), halfShorter);
        if (radius > 0)
            path.addRoundedRect(r, radius, radius);
        else
            path.addRect(r);
        break;
    }
    case Kind::capsule: path.addRoundedRect(r, halfShorter, halfShorter); break;
    case Kind::ellipse: path.addEllipse(r); break;
    }
    return path;
}

} // namespace velmora

#include "moc_velmora_shape.cpp"
