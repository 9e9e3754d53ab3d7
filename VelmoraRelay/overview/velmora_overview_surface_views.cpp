/*
 * Looks up the QML view that draws a surface on the overview. The named surfaces share one branch
 * that ends in an empty URL, which callers read as "no view".
 */
#include "VelmoraRelay/overview/velmora_overview_surface_views.h"

namespace velmora {

QUrl velmoraOverviewSurfaceViewUrl(VelmoraSurfaceID surface)
{
    // There is no default label, so a compiler with switch warnings on can point out an enumerator
    // missing from the list.
    switch (surface) {
    case VelmoraSurfaceID::weeklyUsage:
    case VelmoraSurfaceID::activeAgents:
    case VelmoraSurfaceID::beacon:
    case VelmoraSurfaceID::beaconTimes:
    case VelmoraSurfaceID::chatTimes:
    case VelmoraSurfaceID::paceCompare:
    case VelmoraSurfaceID::runway:
    case VelmoraSurfaceID::resetProjection:
    case VelmoraSurfaceID::orbitBudget:
    case VelmoraSurfaceID::rationGrid:
    case VelmoraSurfaceID::dailyBudget:
    case VelmoraSurfaceID::sevenDayAllowance:
    case VelmoraSurfaceID::billingHeatmap:
    case VelmoraSurfaceID::chatRecency:
    case VelmoraSurfaceID::resetSignal:
    case VelmoraSurfaceID::resetCredits:
    case VelmoraSurfaceID::resetCreditExpiry:
    case VelmoraSurfaceID::raceToReset:
    case VelmoraSurfaceID::workValue:
    case VelmoraSurfaceID::resetGuidance:
        break;
    }
    return {};
}

} // namespace velmora
