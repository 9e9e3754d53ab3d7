/*
 * Splits 100 blocks into used, over-pace and remaining ones, sizes them for the offered area and
 * turns a block grid into drawable shapes. For the main grid, distribution gives the counts and
 * metrics the block size, and blocks joins the two into a CodexBlockGrid. The legend swatches and
 * the small cell grid use the same structure, so codexBlockGridShapes serves them all. Cells refer
 * to their paint by index, which ties the order of each paints list to the numbers put into cells.
 */
#include "VelmoraRelay/usage_views/codex_ration_grid.h"

#include "VelmoraRelay/model/codex_orbit_budget_ring.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/usage_views/codex_usage_percent.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// A computed size that is negative or not a number is 0.
double nonNegative(double value) { return std::isfinite(value) && value > 0 ? value : 0.0; }

// The result stays within 0 to 100, which distribution relies on for three counts that are never
// negative and add up to 100.
int clampedPercent(double fraction)
{
    // Not a number reads as 0; beyond the 64-bit range it is one of the two ends.
    if (std::isnan(fraction))
        return 0;
    const std::optional<std::int64_t> percent = codex_usage_percent::wholePercent(fraction);
    if (!percent)
        return fraction > 0 ? 100 : 0;
    return int(std::clamp<std::int64_t>(*percent, 0, 100));
}

} // namespace

int CodexBlockGrid::rows() const
{
    // Columns below 1 count as 1, here as in size and codexBlockGridShapes, so the three agree and
    // none divides by zero. The division rounds up: 23 cells in rows of 10 take 3 rows.
    const int perRow = std::max(1, columns);
    return (int(cells.size()) + perRow - 1) / perRow;
}

QSizeF CodexBlockGrid::size() const
{
    const int perRow = std::max(1, columns);
    const int r = rows();
    // Without this case an empty grid would get a height of minus one row gap.
    if (r == 0)
        return {0, 0};
    // The width is that of a full row even when the cells do not fill one, and there is no gap
    // after the last block. Ten blocks of 8 with gaps of 3 take 80 + 27 = 107.
    return {perRow * cellWidth + (perRow - 1) * columnSpacing, r * cellHeight + (r - 1) * rowSpacing};
}

QList<VelmoraRationGridBlockShape> codexBlockGridShapes(const CodexBlockGrid& grid)
{
    QList<VelmoraRationGridBlockShape> shapes;
    shapes.reserve(grid.cells.size());
    const int perRow = std::max(1, grid.columns);
    for (int i = 0; i < grid.cells.size(); ++i) {
        const int paint = grid.cells[i];
        // A skipped cell still takes up its place, because the frames below come from the cell's
        // index. The returned list can therefore be shorter than cells.
        if (paint < 0 || paint >= grid.paints.size())
            continue;
        const CodexBlockPaint& p = grid.paints[paint];
        // matteOnly replaces the polished finish alone; a grid in another style keeps that style
        // for these cells too.
        const VelmoraRationGridBlockStyle style =
            p.matteOnly && grid.style == VelmoraRationGridBlockStyle::polished ? VelmoraRationGridBlockStyle::matte
                                                                               : grid.style;
        // The remainder gives the column and the quotient the row: cell 13 in rows of 10 lies in
        // column 3 of row 1, both counted from 0.
        const QRectF frame((i % perRow) * (grid.cellWidth + grid.columnSpacing),
                           (i / perRow) * (grid.cellHeight + grid.rowSpacing), grid.cellWidth, grid.cellHeight);
        shapes.append(velmoraRationGridBlockShape({style, p.color, p.outlined, grid.radius, grid.lineWidth}, frame));
    }
    return shapes;
}

