#pragma once

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/activity_hooks/agent_hook_environment.h"

namespace velmora {

// The agent activity store's operations as the coordinator uses them: the standard installers,
// with Claude's settings editor, its status-line token reader and its hook check, for the given
// hook environment.
AgentActivityStore::Dependencies relayAgentActivityDependencies(const AgentHookEnvironment& environment);

} // namespace velmora
