/*
 * Checks the grid that shows one usage window as 100 blocks, from the shares to the shapes to be
 * drawn. The data passes through codex_ration_grid in steps: a window is picked, its shares are
 * split into block counts, metrics sizes the cells for the offered area, blocks colours them in
 * order, and codexBlockGridShapes turns the grid into rectangles or dots. Most tests take one step
 * with hand-worked numbers, and the row-by-row test joins metrics, blocks and shapes. Only the
 * legend test switches the language, so it alone uses a fixture derived from LanguageTest.
 */
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/usage_views/codex_ration_grid.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include "support/language_scope.h"
#include "usage_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

using namespace usage_fixtures;

const VelmoraWidgetColorPreferences kGridColors = VelmoraWidgetColorPreferences::defaults();
constexpr double kGridNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CodexRationGrid, DistributionSplitsTheUsedBlocksAtTheElapsedShare)
{
    struct Row {
        double used;
        double elapsed;
        // The order is used, overPace, remaining, and used counts only the blocks within pace. For
        // 0.47 used at 0.40 elapsed, 47 blocks are taken: 40 fall inside the elapsed share, 7
        // beyond it, and 53 remain.
        CodexRationGridDistribution expected;
    };
    // Both shares are held to 0–1, so 1.2 used at 0.9 elapsed is 100 blocks, 90 within pace and 10
    // over. NaN counts as 0 on either side: a NaN elapsed share puts all used blocks over pace.
    // Infinity is different and counts as full, hence 50 and 50 at half time.
    const Row rows[] = {
        {0.47, 0.40, {40, 7, 53}},
        {0.30, 0.50, {30, 0, 70}},
        // Nothing is within pace before the window has started.
        {0.30, 0.0, {0, 30, 70}},
        {1.2, 0.9, {90, 10, 0}},
        // Halves away from zero.
        {0.005, 1.0, {1, 0, 99}},
        {0.004, 1.0, {0, 0, 100}},
        {0.125, 0.125, {13, 0, 87}},
        {-0.3, 0.5, {0, 0, 100}},
        {0.5, -0.2, {0, 50, 50}},
        {0.5, 1.7, {50, 0, 50}},
        {kGridNaN, 0.5, {0, 0, 100}},
        {0.5, kGridNaN, {0, 50, 50}},
        {std::numeric_limits<double>::infinity(), 0.5, {50, 50, 0}},
    };
    for (const Row& row : rows) {
        const CodexRationGridDistribution d = codex_ration_grid::distribution(row.used, row.elapsed);
        EXPECT_EQ(d, row.expected) << row.used << " " << row.elapsed << " gave " << d.used << "/" << d.overPace << "/"
                                   << d.remaining;
        // Rounding the three parts separately could give 99 or 101, and the grid draws one block
        // for each count.
        EXPECT_EQ(d.used + d.overPace + d.remaining, 100);
    }
}

TEST(CodexRationGrid, WindowIsTheFiveHourThenTheWeekThenTheFirst)
{
    const CodexUsageWindow five = observedWindow(CodexUsageHorizon::fiveHour, 0.1, 0.5);
    const CodexUsageWindow week = observedWindow(CodexUsageHorizon::week, 0.2, 0.5);
    const CodexUsageWindow today = observedWindow(CodexUsageHorizon::today, 0.3, 0.5);
    // The windows are listed in the reverse of the preferred order, so picking by position would
    // return today and fail.
    EXPECT_EQ(codex_ration_grid::window(snapshot({today, week, five}))->horizon, CodexUsageHorizon::fiveHour);
    EXPECT_EQ(codex_ration_grid::window(snapshot({today, week}))->horizon, CodexUsageHorizon::week);
    EXPECT_EQ(codex_ration_grid::window(snapshot({today}))->horizon, CodexUsageHorizon::today);
    EXPECT_FALSE(codex_ration_grid::window(snapshot({})).has_value());
    // Without a window every block remains.
    EXPECT_EQ(codex_ration_grid::distribution(snapshot({}), kNow), (CodexRationGridDistribution{0, 0, 100}));
    // The elapsed share is the window's at the given time: a 300-minute window half gone at kNow.
    const CodexUsageSnapshot s = snapshot({window(CodexUsageHorizon::fiveHour, 0.6, 0.5, 300)});
    EXPECT_EQ(codex_ration_grid::distribution(s, kNow), (CodexRationGridDistribution{50, 10, 40}));
    // Thirty minutes on, 150 + 30 = 180 of the 300 minutes have passed. The elapsed share is now
    // 0.6, so the ten blocks over pace come back within pace although usage has not changed.
    EXPECT_EQ(codex_ration_grid::distribution(s, kNow + 30 * 60), (CodexRationGridDistribution{60, 0, 40}));
}

