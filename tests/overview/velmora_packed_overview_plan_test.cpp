/*
 * Checks how overview cards are packed into square cells with 12-point gaps. The tests go from the
 * column count for a width, through the cells a span takes at that count, to whole plans compared
 * with hand-worked frames. A seeded random run then checks rules that hold for every plan it
 * makes. Two helpers turn spans into entries and plans into frames, so cases can be written as
 * plain lists.
 */
#include "VelmoraRelay/overview/velmora_packed_overview_plan.h"

#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include "support/language_scope.h"

#include <gtest/gtest.h>

#include <random>

namespace velmora {
namespace {

class PackedOverviewPlan : public test_support::LanguageTest {};

using namespace velmora_packed_overview;
using Entry = VelmoraOverviewSurfaceLayout::Entry;
using S = VelmoraOverviewSpan;
using ID = VelmoraSurfaceID;

// The list may be no longer than the catalog, since both are indexed by the same i; the longest
// one here has 18 spans.
QList<Entry> entries(const QList<S>& spans)
{
    const auto ids = velmora_surface_catalog::catalog();
    QList<Entry> out;
    for (qsizetype i = 0; i < spans.size(); ++i)
        out.push_back({ids[i].id, i, spans[i], true});
    return out;
}

// Keeps placement order, so the comparisons below check the order of the cards as well as their
// places.
QList<QRectF> frames(const VelmoraPackedOverviewPlan& plan)
{
    QList<QRectF> out;
    for (const auto& p : plan.placements)
        out << p.frame;
    return out;
}

TEST_F(PackedOverviewPlan, ColumnThresholdsAtA144PointCell)
{
    // n columns need n * 144 + (n - 1) * 12 points: 300 for two, 456 for three, 924 for six.
    // Widths one point short keep the lower count, six is the cap, and a negative width still
    // gives one column.
    const std::pair<double, int> cases[] = {{0, 1},   {299, 1}, {300, 2}, {455, 2}, {456, 3}, {612, 4},
                                            {767, 4}, {768, 5}, {924, 6}, {5000, 6}, {-20, 1}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(columnCount(width, 144), columns) << width;
    EXPECT_EQ(columnCount(1000, 0), 1);
    EXPECT_EQ(columnCount(1000, -5), 1);
}

TEST_F(PackedOverviewPlan, CellFootprintsByColumnCount)
{
    struct Row {
        S span;
        // Indexed by column count less one. With a single column every span shrinks to one cell,
        // in height too.
        CellFootprint byColumns[6];
    };
    const Row rows[] = {
        {S::hero, {{1, 1}, {2, 2}, {3, 2}, {3, 2}, {3, 2}, {3, 2}}},
        {S::wide, {{1, 1}, {2, 2}, {3, 2}, {3, 2}, {3, 2}, {3, 2}}},
        {S::extraLarge, {{1, 1}, {2, 2}, {3, 2}, {4, 2}, {4, 2}, {4, 2}}},
        {S::large, {{1, 1}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}}},
        {S::medium, {{1, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1}}},
        {S::small, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
    };
    for (const Row& row : rows) {
        for (int d = 1; d <= 6; ++d)
            EXPECT_EQ(cellFootprint(row.span, d), row.byColumns[d - 1]) << rawValue(row.span).toStdString() << " " << d;
    }
    // Six 100-point columns fit in 700, so the span keeps its 4 by 2 cells: 4 * 100 + 3 * 12 = 436
    // and 2 * 100 + 12 = 212.
    EXPECT_EQ(footprint(S::extraLarge, 700, 100), QSizeF(436, 212));
}

TEST_F(PackedOverviewPlan, PacksFirstFitFromTheTopLeft)
{
    // The large card needs two columns and only one is left in the top row, so it starts at 156.
    // The small card then goes back to fill that gap at 312.
    const auto three = VelmoraPackedOverviewPlan::pack(entries({S::medium, S::large, S::small}), 456, 144);
    EXPECT_EQ(frames(three), (QList<QRectF>{{0, 0, 300, 144}, {0, 156, 300, 300}, {312, 0, 144, 144}}));
    EXPECT_EQ(three.size, QSizeF(456, 456));

    const auto five = VelmoraPackedOverviewPlan::pack(entries({S::wide, S::small, S::small, S::medium, S::small}), 768, 144);
    EXPECT_EQ(frames(five), (QList<QRectF>{{0, 0, 456, 300}, {468, 0, 144, 144}, {624, 0, 144, 144},
                                           {468, 156, 300, 144}, {0, 312, 144, 144}}));
    EXPECT_EQ(five.size, QSizeF(768, 456));
    EXPECT_EQ(five.columns, 5);

    // Cells keep their 144 points even on a narrower page, so the cards run past the reported
    // width of 100.
    const auto narrow = VelmoraPackedOverviewPlan::pack(entries({S::small, S::wide, S::small}), 100, 144);
    EXPECT_EQ(frames(narrow), (QList<QRectF>{{0, 0, 144, 144}, {0, 156, 144, 144}, {0, 312, 144, 144}}));
    EXPECT_EQ(narrow.size, QSizeF(100, 456));

    // An empty plan has no height, but its width is kept at one or more.
    const auto none = VelmoraPackedOverviewPlan::pack({}, 0, 144);
    EXPECT_TRUE(none.placements.isEmpty());
    EXPECT_EQ(none.size, QSizeF(1, 0));
}

TEST_F(PackedOverviewPlan, NeverOverlapsNorDropsACardNorLeavesTheColumns)
{
    const QList<S> spans = {S::hero, S::wide, S::extraLarge, S::large, S::medium, S::small};
    // The fixed seed repeats the same spans and widths on every run, so a failing round can be
    // reproduced.
    std::mt19937 random(20261217);
    for (int round = 0; round < 300; ++round) {
        QList<S> chosen;
        for (int i = 0; i < 18; ++i)
            chosen << spans[random() % spans.size()];
        const double width = double(random() % 1400);
        const auto plan = VelmoraPackedOverviewPlan::pack(entries(chosen), width, 144);
        ASSERT_EQ(plan.placements.size(), 18);
        // Each column takes 144 points plus a 12-point gap, less the gap after the last one.
        const double columnsWidth = plan.columns * 156.0 - 12;
        for (qsizetype i = 0; i < plan.placements.size(); ++i) {
            const QRectF a = plan.placements[i].frame;
            EXPECT_EQ(plan.placements[i].index, i);
            EXPECT_LE(a.right(), std::max(columnsWidth, 144.0) + 1e-9);
            EXPECT_LE(a.bottom(), plan.size.height() + 1e-9);
            for (qsizetype j = i + 1; j < plan.placements.size(); ++j)
                EXPECT_FALSE(a.intersects(plan.placements[j].frame)) << round << ": " << i << " and " << j;
        }
    }
}

TEST_F(PackedOverviewPlan, ShortLabels)
{
    EXPECT_EQ(shortLabel(S::wide), QStringLiteral("W"));
    EXPECT_EQ(shortLabel(S::large), QStringLiteral("L"));
    EXPECT_EQ(shortLabel(S::medium), QStringLiteral("M"));
    EXPECT_EQ(shortLabel(S::small), QStringLiteral("S"));
    EXPECT_FALSE(shortLabel(S::hero).isEmpty());
    EXPECT_FALSE(shortLabel(S::extraLarge).isEmpty());
}

} // namespace
} // namespace velmora
