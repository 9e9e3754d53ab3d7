/*
 * Works out the veil's stops from two fixed tables, a floor for reduced transparency and a clamped
 * intensity.
 */
#include "VelmoraRelay/atmosphere/velmora_veil_preferences.h"

#include <algorithm>
#include <cmath>

namespace velmora {

std::array<VelmoraVeilPreferences::Stop, 5> VelmoraVeilPreferences::stops(bool hasWallpaper, bool reduceTransparency,
                                                                          double intensity)
{
    // Finiteness comes first because NaN would pass through both comparisons into every opacity.
    const double c = !std::isfinite(intensity) ? 1.0 : intensity < 0 ? 0.0 : std::min(intensity, 1.0);
    const double f = reduceTransparency ? 0.16 : 0.0;
    const std::array<double, 5> locations =
        hasWallpaper ? std::array<double, 5>{0, 0.14, 0.38, 0.68, 1} : std::array<double, 5>{0, 0.16, 0.32, 0.62, 1};
    // The raised stops reach at most 0.16 + 0.74 = 0.90, below the last one.
    const std::array<double, 5> opacities = hasWallpaper
        ? std::array<double, 5>{f + 0.44, f + 0.30, f + 0.42, f + 0.74, 0.92}
        : std::array<double, 5>{f + 0.44, f + 0.18, f + 0.14, f + 0.74, 0.94};
    std::array<Stop, 5> result;
    // Over a wallpaper with the floor and intensity 0.5, the second stop gets (0.16 + 0.30) * 0.5
    // = 0.23.
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = Stop{locations[i], opacities[i] * c, i >= 3};
    return result;
}

} // namespace velmora
