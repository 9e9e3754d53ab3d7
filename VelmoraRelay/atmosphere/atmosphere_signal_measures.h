#pragma once

#include "VelmoraRelay/atmosphere/atmosphere_signals.h"

namespace velmora {

// The working agents as a share of six, or none when activity motion is off.
double atmosphereActivityEnergy(const AtmosphereSignals& input);
// How far usage is off its pace as the backgrounds tint with it: 0 when pace colour is off or the
// headroom is within ±0.005 (or not a number), else min(4 × |headroom| + 0.12, 1), positive while
// usage runs ahead of its pace and negative while it is behind.
double atmospherePaceTilt(const AtmosphereSignals& input);

} // namespace velmora
