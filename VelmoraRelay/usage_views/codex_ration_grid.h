#pragma once

// The ration grid: one provider's current allowance window as 100 blocks, one per percent, in the
// usage colour up to the elapsed share, in the over-pace colour beyond it and outlined for what
// remains, with an optional legend; and the small grid of 5-point blocks whose values the island
// computes. Everything here is a pure function of its inputs; the items only draw the result.

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/usage_views/velmora_ration_grid_block.h"

#include <QList>
#include <QMetaType>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

class VelmoraWidgetColorPreferences;

// One way a block is painted; the cells of a grid name their paint by index.
struct CodexBlockPaint {
    QColor color;
    bool outlined = false;
    // Drawn matte even when the grid is polished.
    bool matteOnly = false;
    bool operator==(const CodexBlockPaint&) const = default;
};

// A grid of blocks, filled row by row from the top left. A cell whose paint index is out of range
// is not drawn.
struct CodexBlockGrid {
    QList<int> cells;
    QList<CodexBlockPaint> paints;
    int columns = 1;
    double cellWidth = 0;
    double cellHeight = 0;
    double columnSpacing = 0;
    double rowSpacing = 0;
    VelmoraRationGridBlockStyle style = VelmoraRationGridBlockStyle::matte;
    double radius = 0;
    double lineWidth = 1;
    bool operator==(const CodexBlockGrid&) const = default;

    int rows() const;
    // The size the blocks and the gaps between them take.
    QSizeF size() const;
};

// Every block of the grid with its frame, in cell order.
QList<VelmoraRationGridBlockShape> codexBlockGridShapes(const CodexBlockGrid& grid);

struct CodexRationGridDistribution {
    int used = 0;
    int overPace = 0;
    int remaining = 100;
    bool operator==(const CodexRationGridDistribution&) const = default;
};

struct CodexRationGridMetrics {
    int columns = 10;
    int rows = 10;
    double columnSpacing = 3;
    double rowSpacing = 3;
    double legendSpacing = 0;
    double legendHeight = 0;
    double cellWidth = 0;
    double cellHeight = 0;
    bool operator==(const CodexRationGridMetrics&) const = default;
};

namespace codex_ration_grid {

inline constexpr int kBlockCount = 100;

// The effective finish: the carried value when present, else the stored one; unknown is matte.
VelmoraRationGridBlockStyle blockStyle(const std::optional<QString>& activityBlockStyle, const QString& storedBlockStyle);

// The five-hour window, else the week window, else the first.
std::optional<CodexUsageWindow> window(const CodexUsageSnapshot& snapshot);

// The split of the 100 blocks for the used share u and the elapsed share e.
CodexRationGridDistribution distribution(double usedFraction, double elapsedFraction);
// The split for the snapshot's window at `now`; every block remains without a window.
CodexRationGridDistribution distribution(const CodexUsageSnapshot& snapshot, std::int64_t now);

// 20 × 5 blocks when the size is at least 1.8 times as wide as high, else 10 × 10.
CodexRationGridMetrics metrics(bool compact, bool showsLegend, QSizeF size);

// The 100 blocks of the split at the metrics' block size.
CodexBlockGrid blocks(const CodexRationGridDistribution& distribution, const CodexRationGridMetrics& metrics,
                      bool compact, VelmoraRationGridBlockStyle style, const VelmoraWidgetColorPreferences& colors);

struct LegendItem {
    QString text;
    CodexBlockGrid swatch;
};

// "used", "over pace" and "remaining" with their one-block swatches.
QList<LegendItem> legend(bool compact, VelmoraRationGridBlockStyle style, const VelmoraWidgetColorPreferences& colors);

// The small grid: 1 in the usage colour, 0 dim (never polished), any other value green; 5-point
// blocks, `columns` of them per row, 2 points between rows.
CodexBlockGrid miniCellGrid(const QList<int>& values, int columns, double columnSpacing,
                            VelmoraRationGridBlockStyle style, const VelmoraWidgetColorPreferences& colors);

} // namespace codex_ration_grid

} // namespace velmora

Q_DECLARE_METATYPE(velmora::CodexBlockGrid)
