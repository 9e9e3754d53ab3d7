/*
 * Turns the raw signals into the two bounded numbers that drive motion and tint, each 0 when its
 * switch is off.
 */
#include "VelmoraRelay/atmosphere/atmosphere_signal_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora {

double atmosphereActivityEnergy(const AtmosphereSignals& input)
{
    if (!input.activityMotionEnabled)
        return 0;
    // 3 agents give 0.5; negative counts give 0 and ten give 1.
    return double(std::clamp<std::int64_t>(input.activeAgentCount, 0, 6)) / 6.0;
}

double atmospherePaceTilt(const AtmosphereSignals& input)
{
    const double h = input.paceHeadroomFraction;
    if (!input.usagePaceColorEnabled || !(std::abs(h) >= 0.005)) // false for NaN
        return 0;
    // A headroom of 0.1 tilts by -0.52; full tilt is reached at 0.22.
    const double magnitude = std::min(4 * std::abs(h) + 0.12, 1.0);
    return h < 0 ? magnitude : -magnitude;
}

} // namespace velmora
