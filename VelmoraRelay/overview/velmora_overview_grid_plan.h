#pragma once

// The overview page's geometry for its width: a size tier, the centred content column and its
// inset, the column count and square cell side, and the fixed arrangement of the six default
// surfaces in that grid. A pure value; lengths in points.

#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"

#include <QList>
#include <QRectF>

#include <optional>
#include <type_traits>

namespace velmora {

enum class VelmoraOverviewGridDeviceClass { phone, pad };
enum class VelmoraOverviewGridTier { compact, regular, expansive };

QString rawValue(VelmoraOverviewGridTier tier);
std::optional<VelmoraOverviewGridTier> fromRawValue(std::type_identity<VelmoraOverviewGridTier>, QStringView text);

struct VelmoraOverviewGridRow {
    // Height in cell heights; cells stacked inside one row are 12 points apart too.
    int cellRows = 1;
    // 12 below every row but the last.
    double spacingAfter = 12;
    bool operator==(const VelmoraOverviewGridRow&) const = default;
};

struct VelmoraOverviewGridPlacement {
    VelmoraSurfaceID surfaceID = VelmoraSurfaceID::weeklyUsage;
    int row = 0;
    int column = 0;
    int columnSpan = 1;
    int rowSpan = 1;
    bool operator==(const VelmoraOverviewGridPlacement&) const = default;
};

struct VelmoraOverviewGridPlan {
    VelmoraOverviewGridTier tier = VelmoraOverviewGridTier::compact;
    double viewportWidth = 0;
    double horizontalInset = 0;
    double contentWidth = 0;
    int columnCount = 1;
    double cellSize = 0;
    bool prefersAccessibilityLayout = false;
    VelmoraOverviewGridDeviceClass deviceClass = VelmoraOverviewGridDeviceClass::pad;
    QList<VelmoraOverviewGridRow> rows;
    // One per default item, in the order of the default items.
    QList<VelmoraOverviewGridPlacement> placements;

    // A width below 0 or not a number counts as 0. Never fails.
    static VelmoraOverviewGridPlan make(double viewportWidth, VelmoraOverviewGridDeviceClass deviceClass,
                                        bool prefersAccessibilityLayout);

    // The visible surfaces of the catalog's default layout, in order: always six.
    static QList<VelmoraSurfaceID> defaultItems();

    // The surface's cell block in the grid's own coordinates; none for a surface without a
    // placement or with a placement outside the grid.
    std::optional<QRectF> frame(VelmoraSurfaceID surface) const;
    double rowHeight(const VelmoraOverviewGridRow& row) const;
    // The sum of the rows' heights and spacings; 0 without rows.
    double gridHeight() const;

    // The cell side the packed tiling and the gestures use: 144 points on the pad class, else the
    // plan's cell size but at least 1 point.
    double packedCellSide() const;

    bool operator==(const VelmoraOverviewGridPlan&) const = default;
};

} // namespace velmora
