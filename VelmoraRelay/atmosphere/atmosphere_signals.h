#pragma once

#include <cstdint>

namespace velmora {

// What a background reads at one moment: how many agents work now and how far usage is from its
// pace, with the two appearance switches that allow motion and colour to follow them.
struct AtmosphereSignals {
    std::int64_t activeAgentCount = 0;
    // Expected elapsed share of the weekly window minus the used share of the weekly allowance:
    // positive while usage is behind its pace, negative when ahead; 0 without a weekly window.
    double paceHeadroomFraction = 0;
    bool activityMotionEnabled = true;
    bool usagePaceColorEnabled = true;
    bool operator==(const AtmosphereSignals&) const = default;
};

} // namespace velmora
