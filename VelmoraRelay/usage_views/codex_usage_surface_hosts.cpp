/*
 * Works out the frame, padding and header size each host gives a usage surface. The frame
 * functions fill a CodexUsageHostFrame from the variant and, in the island, from the number of
 * usage windows; outerHeight then joins it with the content's natural height.
 */
#include "VelmoraRelay/usage_views/codex_usage_surface_hosts.h"

#include <algorithm>
#include <cmath>

namespace velmora {

double CodexUsageHostFrame::outerHeight(double naturalHeight) const
{
    const double natural = std::isfinite(naturalHeight) ? std::max(naturalHeight, 0.0) : 0.0;
    // Two lanes in the island give a fixed height of 22 + 30 × 2 = 82: a natural 60 then ends at
    // 82 + 7 + 7 = 96, a natural 100 at 114.
    const double height = std::max(fixedHeight ? *fixedHeight : minimumHeight.value_or(0), natural);
    return height + padding.top() + padding.bottom();
}

namespace codex_usage_home_widget_surface {

double headerPointSize(VelmoraHomeWidgetSize size)
{
    return size == VelmoraHomeWidgetSize::small || size == VelmoraHomeWidgetSize::medium ? 11 : 13;
}

bool usesOwnTimeline(VelmoraVariant variant, VelmoraHomeWidgetSize size)
{
    return variant == VelmoraVariant::orbitBudget && size == VelmoraHomeWidgetSize::small;
}

} // namespace codex_usage_home_widget_surface

namespace codex_usage_lock_screen_surface {

CodexUsageHostFrame frame(VelmoraVariant variant)
{
    CodexUsageHostFrame frame;
    frame.padding = EdgeInsets{16, 16, 16, 16};
    frame.minimumHeight = variant == VelmoraVariant::dailyBudget ? 160 : 148;
    return frame;
}

} // namespace codex_usage_lock_screen_surface

namespace codex_usage_dynamic_island_surface {

double paceLanesHeight(const VelmoraContentState& state)
{
    if (!state.usage)
        return 52;
    // An empty window list still counts as one lane, 22 + 30 = 52, the same height as a state
    // without usage.
    return 22 + 30 * double(std::max<qsizetype>(state.usage->windows.size(), 1));
}

CodexUsageHostFrame frame(VelmoraVariant variant, const VelmoraContentState& state)
{
    CodexUsageHostFrame frame;
    if (variant == VelmoraVariant::paceLanes)
        frame.fixedHeight = paceLanesHeight(state);
    if (variant == VelmoraVariant::billingHeatmap)
        frame.minimumHeight = 104;
    frame.padding = EdgeInsets{7, 16, variant == VelmoraVariant::dailyBudget ? 12.0 : 7.0, 16};
    return frame;
}

} // namespace codex_usage_dynamic_island_surface

} // namespace velmora
