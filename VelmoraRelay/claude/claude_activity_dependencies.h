#pragma once

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/activity_hooks/agent_hook_environment.h"

namespace velmora {

// The agent activity store's operations with Claude Code's: the standard installers with Claude's
// settings editor, its status-line token reader and its hook check, for the given hook environment.
AgentActivityStore::Dependencies claudeActivityDependencies(const AgentHookEnvironment& environment);

} // namespace velmora
