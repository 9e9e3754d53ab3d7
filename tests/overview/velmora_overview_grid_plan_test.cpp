/*
 * Checks the grid plan that Plan::make derives from a width, a device class and an accessibility
 * flag. One table fixes the column count, inset, cell size and tier on both sides of the width
 * limits, and the later tests ask such plans for the frames of single surfaces. A frame is worked
 * out from the plan's placements when it is asked for, so a test can spoil a placement and see the
 * frame vanish. Without the accessibility layout, pad cells are 144 points wide with gaps of 12.
 */
#include "VelmoraRelay/overview/velmora_overview_grid_plan.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

using Plan = VelmoraOverviewGridPlan;
using Device = VelmoraOverviewGridDeviceClass;
using Tier = VelmoraOverviewGridTier;
using ID = VelmoraSurfaceID;

struct Case {
    double width;
    Device device;
    bool accessibility;
    int columns;
    double contentWidth;
    double inset;
    double cell;
    Tier tier;
    int rows;
};

TEST(OverviewGridPlan, ColumnsWidthsAndTiersFollowTheWidth)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // On the pad without accessibility, n columns take 144n + 12(n - 1) points plus at least 56 on
    // each side. Six columns need 924 + 112 = 1036, so 1035 drops to five and centres 768 points
    // with an inset of (1035 - 768) / 2 = 133.5. On the phone the inset stays 20 and the cells
    // stretch instead: 720 leaves 680, and (680 - 3 * 12) / 4 = 161.
    const Case cases[] = {
        {1036, Device::pad, false, 6, 924, 56, 144, Tier::expansive, 3},
        {1035, Device::pad, false, 5, 768, 133.5, 144, Tier::expansive, 3},
        {880, Device::pad, false, 5, 768, 56, 144, Tier::expansive, 3},
        {879, Device::pad, false, 4, 612, 133.5, 144, Tier::regular, 3},
        {724, Device::pad, false, 4, 612, 56, 144, Tier::regular, 3},
        {568, Device::pad, false, 3, 456, 56, 144, Tier::regular, 6},
        {412, Device::pad, false, 2, 300, 56, 144, Tier::compact, 6},
        {300, Device::pad, false, 1, 144, 78, 144, Tier::compact, 6},
        {111, Device::pad, false, 1, 144, 56, 144, Tier::compact, 6},
        {0, Device::pad, false, 1, 144, 56, 144, Tier::compact, 6},
        {-50, Device::pad, false, 1, 144, 56, 144, Tier::compact, 6},
        {nan, Device::pad, false, 1, 144, 56, 144, Tier::compact, 6},
        {3000, Device::pad, false, 6, 924, 1038, 144, Tier::expansive, 3},
        {600, Device::pad, true, 1, 568, 16, 568, Tier::compact, 6},
        {768, Device::pad, true, 2, 352, 16, 170, Tier::compact, 6},
        {940, Device::phone, false, 6, 900, 20, 140, Tier::expansive, 3},
        {939, Device::phone, false, 4, 899, 20, 215.75, Tier::regular, 3},
        {720, Device::phone, false, 4, 680, 20, 161, Tier::regular, 3},
        {719, Device::phone, false, 2, 679, 20, 333.5, Tier::compact, 6},
        {1400, Device::phone, true, 4, 1360, 20, 331, Tier::regular, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.device == Device::pad ? " pad" : " phone") +
                     (c.accessibility ? " accessibility" : ""));
        const Plan plan = Plan::make(c.width, c.device, c.accessibility);
        EXPECT_EQ(plan.columnCount, c.columns);
        EXPECT_DOUBLE_EQ(plan.contentWidth, c.contentWidth);
        EXPECT_DOUBLE_EQ(plan.horizontalInset, c.inset);
        EXPECT_DOUBLE_EQ(plan.cellSize, c.cell);
        EXPECT_EQ(plan.tier, c.tier);
        EXPECT_EQ(plan.rows.size(), c.rows);
        EXPECT_EQ(plan.prefersAccessibilityLayout, c.accessibility);
        // A comparison with NaN is false, so this fails if the NaN row's width is passed through
        // unchanged, just as it does for a negative one.
        EXPECT_GE(plan.viewportWidth, 0);
        EXPECT_EQ(plan.placements.size(), 6);
    }
}

