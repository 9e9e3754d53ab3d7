/*
 * Pins how hand-written masonry plans compare: placements by identifier and rectangle together,
 * plans also by the order of their placements. No layout is computed here.
 */
#include "VelmoraRelay/widgets/velmora_masonry_layout_plan.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Plan = VelmoraMasonryLayoutPlan<int>;

TEST(MasonryLayoutPlan, PlacementsAreEqualByIdentifierAndRectangle)
{
    const Plan::Placement a{0, QRectF(0, 0, 300, 120)};
    EXPECT_EQ(a, (Plan::Placement{0, QRectF(0, 0, 300, 120)}));
    EXPECT_NE(a, (Plan::Placement{1, QRectF(0, 0, 300, 120)}));
    // One unit of height is enough to make two placements differ.
    EXPECT_NE(a, (Plan::Placement{0, QRectF(0, 0, 300, 121)}));
}

TEST(MasonryLayoutPlan, PlacementOrderIsPartOfThePlanAndCardsAreFoundByIdentifier)
{
    // A two-column plan may list the cards in an order other than their own.
    const Plan plan{Plan::Mode::twoColumns, QSizeF(620, 400),
                    {{0, QRectF(0, 0, 620, 120)}, {2, QRectF(320, 136, 300, 100)}, {1, QRectF(0, 136, 300, 200)}}};
    const Plan reordered{Plan::Mode::twoColumns, QSizeF(620, 400),
                         {{0, QRectF(0, 0, 620, 120)}, {1, QRectF(0, 136, 300, 200)}, {2, QRectF(320, 136, 300, 100)}}};
    EXPECT_NE(plan, reordered);
    // Card 1 sits at index 2 of this plan, so an identifier must not be used as an index into
    // placements; searching by identifier works for either order.
    const auto second = std::find_if(plan.placements.cbegin(), plan.placements.cend(),
                                     [](const Plan::Placement& p) { return p.id == 1; });
    ASSERT_NE(second, plan.placements.cend());
    EXPECT_EQ(second->frame, QRectF(0, 136, 300, 200));
    EXPECT_NE(Plan::Mode::singleColumn, Plan::Mode::twoColumns);
}

} // namespace
} // namespace velmora
