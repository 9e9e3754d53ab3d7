/*
 * Maps activity energy and pace tilt to the wheel's motion and light, and reads an optional fixed
 * time from the launch arguments.
 */
#include "VelmoraRelay/atmosphere/flywheel_profile.h"

#include "VelmoraRelay/atmosphere/atmosphere_signal_measures.h"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

// Returns `high` itself from full energy on, so larger energies cannot overshoot. At 0.42, 0.28 to
// 0.58 gives 0.406.
double along(double low, double high, double e) { return e >= 1 ? high : low + (high - low) * e; }

} // namespace

FlywheelProfile FlywheelProfile::fromSignals(const AtmosphereSignals& input)
{
    const double e = input.activityMotionEnabled ? atmosphereActivityEnergy(input) : 0.42;
    const double t = atmospherePaceTilt(input);
    FlywheelProfile p;
    p.angularVelocity = along(0.28, 0.58, e);
    p.trailLength = along(0.62, 1.18, e);
    p.coherence = along(0.54, 0.90, e);
    // Tilt in either direction adds light, up to the cap; `paceBias` keeps the sign.
    p.luminosity = std::min(along(0.80, 1.02, e) + std::abs(t) * 0.025, 1.07);
    p.paceBias = t;
    return p;
}

std::optional<double> flywheelReferenceTime(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QLatin1String(kFlywheelReferenceTimeArgument));
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    bool ok = false;
    // The C locale's form, as a whole: "12.5", "-5", "1e3".
    const double value = arguments[at + 1].toDouble(&ok);
    // Text such as "nan" or "inf" can convert successfully, so finiteness is checked separately
    // before clamping.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return std::clamp(value, 0.0, 3600.0);
}

} // namespace velmora
