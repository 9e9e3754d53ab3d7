#pragma once

// Conversions between clock readings (seconds since 1970 with the fraction) and the whole epoch
// seconds of the reset records.

#include "VelmoraRelay/platform/checked_math.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora::reset_time {

// The reading truncated toward zero, clamped to the 64-bit range (NaN reads as 0).
inline std::int64_t wholeSeconds(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    if (const auto whole = int64FromDouble(seconds))
        return *whole;
    return seconds < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// Whether the whole-second time lies strictly after the reading. Compared in extended precision,
// so large times are not rounded into the reading.
inline bool isAfter(std::int64_t epochSeconds, double seconds)
{
    return static_cast<long double>(epochSeconds) > static_cast<long double>(seconds);
}

} // namespace velmora::reset_time
