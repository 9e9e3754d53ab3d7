/*
 * Checks the five stops computed from the wallpaper flag, the reduced transparency flag and the
 * intensity, by splitting them into locations and opacities and comparing each with a table.
 */
#include "VelmoraRelay/atmosphere/velmora_veil_preferences.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

using Stops = std::array<double, 5>;

Stops locations(const std::array<VelmoraVeilPreferences::Stop, 5>& stops)
{
    Stops result{};
    for (std::size_t i = 0; i < stops.size(); ++i)
        result[i] = stops[i].location;
    return result;
}

Stops opacities(const std::array<VelmoraVeilPreferences::Stop, 5>& stops)
{
    Stops result{};
    for (std::size_t i = 0; i < stops.size(); ++i)
        result[i] = stops[i].opacity;
    return result;
}

TEST(VelmoraVeilPreferences, StopsFollowTheWallpaperTheReducedTransparencyAndTheIntensity)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        bool wallpaper;
        bool reduce;
        double intensity;
        Stops locations;
        Stops opacities;
    };
    // The wallpaper flag picks the locations and base opacities. Reduced transparency adds 0.16 to
    // the first four opacities, and the intensity, held within 0 to 1, then scales all five. The
    // order matters: in "reduced and half" the second stop is (0.18 + 0.16) * 0.5 = 0.17, whereas
    // adding after scaling would give 0.25.
    const Case cases[] = {
        {"plain", false, false, 1, {0, 0.16, 0.32, 0.62, 1}, {0.44, 0.18, 0.14, 0.74, 0.94}},
        {"over a wallpaper", true, false, 1, {0, 0.14, 0.38, 0.68, 1}, {0.44, 0.30, 0.42, 0.74, 0.92}},
        {"reduce transparency leaves the last stop", false, true, 1, {0, 0.16, 0.32, 0.62, 1}, {0.60, 0.34, 0.30, 0.90, 0.94}},
        {"both", true, true, 1, {0, 0.14, 0.38, 0.68, 1}, {0.60, 0.46, 0.58, 0.90, 0.92}},
        {"reduced and half", false, true, 0.5, {0, 0.16, 0.32, 0.62, 1}, {0.30, 0.17, 0.15, 0.45, 0.47}},
        {"half", false, false, 0.5, {0, 0.16, 0.32, 0.62, 1}, {0.22, 0.09, 0.07, 0.37, 0.47}},
        {"above 1 counts as 1", false, false, 1.7, {0, 0.16, 0.32, 0.62, 1}, {0.44, 0.18, 0.14, 0.74, 0.94}},
        {"below 0 counts as 0", true, false, -0.2, {0, 0.14, 0.38, 0.68, 1}, {0, 0, 0, 0, 0}},
        {"not a number counts as 1", false, false, nan, {0, 0.16, 0.32, 0.62, 1}, {0.44, 0.18, 0.14, 0.74, 0.94}},
        {"infinity counts as 1", false, false, inf, {0, 0.16, 0.32, 0.62, 1}, {0.44, 0.18, 0.14, 0.74, 0.94}},
    };
    for (const Case& c : cases) {
        const auto stops = VelmoraVeilPreferences::stops(c.wallpaper, c.reduce, c.intensity);
        const Stops l = locations(stops);
        const Stops o = opacities(stops);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(l[i], c.locations[i]) << c.name << " stop " << i;
            // The opacities come from sums and products that may be off in the last bits, hence
            // the tolerance. A NaN that slipped through would fail here too, as it is near
            // nothing.
            EXPECT_NEAR(o[i], c.opacities[i], 1e-12) << c.name << " stop " << i;
            // Only the last two stops use the canvas, whatever the flags and intensity.
            EXPECT_EQ(stops[i].usesCanvas, i >= 3) << c.name << " stop " << i;
        }
    }
}

} // namespace
} // namespace velmora
