/*
 * Turns wall-clock dates into animation seconds that can pause, and live signals into the shader's
 * five values.
 */
#include "VelmoraRelay/atmosphere/aurora_borealis_dynamics.h"

#include "VelmoraRelay/atmosphere/atmosphere_signal_measures.h"

#include <algorithm>

namespace velmora {

void AuroraBorealisClock::resume(double at)
{
    if (!resumedAt)
        resumedAt = at;
}

void AuroraBorealisClock::pause(double at)
{
    if (!resumedAt)
        return;
    // Has to come before the reset, because time() needs resumedAt to count the run that is
    // ending.
    elapsed = time(at);
    resumedAt.reset();
}

double AuroraBorealisClock::time(double at) const
{
    if (!resumedAt)
        return elapsed;
    const double run = at - *resumedAt;
    return elapsed + (run > 0 ? run : 0); // a NaN step adds nothing either
}

AuroraBorealisDynamics AuroraBorealisDynamics::fromSignals(const AtmosphereSignals& input)
{
    const double a = atmosphereActivityEnergy(input);
    // Zero energy gives the struct's defaults; 0.5 gives rate 1.01, waviness 1.13 and intensity
    // 1.02.
    return {float(a), float(0.78 + 0.46 * a), float(0.96 + 0.34 * a), float(0.96 + 0.12 * a),
            float(0.32 * atmospherePaceTilt(input))};
}

double auroraBorealisSpeedFactor(double motionSpeed)
{
    return motionSpeed >= 1 ? std::min(motionSpeed, 40.0) : 1.0;
}

} // namespace velmora
