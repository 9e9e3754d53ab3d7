/*
 * Picks one used share from a snapshot for compact display and turns such a share into a whole
 * remaining percentage. Both steps apply the same range check.
 */
#include "VelmoraRelay/model/codex_usage_sidebar_fraction.h"

#include "VelmoraRelay/model/codex_usage_snapshot.h"

#include <cmath>

namespace velmora {

namespace {

std::optional<double> usable(double fraction)
{
    // Out-of-range shares are refused, not clamped.
    if (!std::isfinite(fraction) || fraction < 0 || fraction > 1)
        return std::nullopt;
    return fraction;
}

} // namespace

std::optional<double> sidebarUsedFraction(const CodexUsageSnapshot& snapshot)
{
    if (snapshot.availability == CodexUsageAvailability::unavailable
        || snapshot.availability == CodexUsageAvailability::error)
        return std::nullopt;
    for (const CodexUsageHorizon horizon :
         {CodexUsageHorizon::week, CodexUsageHorizon::fiveHour, CodexUsageHorizon::month, CodexUsageHorizon::today}) {
        for (const CodexUsageLimitWindow& window : snapshot.allowanceWindows) {
            // The first window found decides: if its share is unusable, the result is none and no
            // later horizon or quota is tried.
            if (window.horizon == horizon)
                return usable(window.usedFraction);
        }
    }
    if (!snapshot.quotaWindows.isEmpty())
        return usable(snapshot.quotaWindows.first().usedFraction);
    return std::nullopt;
}

std::optional<int> remainingPercent(double usedFraction)
{
    // Tests presence, so a used share of 0 passes and gives 100, while 0.875 leaves 12.5 and gives
    // 13.
    if (!usable(usedFraction))
        return std::nullopt;
    // std::round rounds halves away from zero.
    return int(std::round(100.0 * (1.0 - usedFraction)));
}

} // namespace velmora