TEST(CodexRationGrid, MetricsForTheOfferedSize)
{
    struct Row {
        bool compact;
        bool legend;
        // The aspect is taken from the offered size, before the legend and the 2 spare points come
        // off. The 179 × 100 row depends on this: 179 / 98 would be about 1.83 and count as wide,
        // while 1.79 does not.
        double w, h;
        // Both shapes hold 100 cells. A height of 1 or less is treated as 1 in the aspect, so 1.79
        // × 0.5 stays at 10 × 10 despite its real ratio of 3.58, and a height of 0 causes no
        // division by zero.
        int columns, rows;
        double spacing, legendSpacing, legendHeight, cellWidth, cellHeight;
    };
    // Cell sizes are what is left after the gaps, shared out. For 170 × 170 with legend, the width
    // gives (170 − 9 × 3) / 10 = 14.3. The height first loses 7 + 14 for the legend and 2 spare
    // points, leaving 147, and then (147 − 27) / 10 = 12.
    const Row rows[] = {
        // The worked example: 170 × 170 with legend.
        {false, true, 170, 170, 10, 10, 3, 7, 14, 14.3, 12},
        {false, true, 340, 160, 20, 5, 3, 7, 14, (340 - 57) / 20.0, (137 - 12) / 5.0},
        {false, true, 300, 170, 10, 10, 3, 7, 14, (300 - 27) / 10.0, (147 - 27) / 10.0},
        // No legend: the grid may use all but 2 points of the height.
        {false, false, 170, 170, 10, 10, 3, 0, 0, 14.3, (168 - 27) / 10.0},
        {true, true, 150, 150, 10, 10, 2, 4, 14, (150 - 18) / 10.0, (130 - 18) / 10.0},
        {true, false, 150, 150, 10, 10, 2, 0, 0, (150 - 18) / 10.0, (148 - 18) / 10.0},
        // Too small: blocks of size 0, never negative.
        {false, true, 10, 10, 10, 10, 3, 7, 14, 0, 0},
        // Heights of 1 or less decide on the width alone.
        {false, false, 2, 1, 20, 5, 3, 0, 0, 0, 0},
        {false, false, 1, 0, 10, 10, 3, 0, 0, 0, 0},
        // Either side of the 1.8 aspect: 1.8 and 1.9 are wide, 1.79 is not.
        {false, false, 180, 100, 20, 5, 3, 0, 0, (180 - 57) / 20.0, (98 - 12) / 5.0},
        {false, false, 190, 100, 20, 5, 3, 0, 0, (190 - 57) / 20.0, (98 - 12) / 5.0},
        {false, false, 179, 100, 10, 10, 3, 0, 0, (179 - 27) / 10.0, (98 - 27) / 10.0},
        {true, true, 360, 199, 20, 5, 2, 4, 14, (360 - 38) / 20.0, (179 - 8) / 5.0},
        {true, true, 360, 201, 10, 10, 2, 4, 14, (360 - 18) / 10.0, (181 - 18) / 10.0},
        // The same threshold on the width alone for heights of 1 or less.
        {false, false, 1.8, 1, 20, 5, 3, 0, 0, 0, 0},
        {false, false, 1.79, 0.5, 10, 10, 3, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        const CodexRationGridMetrics m = codex_ration_grid::metrics(row.compact, row.legend, {row.w, row.h});
        const std::string context = std::to_string(row.w) + "x" + std::to_string(row.h);
        EXPECT_EQ(m.columns, row.columns) << context;
        EXPECT_EQ(m.rows, row.rows) << context;
        EXPECT_EQ(m.columnSpacing, row.spacing) << context;
        EXPECT_EQ(m.rowSpacing, row.spacing) << context;
        EXPECT_EQ(m.legendSpacing, row.legendSpacing) << context;
        EXPECT_EQ(m.legendHeight, row.legendHeight) << context;
        // The spacings are set values and compare exactly; cell sizes come out of divisions and
        // need a tolerance.
        EXPECT_NEAR(m.cellWidth, row.cellWidth, 1e-9) << context;
        EXPECT_NEAR(m.cellHeight, row.cellHeight, 1e-9) << context;
    }
}

TEST(CodexRationGrid, BlockStyleTakesTheCarriedValueFirstAndFallsBackToMatte)
{
    struct Row {
        // Having no value differs from having one that names no style. Only std::nullopt lets the
        // stored value decide; a carried string that is not recognised gives matte at once and
        // does not fall through to stored.
        std::optional<QString> activity;
        QString stored;
        VelmoraRationGridBlockStyle expected;
    };
    using S = VelmoraRationGridBlockStyle;
    const Row rows[] = {
        {std::nullopt, QString(), S::matte},
        {std::nullopt, QStringLiteral("polished"), S::polished},
        {std::nullopt, QStringLiteral("dotMatrix"), S::dotMatrix},
        {QStringLiteral("dotMatrix"), QStringLiteral("polished"), S::dotMatrix},
        // A carried value wins even when it names no style.
        {QStringLiteral("glass"), QStringLiteral("polished"), S::matte},
        {QString(), QStringLiteral("polished"), S::matte},
        // Only the exact raw values select a style.
        {std::nullopt, QStringLiteral("Polished"), S::matte},
        {std::nullopt, QStringLiteral("dot-matrix"), S::matte},
        {std::nullopt, QStringLiteral("DOTMATRIX"), S::matte},
    };
    for (const Row& row : rows)
        EXPECT_EQ(codex_ration_grid::blockStyle(row.activity, row.stored), row.expected)
            << row.activity.value_or(QStringLiteral("<none>")).toStdString() << " / " << row.stored.toStdString();
}

TEST(CodexRationGrid, StorageKeyMovesIntoTheQaNamespace)
{
    EXPECT_EQ(velmora_ration_grid_block_style::storageKey(std::nullopt), QStringLiteral("rationGridBlockStyle.v1"));
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("fixture7");
    // The prefix is "qa.", the namespace and a dot. Because the keys differ, a style stored under
    // the plain key is not found under a QA namespace, nor the other way round.
    EXPECT_EQ(velmora_ration_grid_block_style::storageKey(qa), QStringLiteral("qa.fixture7.rationGridBlockStyle.v1"));
}

TEST(CodexRationGrid, BlockShapesForEachStyle)
{
    using S = VelmoraRationGridBlockStyle;
    // Wider than tall and off the origin, so the dot has to be both sized and moved: its diameter
    // is min(20, 10) = 10, its x is 4 + (20 − 10) / 2 = 9, and its y stays 6.
    const QRectF frame(4, 6, 20, 10);
    const QColor red = srgbColor(1, 0, 0);
    struct Row {
        S style;
        bool outlined;
        QRectF rect;
        bool circle;
        // Circles report 0; the other shapes keep the corner radius of 2.5 passed in.
        double radius;
        bool gloss;
    };
    const Row rows[] = {
        // The dot is the largest circle the frame holds, centred in it.
        {S::dotMatrix, false, QRectF(9, 6, 10, 10), true, 0, false},
        {S::dotMatrix, true, QRectF(9, 6, 10, 10), true, 0, false},
        {S::matte, false, frame, false, 2.5, false},
        {S::polished, false, frame, false, 2.5, true},
        // The gloss is drawn on filled blocks only.
        {S::polished, true, frame, false, 2.5, false},
        {S::matte, true, frame, false, 2.5, false},
    };
    for (const Row& row : rows) {
        // Colour, outline flag and line width must come through unchanged in every style; the
        // style decides only the geometry and the gloss.
        const VelmoraRationGridBlockShape shape = velmoraRationGridBlockShape({row.style, red, row.outlined, 2.5, 0.75}, frame);
        const std::string context = rawValue(row.style).toStdString() + (row.outlined ? " outlined" : " filled");
        EXPECT_EQ(shape.rect, row.rect) << context;
        EXPECT_EQ(shape.circle, row.circle) << context;
        EXPECT_EQ(shape.radius, row.radius) << context;
        EXPECT_EQ(shape.gloss, row.gloss) << context;
        EXPECT_EQ(shape.outlined, row.outlined) << context;
        EXPECT_EQ(shape.color, red) << context;
        EXPECT_EQ(shape.lineWidth, 0.75) << context;
    }
}

TEST(CodexRationGrid, BlocksFillRowByRowInTheirColours)
{
    // The worked example from the metrics test, with cells of 14.3 × 12 and gaps of 3.
    const CodexRationGridMetrics m = codex_ration_grid::metrics(false, true, {170, 170});
    const CodexBlockGrid grid =
        codex_ration_grid::blocks({40, 7, 53}, m, false, VelmoraRationGridBlockStyle::polished, kGridColors);
    const QList<VelmoraRationGridBlockShape> shapes = codexBlockGridShapes(grid);
    ASSERT_EQ(shapes.size(), 100);
    QColor usage = kGridColors.usageDisplayColor();
    // Grid blocks take the palette's colours at their own opacity, 0.90 within pace and 0.92 over
    // pace. The legend swatches and the mini grid use the same colours unaltered.
    usage.setAlphaF(0.90f);
    QColor over = kGridColors.overPaceDisplayColor();
    over.setAlphaF(0.92f);
    for (int i = 0; i < 100; ++i) {
        const VelmoraRationGridBlockShape& s = shapes[i];
        // The counts 40, 7 and 53 become index ranges: 0–39 within pace, 40–46 over pace, 47–99
        // remaining. The last range is outlined, and so has no gloss even in the polished style.
        EXPECT_EQ(s.color, i < 40 ? usage : i < 47 ? over : srgbColor(1, 1, 1, 0.34)) << i;
        EXPECT_EQ(s.outlined, i >= 47) << i;
        EXPECT_EQ(s.gloss, i < 47) << i;
        // The column is i % 10 and the row is i / 10 in whole numbers. Block 47 is in column 7 of
        // row 4, so x = 7 × 17.3 = 121.1 and y = 4 × 15 = 60.
        EXPECT_NEAR(s.rect.x(), (i % 10) * (14.3 + 3), 1e-9) << i;
        EXPECT_NEAR(s.rect.y(), (i / 10) * (12 + 3), 1e-9) << i;
        EXPECT_NEAR(s.rect.width(), 14.3, 1e-9);
        EXPECT_NEAR(s.rect.height(), 12, 1e-9);
        EXPECT_EQ(s.radius, 2.5);
        EXPECT_EQ(s.lineWidth, 1);
    }
    // The grid's frame: exactly the blocks and the gaps between them.
    EXPECT_NEAR(grid.size().width(), 143 + 27, 1e-9);
    // No gap follows the last row or column. The grid is 170 wide, all of the offered width, and
    // 147 high, which leaves the 23 points held back by metrics.
    EXPECT_NEAR(grid.size().height(), 120 + 27, 1e-9);

    // The compact flag goes in twice: metrics takes it for the spacing, blocks for the corner
    // radius and line width. Both calls need the same value for a consistent grid. At 100 × 60 the
    // aspect is about 1.67, below 1.8, so there are ten columns.
    const CodexBlockGrid compact = codex_ration_grid::blocks({0, 0, 100}, codex_ration_grid::metrics(true, false, {100, 60}),
                                                             true, VelmoraRationGridBlockStyle::matte, kGridColors);
    EXPECT_EQ(compact.radius, 1.5);
    EXPECT_EQ(compact.lineWidth, 0.75);
    EXPECT_EQ(compact.columns, 10);
}

TEST(CodexRationGrid, MiniGridValuesAndItsMatteDimBlocks)
{
    // Each value selects a colour: 0 is dim white, 1 the usage colour, 2 green. The 3 and 2 after
    // the list are the columns and the gap. Five values leave the second row short, and no block
    // is added to fill it.
    const CodexBlockGrid grid =
        codex_ration_grid::miniCellGrid({1, 1, 0, 0, 2}, 3, 2, VelmoraRationGridBlockStyle::polished, kGridColors);
    const QList<VelmoraRationGridBlockShape> shapes = codexBlockGridShapes(grid);
    ASSERT_EQ(shapes.size(), 5);
    const QColor colours[] = {kGridColors.usageDisplayColor(), kGridColors.usageDisplayColor(), srgbColor(1, 1, 1, 0.14),
                              srgbColor(1, 1, 1, 0.14), VelmoraSystemColor::green()};
    // The dim blocks are filled, not outlined, so the polished style would normally give them
    // gloss. Its absence shows that the grid sets them to matte itself.
    const bool gloss[] = {true, true, false, false, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shapes[i].color, colours[i]) << i;
        EXPECT_EQ(shapes[i].gloss, gloss[i]) << i;
        EXPECT_FALSE(shapes[i].outlined);
        EXPECT_EQ(shapes[i].rect.size(), QSizeF(5, 5));
    }
    // Index 3 opens the second row, one cell and one gap down: 5 + 2 = 7.
    EXPECT_EQ(shapes[3].rect.topLeft(), QPointF(0, 7));
    EXPECT_EQ(shapes[4].rect.topLeft(), QPointF(7, 7));
    // In the dot style every block is a dot, the dim ones included.
    const CodexBlockGrid dots = codex_ration_grid::miniCellGrid({0, 1}, 2, 2, VelmoraRationGridBlockStyle::dotMatrix, kGridColors);
    for (const VelmoraRationGridBlockShape& s : codexBlockGridShapes(dots))
        EXPECT_TRUE(s.circle);
}

