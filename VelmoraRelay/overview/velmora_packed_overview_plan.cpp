/*
 * Lays cards out on a grid of square cells. Width and cell side give a column count, the count
 * turns each span into a block of cells, and pack() fits the blocks one by one into a map of used
 * cells before converting them to points. A block must not be wider than the grid, or the search
 * for its place would not end.
 */
#include "VelmoraRelay/overview/velmora_packed_overview_plan.h"

#include "VelmoraRelay/model/localized_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {

namespace velmora_packed_overview {

// n cells need n - 1 gaps, so one gap is added to the width before dividing. With 500 points and
// cells of 100, 512 / 112 is 4.57, giving 4 columns that take up 436 points.
int columnCount(double availableWidth, double cellSide)
{
    // The negated test also sends NaN to one column.
    if (!(cellSide > 0))
        return 1;
    const double raw = std::floor((availableWidth + kGap) / (cellSide + kGap));
    if (!(raw >= 1))
        return 1;
    // The limit is tested on the double, so a huge quotient is not converted to an int that cannot
    // hold it.
    return raw >= kMaximumColumns ? kMaximumColumns : int(raw);
}

// No block is wider than the clamped column count, which pack() relies on. An extra-large card
// covers 4 × 2 cells in six columns, 3 × 2 in three and 2 × 2 in two.
CellFootprint cellFootprint(VelmoraOverviewSpan span, int columns)
{
    const int d = std::clamp(columns, 1, kMaximumColumns);
    if (d == 1)
        return {1, 1};
    switch (span) {
    case VelmoraOverviewSpan::hero:
    case VelmoraOverviewSpan::wide:
        return d == 2 ? CellFootprint{2, 2} : CellFootprint{3, 2};
    case VelmoraOverviewSpan::extraLarge:
        return {std::min(d, 4), 2};
    case VelmoraOverviewSpan::large:
        return {2, 2};
    case VelmoraOverviewSpan::medium:
        return {2, 1};
    case VelmoraOverviewSpan::small:
        return {1, 1};
    }
    return {1, 1};
}

namespace {
double extent(double cellSide, int cells) { return cellSide * cells + kGap * (cells - 1); }
} // namespace

QSizeF footprint(VelmoraOverviewSpan span, double availableWidth, double cellSide)
{
    const CellFootprint cells = cellFootprint(span, columnCount(availableWidth, cellSide));
    return {extent(cellSide, cells.columns), extent(cellSide, cells.rows)};
}

QString shortLabel(VelmoraOverviewSpan span)
{
    switch (span) {
    case VelmoraOverviewSpan::hero:
        return localizedText(u"Hero");
    case VelmoraOverviewSpan::extraLarge:
        return localizedText(u"XL");
    case VelmoraOverviewSpan::wide:
        return QStringLiteral("W");
    case VelmoraOverviewSpan::large:
        return QStringLiteral("L");
    case VelmoraOverviewSpan::medium:
        return QStringLiteral("M");
    case VelmoraOverviewSpan::small:
        return QStringLiteral("S");
    }
    return {};
}

} // namespace velmora_packed_overview

VelmoraPackedOverviewPlan VelmoraPackedOverviewPlan::pack(const QList<VelmoraOverviewSurfaceLayout::Entry>& entries,
                                                          double availableWidth, double cellSide)
{
    using namespace velmora_packed_overview;
    VelmoraPackedOverviewPlan plan;
    plan.width = std::max(availableWidth, 1.0);
    plan.columns = columnCount(plan.width, cellSide);
    plan.cellSide = cellSide;
    const int columns = plan.columns;
    // Row-major occupancy; rows are added as a search needs them.
    std::vector<std::vector<bool>> used;
    const auto free = [&](int row, int column, const CellFootprint& f) {
        for (int j = row; j < row + f.rows; ++j) {
            for (int k = column; k < column + f.columns; ++k) {
                if (used[std::size_t(j)][std::size_t(k)])
                    return false;
            }
        }
        return true;
    };
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const auto& entry = entries[index];
        const CellFootprint f = cellFootprint(entry.span, columns);
        // Each search restarts at the top, so a later card can fill a hole: in three columns,
        // medium, large and small land in row 0, row 1 and row 0, column 2. A new row is empty,
        // which ends the search.
        for (int row = 0;; ++row) {
            while (int(used.size()) < row + f.rows)
                used.emplace_back(std::size_t(columns), false);
            int found = -1;
            for (int column = 0; column + f.columns <= columns; ++column) {
                if (free(row, column, f)) {
                    found = column;
                    break;
                }
            }
            if (found < 0)
                continue;
            for (int j = row; j < row + f.rows; ++j) {
                for (int k = found; k < found + f.columns; ++k)
                    used[std::size_t(j)][std::size_t(k)] = true;
            }
            const QRectF frame((cellSide + kGap) * found, (cellSide + kGap) * row, extent(cellSide, f.columns),
                               extent(cellSide, f.rows));
            plan.placements.push_back({index, entry.surfaceID, entry.span, frame});
            break;
        }
    }
    // Rows are added only as far as the tested block reaches, so the last row holds part of a card
    // and the height has no empty tail.
    const int rows = int(used.size());
    plan.size = QSizeF(plan.width, rows == 0 ? 0 : extent(cellSide, rows));
    return plan;
}

} // namespace velmora
