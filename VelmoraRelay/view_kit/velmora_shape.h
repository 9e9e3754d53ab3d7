#pragma once

// Outlines that cards and panels are drawn in: a rectangle, a rounded rectangle, a capsule or an
// ellipse, each of which can be inset (insets accumulate). The value QML items take as their
// `shape`; C++ views use it directly.

#include <QPainterPath>
#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraShape {
    Q_GADGET
    QML_VALUE_TYPE(velmoraShape)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius CONSTANT)
    Q_PROPERTY(qreal insetAmount READ insetAmount CONSTANT)

public:
    enum class Kind { rectangle, roundedRectangle, capsule, ellipse };
    Q_ENUM(Kind)

    // A plain rectangle.
    VelmoraShape() = default;
    static VelmoraShape rectangle();
    // Circular corners of the radius (negative radii count as 0).
    static VelmoraShape roundedRectangle(qreal cornerRadius);
    // Corners of half the shorter side.
    static VelmoraShape capsule();
    static VelmoraShape ellipse();

    Kind kind() const { return m_kind; }
    qreal cornerRadius() const { return m_cornerRadius; }
    qreal insetAmount() const { return m_insetAmount; }

    // A copy drawn `amount` further inside (negative amounts draw outside). A rounded rectangle's
    // corner radius shrinks by the same amount, so the inset outline stays concentric.
    VelmoraShape inset(qreal amount) const;
    Q_INVOKABLE velmora::VelmoraShape insetBy(qreal amount) const { return inset(amount); }

    // The outline in `rect`, inset by the accumulated amount; empty when the inset rectangle has
    // no area left. Corner radii are limited to half the shorter side.
    QPainterPath path(const QRectF& rect) const;

    bool operator==(const VelmoraShape&) const = default;

private:
    Kind m_kind = Kind::rectangle;
    qreal m_cornerRadius = 0;
    qreal m_insetAmount = 0;
};

} // namespace velmora
