#pragma once

#include "VelmoraRelay/platform/velmora_relay_lifecycle_error.h"

#include <QString>

namespace velmora {

// The text shown for a relay lifecycle failure, in the application language.
QString errorDescription(const VelmoraRelayLifecycleError& error);

} // namespace velmora
