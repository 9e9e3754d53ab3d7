#pragma once

// The side of one square cell of the overview's card grid, in points, kept apart from other plain
// numbers. Equal when the lengths are exactly equal.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraCardSide {
    Q_GADGET
    QML_VALUE_TYPE(velmoraCardSide)
    Q_PROPERTY(qreal points READ points CONSTANT)

public:
    constexpr VelmoraCardSide() = default;
    constexpr explicit VelmoraCardSide(qreal points) : m_points(points) {}

    constexpr qreal points() const { return m_points; }

    constexpr bool operator==(const VelmoraCardSide&) const = default;

private:
    qreal m_points = 0;
};

} // namespace velmora
