/*
 * Computes where the overview's surfaces sit for a given width, device class and accessibility
 * setting. make chooses a column count and cell side, takes a table of slots and builds the
 * matching rows, then pairs the slots by index with the default items. The measuring methods work
 * only from the stored cell side, rows and placements, so they hold for the plan they are called
 * on. Rows and slot table must agree: a slot reaching below the last row gets no frame.
 */
#include "VelmoraRelay/overview/velmora_overview_grid_plan.h"

#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// One table serves both directions, so rawValue and fromRawValue agree on the spelling of each
// tier.
constexpr RawValueRow<VelmoraOverviewGridTier> kTiers[] = {
    {VelmoraOverviewGridTier::compact, "compact"},
    {VelmoraOverviewGridTier::regular, "regular"},
    {VelmoraOverviewGridTier::expansive, "expansive"},
};

constexpr double kGridGap = 12;
constexpr double kPadCell = 144;
constexpr double kMaximumUsableWidth = 1360;

double clampZero(double x) { return std::max(x, 0.0); }

struct Slot {
    int row, column, columnSpan, rowSpan;
};

// Slots read row, column, columnSpan, rowSpan. The first two are the large surfaces, the other
// four the small ones. With one column no slot spans more than a cell; make gives the large ones
// their height through taller rows instead. The default case is the six-column table, so a new
// column count needs its own case.
QList<Slot> fixedTable(int columns)
{
    switch (columns) {
    case 1:
        return {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}, {4, 0, 1, 1}, {5, 0, 1, 1}};
    case 2:
        return {{0, 0, 2, 2}, {2, 0, 2, 2}, {4, 0, 1, 1}, {4, 1, 1, 1}, {5, 0, 1, 1}, {5, 1, 1, 1}};
    case 4:
        return {{0, 0, 2, 2}, {0, 2, 2, 2}, {2, 0, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}, {2, 3, 1, 1}};
    default:
        return {{0, 0, 3, 2}, {0, 3, 3, 2}, {2, 0, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}, {2, 3, 1, 1}};
    }
}

// The table for c columns of the ordinary page: the two large table, then the four small cells.
QList<Slot> computedTable(int c)
{
    QList<Slot> table;
    int next = 0;
    if (c <= 3) {
        const int e = c == 1 ? 1 : 2;
        table << Slot{0, 0, c, e} << Slot{e, 0, c, e};
        next = c == 1 ? 2 : 4;
    } else {
        // Rounding up gives the odd column to the first surface: 5 columns split into 3 and 2, 6
        // into 3 and 3.
        const int d = (c + 1) / 2;
        table << Slot{0, 0, d, 2} << Slot{0, d, c - d, 2};
        next = 2;
    }
    for (int i = 0; i < 4; ++i)
        table << Slot{next + i / c, i % c, 1, 1};
    return table;
}

// The last row has no spacing after it, so gridHeight counts gaps between rows only. A count of 0
// gives an empty list.
QList<VelmoraOverviewGridRow> uniformRows(int count)
{
    QList<VelmoraOverviewGridRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({1, i + 1 == count ? 0.0 : kGridGap});
    return rows;
}

// The first row index below every slot: a slot at row 2 with a span of 2 makes it at least 4.
int rowsUsed(const QList<Slot>& table)
{
    int used = 0;
    for (const Slot& s : table)
        used = std::max(used, s.row + s.rowSpan);
    return used;
}

} // namespace

QString rawValue(VelmoraOverviewGridTier tier) { return rawValueIn(kTiers, tier); }

std::optional<VelmoraOverviewGridTier> fromRawValue(std::type_identity<VelmoraOverviewGridTier>, QStringView text)
{
    return valueForRawIn(kTiers, text);
}

// The order matters to make, which hands the two large slots to the first two surfaces returned
// here.
QList<VelmoraSurfaceID> VelmoraOverviewGridPlan::defaultItems()
{
    QList<VelmoraSurfaceID> items;
    for (const auto& entry : VelmoraOverviewSurfaceLayout::catalogDefaultLayout().entries) {
        if (entry.isVisible)
            items.push_back(entry.surfaceID);
    }
    return items;
}

