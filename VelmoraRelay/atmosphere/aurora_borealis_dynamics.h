#pragma once

// The polar veil's animation: a clock that freezes while the background rests, and the five values
// its shader reads from the live activity.

#include "VelmoraRelay/atmosphere/atmosphere_signals.h"

#include <optional>

namespace velmora {

// Seconds of animation accumulated up to the last pause, and the date (seconds since the epoch)
// it last resumed at, none while paused.
struct AuroraBorealisClock {
    double elapsed = 0;
    std::optional<double> resumedAt;

    // Resuming a running clock or pausing a paused one changes nothing; time never runs backwards.
    void resume(double at);
    void pause(double at);
    double time(double at) const;

    bool operator==(const AuroraBorealisClock&) const = default;
};

// In the order the shader takes them.
struct AuroraBorealisDynamics {
    float activityEnergy = 0;
    float motionRate = 0.78f;
    float waviness = 0.96f;
    float intensity = 0.96f;
    float paceBias = 0;

    static AuroraBorealisDynamics fromSignals(const AtmosphereSignals& input);
    bool operator==(const AuroraBorealisDynamics&) const = default;
};

// How much faster than wall time the veil moves for the stored "driftMotionSpeed": the setting up
// to 40 when it is at least 1, else (also when not a number) 1.
double auroraBorealisSpeedFactor(double motionSpeed);
inline constexpr double kDefaultDriftMotionSpeed = 12;

} // namespace velmora