class CodexRationGridLegend : public test_support::LanguageTest {};

TEST_F(CodexRationGridLegend, TextsSwatchesAndTheirLanguage)
{
    // The items come in the order in which the blocks fill the grid: used, over pace, remaining.
    const QList<codex_ration_grid::LegendItem> items =
        codex_ration_grid::legend(false, VelmoraRationGridBlockStyle::dotMatrix, kGridColors);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].text, QStringLiteral("used"));
    EXPECT_EQ(items[1].text, QStringLiteral("over pace"));
    EXPECT_EQ(items[2].text, QStringLiteral("remaining"));
    EXPECT_EQ(items[0].swatch.paints.first().color, kGridColors.usageDisplayColor());
    EXPECT_EQ(items[1].swatch.paints.first().color, kGridColors.overPaceDisplayColor());
    EXPECT_TRUE(items[2].swatch.paints.first().outlined);
    EXPECT_EQ(items[0].swatch.size(), QSizeF(8, 8));
    // Swatches have their own radius: 1.5 even at the regular size, where the grid's blocks use
    // 2.5.
    EXPECT_EQ(items[0].swatch.radius, 1.5);
    EXPECT_EQ(codex_ration_grid::legend(true, VelmoraRationGridBlockStyle::matte, kGridColors)[0].swatch.size(), QSizeF(6, 6));

    // The texts are looked up when legend runs, so the list has to be built again after the
    // language changes.
    choose(QStringLiteral("ja"));
    const QList<codex_ration_grid::LegendItem> japanese =
        codex_ration_grid::legend(false, VelmoraRationGridBlockStyle::matte, kGridColors);
    EXPECT_EQ(japanese[0].text, QStringLiteral("使用済み"));
    // title is given no language and must follow the chosen one, while localizedText is told
    // Japanese outright.
    EXPECT_EQ(velmora_ration_grid_block_style::title(VelmoraRationGridBlockStyle::dotMatrix),
              localizedText(u"Dot Matrix", VelmoraLanguage::japanese));
}

} // namespace
} // namespace velmora
