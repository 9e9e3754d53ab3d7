#include "VelmoraRelay/atmosphere/atmosphere_time_accumulator.h"

#include <algorithm>
#include <cmath>

namespace velmora {

double AtmosphereTimeAccumulator::advance(double now, double speed, bool running)
{
    if (!running) {
        lastFrameDate.reset();
        return animatedTime;
    }
    if (lastFrameDate) {
        const double elapsed = now - *lastFrameDate;
        // An undefined step (a date that is not a number) adds nothing either.
        if (std::isfinite(elapsed) && std::isfinite(speed))
            animatedTime += speed * std::max(0.0, elapsed);
    }
    lastFrameDate = now;
    return animatedTime;
}

} // namespace velmora
