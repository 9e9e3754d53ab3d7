#pragma once

// The result of laying out a few cards in one or two columns: each card's rectangle, the size of
// the whole arrangement and which arrangement was chosen. Consumers place each card by its
// identifier, never by its position in the list, which follows the builder.

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <concepts>

namespace velmora {

template <std::equality_comparable ID>
struct VelmoraMasonryLayoutPlan {
    enum class Mode {
        // Cards stacked in one full-width column.
        singleColumn,
        // A full-width first row above two columns.
        twoColumns,
    };

    struct Placement {
        ID id;
        // From the top-leading corner of the laid-out area, in points.
        QRectF frame;

        bool operator==(const Placement&) const = default;
    };

    Mode mode = Mode::singleColumn;
    QSizeF size;
    QList<Placement> placements;

    bool operator==(const VelmoraMasonryLayoutPlan&) const = default;
};

} // namespace velmora
