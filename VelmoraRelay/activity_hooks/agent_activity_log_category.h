#pragma once

#include "VelmoraRelay/platform/logger.h"

namespace velmora {

// The log category of the agent activity listener, its store and its installations.
inline const QLoggingCategory& agentActivityCategory()
{
    return logCategory("velmora.agent-activity");
}

} // namespace velmora