VelmoraOverviewGridPlan VelmoraOverviewGridPlan::make(double width, VelmoraOverviewGridDeviceClass deviceClass,
                                                      bool accessibility)
{
    VelmoraOverviewGridPlan plan;
    const double w = width >= 0 ? width : 0; // NaN compares false and gives 0 too
    plan.viewportWidth = w;
    plan.deviceClass = deviceClass;
    QList<Slot> table;

    if (deviceClass == VelmoraOverviewGridDeviceClass::pad && !accessibility) {
        // The 112 is the minimum inset of 56 on both sides. The cap also bounds the conversion to
        // int below: at most 1372 / 156, so 8.
        const double usable = std::min(w - 112, kMaximumUsableWidth);
        // n cells need 156n − 12 points, as the last one has no gap after it; adding one gap first
        // makes the division exact. A width of 1024 leaves 912, and 924 / 156 gives 5 columns, 768
        // points of content and an inset of 128.
        const int n = w - 112 >= 0 ? int(std::floor((usable + kGridGap) / (kPadCell + kGridGap))) : 0;
        // At least one column remains on a very narrow pad, where the content keeps its 144 points
        // and the inset its 56 even if the viewport is smaller.
        const int c = std::clamp(n, 1, 6);
        plan.columnCount = c;
        plan.cellSize = kPadCell;
        plan.contentWidth = kPadCell * c + kGridGap * (c - 1);
        plan.horizontalInset = std::max((w - plan.contentWidth) / 2, 56.0);
        // The tier follows the unclamped count: 0 to 2 is compact, 3 and 4 regular, 5 and up
        // expansive.
        plan.tier = n > 4 ? VelmoraOverviewGridTier::expansive
                    : n >= 3 ? VelmoraOverviewGridTier::regular
                             : VelmoraOverviewGridTier::compact;
        table = computedTable(c);
        plan.rows = uniformRows(rowsUsed(table));
    } else if (deviceClass == VelmoraOverviewGridDeviceClass::pad) {
        const double column = std::min(clampZero(w - 32), kMaximumUsableWidth);
        plan.horizontalInset = 16;
        plan.tier = VelmoraOverviewGridTier::compact;
        plan.prefersAccessibilityLayout = true;
        // Below 736 the one column takes the full width and the cell side equals it. The two
        // leading rows are five cells high, so their height grows with the width.
        if (column < 736) {
            plan.columnCount = 1;
            plan.contentWidth = column;
            plan.cellSize = column;
            table = fixedTable(1);
            plan.rows = {{5, kGridGap}, {5, kGridGap}, {1, kGridGap}, {1, kGridGap}, {1, kGridGap}, {1, 0}};
        } else {
            plan.contentWidth = std::min(column, 352.0);
            plan.columnCount = 2;
            // The column is at least 736 here, so the content is 352 wide and a cell (352 − 12) /
            // 2 = 170.
            plan.cellSize = clampZero((plan.contentWidth - kGridGap) / 2);
            table = fixedTable(2);
            plan.rows = uniformRows(6);
        }
    } else {
        const double column = std::min(clampZero(w - 40), kMaximumUsableWidth);
        plan.horizontalInset = 20;
        plan.contentWidth = column;
        // Accessibility rules out six columns: such a plan with 900 points or more falls through
        // to the four-column branch.
        if (column >= 900 && !accessibility) {
            plan.tier = VelmoraOverviewGridTier::expansive;
            plan.columnCount = 6;
            // 60 is the five gaps between six cells; a column of 900 gives cells of 140. The 36
            // and 12 below are likewise three gaps and one.
            plan.cellSize = clampZero((column - 60) / 6);
            table = fixedTable(6);
            plan.rows = uniformRows(3);
        } else if (column >= 680) {
            plan.tier = VelmoraOverviewGridTier::regular;
            plan.columnCount = 4;
            plan.cellSize = clampZero((column - 36) / 4);
            plan.prefersAccessibilityLayout = accessibility;
            table = fixedTable(4);
            plan.rows = uniformRows(3);
        } else {
            plan.tier = VelmoraOverviewGridTier::compact;
            plan.columnCount = 2;
            plan.cellSize = clampZero((column - 12) / 2);
            plan.prefersAccessibilityLayout = accessibility;
            table = fixedTable(2);
            plan.rows = uniformRows(6);
        }
    }

    const QList<VelmoraSurfaceID> items = defaultItems();
    // Stops at the shorter list, so a surface beyond the last slot gets no placement and frame
    // returns nothing for it.
    for (qsizetype k = 0; k < items.size() && k < table.size(); ++k) {
        const Slot& s = table[k];
        plan.placements.push_back({items[k], s.row, s.column, s.columnSpan, s.rowSpan});
    }
    return plan;
}

// Gaps inside the row belong to its height: five cells of 100 make 500 + 48 = 548. The spacing
// after the row is left to the callers.
double VelmoraOverviewGridPlan::rowHeight(const VelmoraOverviewGridRow& row) const
{
    return cellSize * row.cellRows + kGridGap * (row.cellRows - 1);
}

double VelmoraOverviewGridPlan::gridHeight() const
{
    double height = 0;
    for (const auto& row : rows)
        height += rowHeight(row) + row.spacingAfter;
    return height;
}

double VelmoraOverviewGridPlan::packedCellSide() const
{
    return deviceClass == VelmoraOverviewGridDeviceClass::pad ? kPadCell : std::max(cellSize, 1.0);
}

std::optional<QRectF> VelmoraOverviewGridPlan::frame(VelmoraSurfaceID surface) const
{
    const auto placement = std::find_if(placements.cbegin(), placements.cend(),
                                        [&](const VelmoraOverviewGridPlacement& p) { return p.surfaceID == surface; });
    if (placement == placements.cend())
        return std::nullopt;
    const auto& p = *placement;
    const int rowCount = int(rows.size());
    // These checks must come before the loops below, which index rows by p.row and p.rowSpan
    // without looking again.
    if (p.row < 0 || p.row >= rowCount || p.row + p.rowSpan > rowCount || p.column < 0 || p.columnSpan < 1
        || p.rowSpan < 1 || p.column + p.columnSpan > columnCount)
        return std::nullopt;
    double y = 0;
    for (int r = 0; r < p.row; ++r)
        y += rowHeight(rows[r]) + rows[r].spacingAfter;
    double height = 0;
    for (int r = p.row; r < p.row + p.rowSpan; ++r)
        height += rowHeight(rows[r]) + rows[r].spacingAfter;
    // The loop added the spacing after every spanned row, but the last one lies below the block.
    // Two single-cell rows of 144 with 12 after each sum to 312 and leave 300.
    height -= rows[p.row + p.rowSpan - 1].spacingAfter;
    return QRectF(p.column * (cellSize + kGridGap), y, p.columnSpan * cellSize + kGridGap * (p.columnSpan - 1), height);
}

} // namespace velmora
