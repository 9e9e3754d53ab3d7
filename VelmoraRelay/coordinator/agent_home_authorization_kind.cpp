/*
 * Maps each agent home kind to the provider it belongs to; a value outside the named cases falls
 * through to claude.
 */
#include "VelmoraRelay/coordinator/agent_home_authorization_kind.h"

namespace velmora {

AgentProvider agentProvider(AgentHomeAuthorizationKind kind)
{
    switch (kind) {
    case AgentHomeAuthorizationKind::codex:
        return AgentProvider::codex;
    case AgentHomeAuthorizationKind::grok:
        return AgentProvider::grok;
    case AgentHomeAuthorizationKind::claude:
        break;
    }
    return AgentProvider::claude;
}

} // namespace velmora
