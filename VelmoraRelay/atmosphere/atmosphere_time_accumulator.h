#pragma once

#include <optional>

namespace velmora {

// The pausable clock of an animated background: the animation seconds accumulated so far and the
// date (seconds since the epoch) of the last frame that advanced it, none before the first frame
// and while paused.
struct AtmosphereTimeAccumulator {
    double animatedTime = 0;
    std::optional<double> lastFrameDate;

    // One frame at `now`: while running the clock moves by `speed` times the seconds since the
    // last frame (never backwards, never by the time it was paused); the first running frame after
    // a pause only notes the date. Not running clears the date. Returns the time to draw with.
    double advance(double now, double speed, bool running);
    // Forgets the last frame, so the next running frame starts without a jump.
    void pause() { lastFrameDate.reset(); }

    bool operator==(const AtmosphereTimeAccumulator&) const = default;
};

} // namespace velmora
