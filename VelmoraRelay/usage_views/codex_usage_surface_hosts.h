#pragma once

// The hosts that place one usage surface in a home widget, on the lock screen and in the dynamic
// island: the presentation each picks, and the frames, paddings and header size each gives it.

#include "VelmoraRelay/view_kit/edge_insets.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/model/velmora_variant.h"
#include "VelmoraRelay/usage_views/codex_usage_presentation.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <optional>

namespace velmora {

struct CodexUsageHostFrame {
    // Around the surface, in points.
    EdgeInsets padding;
    // Bounds of the surface's frame before the padding; none where the host sets none.
    std::optional<double> fixedHeight;
    std::optional<double> minimumHeight;
    // The host's own height for a surface whose content asks for `naturalHeight`: the fixed height
    // (raised to the natural one, so that a surface showing its unavailable view in the island's
    // one-lane height is not cut off), else the natural one raised to the minimum, with the padding
    // above and below. A natural height that is not a finite positive number counts as 0.
    double outerHeight(double naturalHeight = 0) const;
    bool operator==(const CodexUsageHostFrame&) const = default;
};

namespace codex_usage_home_widget_surface {

// The header size every widget header inside scales from: 11 for small and medium, 13 for large and
// extra large.
double headerPointSize(VelmoraHomeWidgetSize size);
// The small orbit budget widget runs its own once-a-minute timeline.
bool usesOwnTimeline(VelmoraVariant variant, VelmoraHomeWidgetSize size);

} // namespace codex_usage_home_widget_surface

namespace codex_usage_lock_screen_surface {

// 16 on every edge; at least 160 tall for the weekly budget, 148 for every other variant.
CodexUsageHostFrame frame(VelmoraVariant variant);

} // namespace codex_usage_lock_screen_surface

namespace codex_usage_dynamic_island_surface {

// 22 + 30 × max(windows, 1) points for the state's own usage; 52 without usage.
double paceLanesHeight(const VelmoraContentState& state);
// The pace lanes are as tall as their windows need; the heat map is at least 104 tall; 16 on the
// sides, 7 above and 7 below (12 below for the weekly budget).
CodexUsageHostFrame frame(VelmoraVariant variant, const VelmoraContentState& state);

} // namespace codex_usage_dynamic_island_surface

} // namespace velmora
