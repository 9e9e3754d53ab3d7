#pragma once

// Where the clean-up page's strips place their parts without layouts, on the whole pixels a row
// layout would give them.

#include <cmath>

namespace velmora::velmora_whole_pixels {

// The nearest whole pixel, a half rounding up.
inline double rounded(double value) { return std::floor(value + 0.5); }

// The top of an item `height` tall centred in a strip `stripHeight` tall, on a whole pixel (a half
// rounds down the strip).
inline double centred(double stripHeight, double height) { return rounded((stripHeight - height) / 2); }

} // namespace velmora::velmora_whole_pixels