QList<QRectF> frames(const Plan& plan)
{
    QList<QRectF> out;
    // A surface without a frame becomes a rectangle of -1s, so the list keeps one entry per
    // default surface and a mismatch shows at the right index.
    for (ID id : Plan::defaultItems())
        out << plan.frame(id).value_or(QRectF(-1, -1, -1, -1));
    return out;
}

TEST(OverviewGridPlan, PlacesTheSixDefaultSurfaces)
{
    EXPECT_EQ(Plan::defaultItems(), (QList<ID>{ID::dailyBudget, ID::activeAgents, ID::paceCompare, ID::billingHeatmap,
                                               ID::runway, ID::chatRecency}));
    const Plan six = Plan::make(1036, Device::pad, false);
    EXPECT_EQ(frames(six), (QList<QRectF>{{0, 0, 456, 300}, {468, 0, 456, 300}, {0, 312, 144, 144},
                                          {156, 312, 144, 144}, {312, 312, 144, 144}, {468, 312, 144, 144}}));
    EXPECT_DOUBLE_EQ(six.gridHeight(), 456);
    // Five columns are split three and two: the first card is 3 * 144 + 2 * 12 = 456 wide, so the
    // second starts at 468 and gets the remaining 300 of 768.
    EXPECT_EQ(Plan::make(1035, Device::pad, false).frame(ID::activeAgents), QRectF(468, 0, 300, 300));
    const Plan four = Plan::make(724, Device::pad, false);
    EXPECT_EQ(four.frame(ID::dailyBudget), QRectF(0, 0, 300, 300));
    EXPECT_EQ(four.frame(ID::activeAgents), QRectF(312, 0, 300, 300));

    const Plan three = Plan::make(568, Device::pad, false);
    EXPECT_EQ(frames(three), (QList<QRectF>{{0, 0, 456, 300}, {0, 312, 456, 300}, {0, 624, 144, 144},
                                            {156, 624, 144, 144}, {312, 624, 144, 144}, {0, 780, 144, 144}}));
    EXPECT_DOUBLE_EQ(three.gridHeight(), 924);

    const Plan one = Plan::make(300, Device::pad, false);
    const QList<QRectF> column = frames(one);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(column[i], QRectF(0, 156 * i, 144, 144)) << i;
    EXPECT_DOUBLE_EQ(one.gridHeight(), 924);

    const Plan large = Plan::make(600, Device::pad, true);
    EXPECT_EQ(large.frame(ID::dailyBudget), QRectF(0, 0, 568, 2888));
    EXPECT_DOUBLE_EQ(large.gridHeight(), 8108);
    // The card covers both columns: 2 * 170 + 12 = 352.
    EXPECT_EQ(Plan::make(768, Device::pad, true).frame(ID::activeAgents)->size(), QSizeF(352, 352));

    EXPECT_FALSE(six.frame(ID::workValue).has_value());
}

TEST(OverviewGridPlan, FramesOutsideTheGridAreNone)
{
    Plan plan = Plan::make(1036, Device::pad, false);
    plan.placements[0].column = 5; // three columns wide from column 5 of 6
    EXPECT_FALSE(plan.frame(ID::dailyBudget).has_value());
    // Rows count from 0 and this plan has three, so row 3 is the first one past the end.
    plan.placements[1].row = 3;
    EXPECT_FALSE(plan.frame(ID::activeAgents).has_value());
    plan.placements[2].rowSpan = 0;
    EXPECT_FALSE(plan.frame(ID::paceCompare).has_value());
}

TEST(OverviewGridPlan, TheGesturesCellSideIs144OnThePad)
{
    // This plan's cellSize is 568, yet the packed side stays 144. On the phone at 720 it equals
    // the cellSize of 161, and a width of 0 gives 1, so the side does not reach zero.
    EXPECT_DOUBLE_EQ(Plan::make(600, Device::pad, true).packedCellSide(), 144);
    EXPECT_DOUBLE_EQ(Plan::make(720, Device::phone, false).packedCellSide(), 161);
    EXPECT_DOUBLE_EQ(Plan::make(0, Device::phone, false).packedCellSide(), 1);
}

} // namespace
} // namespace velmora
