#pragma once

// The overview's cards packed into equal square cells 12 points apart: how many columns fit, how
// many cells each span covers, and the first-fit placement from the top left.

#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace velmora {

namespace velmora_packed_overview {

inline constexpr double kGap = 12;
inline constexpr int kMaximumColumns = 6;

// floor((width + 12) / (cell + 12)) within 1...6; one column for a cell side of 0 or less.
int columnCount(double availableWidth, double cellSide);

struct CellFootprint {
    int columns = 1;
    int rows = 1;
    bool operator==(const CellFootprint&) const = default;
};
CellFootprint cellFootprint(VelmoraOverviewSpan span, int columns);
// The span's size in points at the column count that the width and cell side give.
QSizeF footprint(VelmoraOverviewSpan span, double availableWidth, double cellSide);

// "Hero" and "XL" in the chosen language; "W", "L", "M" and "S" as they stand.
QString shortLabel(VelmoraOverviewSpan span);

} // namespace velmora_packed_overview

struct VelmoraPackedOverviewPlan {
    struct Placement {
        // The entry's position in the input, and of its card among the grid's children.
        qsizetype index = 0;
        VelmoraSurfaceID surfaceID = VelmoraSurfaceID::weeklyUsage;
        VelmoraOverviewSpan span = VelmoraOverviewSpan::small;
        QRectF frame;
        bool operator==(const Placement&) const = default;
    };

    // The available width, at least 1.
    double width = 1;
    int columns = 1;
    double cellSide = 0;
    // One per input entry, in input order.
    QList<Placement> placements;
    QSizeF size;

    // Every entry given is placed, each at the first free cells reading row by row from the top
    // left; a placed card never moves.
    static VelmoraPackedOverviewPlan pack(const QList<VelmoraOverviewSurfaceLayout::Entry>& entries,
                                          double availableWidth, double cellSide);

    bool operator==(const VelmoraPackedOverviewPlan&) const = default;
};

} // namespace velmora
