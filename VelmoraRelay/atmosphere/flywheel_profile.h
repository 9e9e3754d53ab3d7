#pragma once

// The flywheel's motion and light from the live activity, and the still frame a launch argument
// asks for.

#include "VelmoraRelay/atmosphere/atmosphere_signals.h"

#include <QStringList>

#include <optional>

namespace velmora {

struct FlywheelProfile {
    double angularVelocity = 0;
    double trailLength = 0;
    double coherence = 0;
    double luminosity = 0;
    double paceBias = 0;

    // Without activity motion the wheel turns at a fixed share of 0.42.
    static FlywheelProfile fromSignals(const AtmosphereSignals& input);
    bool operator==(const FlywheelProfile&) const = default;
};

inline constexpr char kFlywheelReferenceTimeArgument[] = "-VelmoraAtmosphereReferenceTime";

// The seconds after the first "-VelmoraAtmosphereReferenceTime", limited to 0...3600; none without
// the flag or when the text after its first occurrence is missing, not a number or infinite.
std::optional<double> flywheelReferenceTime(const QStringList& arguments);

} // namespace velmora
