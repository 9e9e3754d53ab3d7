#pragma once

#include "VelmoraRelay/model/agent_provider.h"

namespace velmora {

// The three agent homes that need a folder grant, in this order.
enum class AgentHomeAuthorizationKind { codex, grok, claude };
AgentProvider agentProvider(AgentHomeAuthorizationKind kind);

} // namespace velmora
