#pragma once

// The outline wrapper that the container chrome draws, fills and clips with. It forwards to the
// caller's shape and keeps its own inset, so that insetting the wrapper repeatedly accumulates.

#include <QPainterPath>
#include <QRectF>

#include <concepts>
#include <utility>

namespace velmora {

// A shape that draws an outline in a rectangle and can be inset (VelmoraShape is one).
template <class S>
concept VelmoraInsettableShape = std::copy_constructible<S> && requires(const S& shape, const QRectF& rect, qreal amount) {
    { shape.path(rect) } -> std::convertible_to<QPainterPath>;
    { shape.inset(amount) } -> std::convertible_to<S>;
};

template <VelmoraInsettableShape Base>
struct VelmoraContainerShape {
    Base base;
    // How far the outline is inset; 0 when made from a base shape.
    qreal insetAmount = 0;

    explicit VelmoraContainerShape(Base baseShape) : base(std::move(baseShape)) {}

    // A copy inset `amount` further.
    VelmoraContainerShape inset(qreal amount) const
    {
        VelmoraContainerShape copy = *this;
        copy.insetAmount += amount;
        return copy;
    }

    // The base shape's outline in `rect`, inset by `insetAmount`.
    QPainterPath path(const QRectF& rect) const { return base.inset(insetAmount).path(rect); }

    // Nothing of the outline animates.
    void setAnimatableData(qreal) {}

    bool operator==(const VelmoraContainerShape&) const = default;
};

} // namespace velmora
