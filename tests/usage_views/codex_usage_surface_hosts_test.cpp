/*
 * Checks the sizes and frames that the home widget, the lock screen and the Dynamic Island give to
 * usage content. A host frame turns content height into outer height: the larger of the content
 * and the frame's own height, plus the padding above and below. The presentation enum is also tied
 * to the widget sizes by position, so reordering either one breaks the mapping. Everything is
 * computed from plain values, with no widget created.
 */
#include "VelmoraRelay/usage_views/codex_usage_surface_hosts.h"

#include "usage_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

using namespace usage_fixtures;

TEST(CodexUsageSurfaceHostsTest, PresentationsFollowTheWidgetSizesInOrder)
{
    const QList<VelmoraHomeWidgetSize>& sizes = velmora_home_widget_size::allCases();
    for (int family = 0; family < sizes.size(); ++family) {
        const CodexUsagePresentation p = codex_usage_presentation::forHomeWidget(sizes[family]);
        // The numeric value is the widget family index, so the home widget presentations must come
        // first in the enum, in the order of allCases.
        EXPECT_EQ(int(p), family);
        EXPECT_EQ(codex_usage_presentation::forHomeWidgetFamily(family), p);
        EXPECT_EQ(codex_usage_presentation::homeWidgetSize(p), sizes[family]);
    }
    EXPECT_EQ(codex_usage_presentation::forHomeWidgetFamily(-1), std::nullopt);
    // Valid families run from 0 to 3, so 4 is the first index past the end.
    EXPECT_EQ(codex_usage_presentation::forHomeWidgetFamily(4), std::nullopt);
    EXPECT_EQ(codex_usage_presentation::homeWidgetSize(CodexUsagePresentation::lockScreen), std::nullopt);
    for (const CodexUsagePresentation p : codex_usage_presentation::allCases())
        EXPECT_EQ(fromRawValue(std::type_identity<CodexUsagePresentation>(), rawValue(p)), p);
}

TEST(CodexUsageSurfaceHostsTest, HomeWidgetHeaderSizeAndOwnTimeline)
{
    EXPECT_EQ(codex_usage_home_widget_surface::headerPointSize(VelmoraHomeWidgetSize::small), 11);
    EXPECT_EQ(codex_usage_home_widget_surface::headerPointSize(VelmoraHomeWidgetSize::medium), 11);
    EXPECT_EQ(codex_usage_home_widget_surface::headerPointSize(VelmoraHomeWidgetSize::large), 13);
    EXPECT_EQ(codex_usage_home_widget_surface::headerPointSize(VelmoraHomeWidgetSize::extraLarge), 13);
    // Both conditions are needed: the next two lines change the size and then the variant, and
    // each change alone turns the result off.
    EXPECT_TRUE(codex_usage_home_widget_surface::usesOwnTimeline(VelmoraVariant::orbitBudget, VelmoraHomeWidgetSize::small));
    EXPECT_FALSE(codex_usage_home_widget_surface::usesOwnTimeline(VelmoraVariant::orbitBudget, VelmoraHomeWidgetSize::medium));
    EXPECT_FALSE(codex_usage_home_widget_surface::usesOwnTimeline(VelmoraVariant::paceLanes, VelmoraHomeWidgetSize::small));
}

TEST(CodexUsageSurfaceHostsTest, LockScreenFrame)
{
    const CodexUsageHostFrame weekly = codex_usage_lock_screen_surface::frame(VelmoraVariant::dailyBudget);
    EXPECT_EQ(weekly.padding, EdgeInsets::uniform(16));
    EXPECT_EQ(weekly.minimumHeight, 160);
    // 160 + 16 + 16 = 192. Content of 170 exceeds the minimum and gives 170 + 32 = 202, while a
    // NaN height is ignored and leaves the minimum in force.
    EXPECT_EQ(weekly.outerHeight(), 192);
    EXPECT_EQ(weekly.outerHeight(170), 202);
    EXPECT_EQ(weekly.outerHeight(std::nan("")), 192);
    EXPECT_EQ(codex_usage_lock_screen_surface::frame(VelmoraVariant::dailyBudgetV2).minimumHeight, 148);
    EXPECT_EQ(codex_usage_lock_screen_surface::frame(VelmoraVariant::paceLanes).minimumHeight, 148);
}

TEST(CodexUsageSurfaceHostsTest, IslandFrameAndPaceLanesHeight)
{
    const VelmoraContentState three = state(snapshot({window(CodexUsageHorizon::fiveHour, 0.1, 0.1, 300),
                                                      window(CodexUsageHorizon::week, 0.1, 0.1, 10080),
                                                      window(CodexUsageHorizon::today, 0.1, 0.1, 1440)}));
    EXPECT_EQ(codex_usage_dynamic_island_surface::paceLanesHeight(three), 112);
    EXPECT_EQ(codex_usage_dynamic_island_surface::paceLanesHeight(state(std::nullopt)), 52);
    // A snapshot with no windows gets the same height as no usage at all.
    EXPECT_EQ(codex_usage_dynamic_island_surface::paceLanesHeight(state(snapshot({}))), 52);

    const CodexUsageHostFrame lanes = codex_usage_dynamic_island_surface::frame(VelmoraVariant::paceLanes, three);
    // The lanes set a fixed height and no minimum; the heat map below does the reverse.
    EXPECT_EQ(lanes.fixedHeight, 112);
    EXPECT_EQ(lanes.minimumHeight, std::nullopt);
    EXPECT_EQ(lanes.padding, EdgeInsets(7, 16, 7, 16));
    // 112 + 7 + 7 = 126, and content of only 60 does not shrink it.
    EXPECT_EQ(lanes.outerHeight(), 126);
    EXPECT_EQ(lanes.outerHeight(60), 126);
    // Content that needs more than the lanes' height (the unavailable view under its header) gets it.
    EXPECT_EQ(codex_usage_dynamic_island_surface::frame(VelmoraVariant::paceLanes, state(std::nullopt)).outerHeight(75), 89);
    const CodexUsageHostFrame heatmap = codex_usage_dynamic_island_surface::frame(VelmoraVariant::billingHeatmap, three);
    EXPECT_EQ(heatmap.fixedHeight, std::nullopt);
    EXPECT_EQ(heatmap.minimumHeight, 104);
    // Only the weekly budget gets the extra 5 points below.
    EXPECT_EQ(codex_usage_dynamic_island_surface::frame(VelmoraVariant::dailyBudget, three).padding.bottom(), 12);
    EXPECT_EQ(codex_usage_dynamic_island_surface::frame(VelmoraVariant::dailyBudgetV2, three).padding.bottom(), 7);
}

} // namespace
} // namespace velmora
