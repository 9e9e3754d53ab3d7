/*
 * Computes how far usage lies below an even pace: the share of the window expected to be used by
 * time t, minus the share used. Above 0 there is headroom, below 0 usage runs ahead. Halfway
 * through a week with 0.3 used, the result is 0.5 - 0.3 = 0.2.
 */
#include "VelmoraRelay/atmosphere/atmosphere_pace_headroom.h"

#include "VelmoraRelay/view_kit/velmora_time_of_day.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::int64_t kDefaultWeekMinutes = 10080;

// Below 0 gives 0; anything not below 1 (not a number included) gives 1.
double clampUnit(double value)
{
    if (value < 0)
        return 0;
    if (!(value < 1))
        return 1;
    return value;
}

} // namespace

double atmospherePaceHeadroomFraction(const CodexUsageWindow& window, std::int64_t t, bool circadian,
                                      const QTimeZone& zone)
{
    const std::int64_t reset = window.resetAtEpochSeconds;
    double expected = 0;
    if (circadian) {
        const std::int64_t minutes = window.durationMinutes.value_or(kDefaultWeekMinutes);
        // At least one second, so the division by reset - start below can't be by zero.
        const std::int64_t length = std::max<std::int64_t>(1, minutes * 60);
        const std::int64_t start = reset - length;
        const std::int64_t c = std::clamp(t, start, reset);
        const double whole = circadianWeightedSeconds(start, reset, zone);
        // With no weighted time in the window, plain elapsed time is used instead.
        if (whole > 0)
            expected = clampUnit(circadianWeightedSeconds(start, c, zone) / whole);
        else
            expected = double(c - start) / double(reset - start);
    } else if (!window.durationMinutes || *window.durationMinutes < 1 || *window.durationMinutes > kDefaultWeekMinutes
               || t >= reset) {
        // Without a usable length, or once the reset has passed, the window's own observed
        // fraction stands in.
        expected = clampUnit(window.observedElapsedFraction);
    } else {
        const std::int64_t length = *window.durationMinutes * 60;
        expected = clampUnit(double(t - (reset - length)) / double(length));
    }
    return expected - window.usedFraction;
}

} // namespace velmora