namespace codex_ration_grid {

VelmoraRationGridBlockStyle blockStyle(const std::optional<QString>& activityBlockStyle, const QString& storedBlockStyle)
{
    // A carried value wins even if it names no known style; the stored one is consulted only when
    // nothing is carried.
    return velmora_ration_grid_block_style::resolved(activityBlockStyle ? *activityBlockStyle : storedBlockStyle);
}

std::optional<CodexUsageWindow> window(const CodexUsageSnapshot& snapshot)
{
    if (auto five = codex_usage_snapshot::window(snapshot, CodexUsageHorizon::fiveHour))
        return five;
    if (auto week = codex_usage_snapshot::window(snapshot, CodexUsageHorizon::week))
        return week;
    if (!snapshot.windows.isEmpty())
        return snapshot.windows.first();
    return std::nullopt;
}

CodexRationGridDistribution distribution(double usedFraction, double elapsedFraction)
{
    const int used = clampedPercent(usedFraction);
    const int elapsed = clampedPercent(elapsedFraction);
    // The first two counts always add up to the used percentage. Used 62 with elapsed 50 gives 50,
    // 12 and 38; used 30 with elapsed 50 gives 30, 0 and 70.
    return {std::min(used, elapsed), std::max(used - elapsed, 0), 100 - used};
}

CodexRationGridDistribution distribution(const CodexUsageSnapshot& snapshot, std::int64_t now)
{
    const std::optional<CodexUsageWindow> w = window(snapshot);
    if (!w)
        return {};
    return distribution(w->usedFraction, w->elapsedFraction(now));
}

CodexRationGridMetrics metrics(bool compact, bool showsLegend, QSizeF size)
{
    CodexRationGridMetrics m;
    const double w = size.width();
    const double h = size.height();
    // Heights up to 1 are treated as 1, which keeps zero out of the division.
    const bool wide = h <= 1 ? w >= 1.8 : w / h >= 1.8;
    m.columns = wide ? 20 : 10;
    m.rows = wide ? 5 : 10;
    m.columnSpacing = m.rowSpacing = compact ? 2 : 3;
    m.legendSpacing = showsLegend ? (compact ? 4 : 7) : 0;
    m.legendHeight = showsLegend ? 14 : 0;
    // The legend, its gap and 2 more points come off the height before it is shared among the
    // rows. A regular 300 × 120 area with a legend leaves 97, so its 20 × 5 blocks are 12.15 wide
    // and (97 - 12) / 5 = 17 high.
    const double available = std::max(h - m.legendSpacing - m.legendHeight - 2, 0.0);
    m.cellWidth = nonNegative((w - (m.columns - 1) * m.columnSpacing) / m.columns);
    m.cellHeight = nonNegative((available - (m.rows - 1) * m.rowSpacing) / m.rows);
    return m;
}

CodexBlockGrid blocks(const CodexRationGridDistribution& d, const CodexRationGridMetrics& m, bool compact,
                      VelmoraRationGridBlockStyle style, const VelmoraWidgetColorPreferences& colors)
{
    CodexBlockGrid grid;
    QColor usage = colors.usageDisplayColor();
    usage.setAlphaF(0.90f);
    QColor over = colors.overPaceDisplayColor();
    over.setAlphaF(0.92f);
    // The order is used, over pace, remaining, and the loop below writes these indices. With
    // counts of 50, 12 and 38, cells 0 to 49 get paint 0, cells 50 to 61 paint 1 and the rest
    // paint 2.
    grid.paints = {{usage, false, false}, {over, false, false}, {srgbColor(1, 1, 1, 0.34), true, false}};
    grid.cells.reserve(kBlockCount);
    for (int i = 0; i < kBlockCount; ++i)
        grid.cells.append(i < d.used ? 0 : i < d.used + d.overPace ? 1 : 2);
    // The row count is not copied, as rows() derives it from the cells. Both arrangements in
    // metrics hold exactly 100 blocks, and a new one must as well, or the block height would no
    // longer suit the area.
    grid.columns = m.columns;
    grid.cellWidth = m.cellWidth;
    grid.cellHeight = m.cellHeight;
    grid.columnSpacing = m.columnSpacing;
    grid.rowSpacing = m.rowSpacing;
    grid.style = style;
    grid.radius = compact ? 1.5 : 2.5;
    grid.lineWidth = compact ? 0.75 : 1;
    return grid;
}

QList<LegendItem> legend(bool compact, VelmoraRationGridBlockStyle style, const VelmoraWidgetColorPreferences& colors)
{
    // A swatch is a grid of one cell with the default single column and no gaps, so its size is
    // that of the block itself.
    const auto swatch = [&](const QColor& color, bool outlined) {
        CodexBlockGrid grid;
        grid.cells = {0};
        grid.paints = {{color, outlined, false}};
        grid.cellWidth = grid.cellHeight = compact ? 6 : 8;
        grid.style = style;
        grid.radius = compact ? 1 : 1.5;
        grid.lineWidth = 1;
        return grid;
    };
    return {
        {localizedText(u"used"), swatch(colors.usageDisplayColor(), false)},
        {localizedText(u"over pace"), swatch(colors.overPaceDisplayColor(), false)},
        {localizedText(u"remaining"), swatch(srgbColor(1, 1, 1, 0.34), true)},
    };
}

CodexBlockGrid miniCellGrid(const QList<int>& values, int columns, double columnSpacing,
                            VelmoraRationGridBlockStyle style, const VelmoraWidgetColorPreferences& colors)
{
    CodexBlockGrid grid;
    grid.paints = {{srgbColor(1, 1, 1, 0.14), false, true}, {colors.usageDisplayColor(), false, false},
                   {VelmoraSystemColor::green(), false, false}};
    grid.cells.reserve(values.size());
    // Every value maps to one of the three paints, so no cell is left undrawn; negative values
    // land on green as well.
    for (const int v : values)
        grid.cells.append(v == 0 ? 0 : v == 1 ? 1 : 2);
    grid.columns = std::max(1, columns);
    grid.cellWidth = grid.cellHeight = 5;
    grid.columnSpacing = columnSpacing;
    grid.rowSpacing = 2;
    grid.style = style;
    grid.radius = 1;
    grid.lineWidth = 1;
    return grid;
}

} // namespace codex_ration_grid

} // namespace velmora
