#pragma once

// The darkening veil drawn over a page's background: five gradient stops from the top edge to the
// bottom edge, black at the top and the canvas colour at the bottom.

#include <array>

namespace velmora {

struct VelmoraVeilPreferences {
    struct Stop {
        double location = 0;
        double opacity = 0;
        // The canvas colour instead of black.
        bool usesCanvas = false;
        bool operator==(const Stop&) const = default;
    };

    // Top to bottom. Over a wallpaper the veil is spread differently; reduce transparency darkens
    // every stop but the last; `intensity` scales every opacity (not finite counts as 1, below 0
    // as 0, above 1 as 1).
    static std::array<Stop, 5> stops(bool hasWallpaper, bool reduceTransparency, double intensity);
};

} // namespace velmora
