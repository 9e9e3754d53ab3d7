// The published state the views read: every part written from the coordinator's fields, each
// announced only when it changed.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/reset/codex_reset_sample.h"

#include <utility>

namespace velmora {

namespace {

// The providers whose usage the coordinator keeps; the task-activity providers keep none.
bool keepsUsage(AgentProvider provider, bool readsAdditionalUsage)
{
    switch (provider) {
    case AgentProvider::codex:
    case AgentProvider::grok:
    case AgentProvider::claude:
        return true;
    case AgentProvider::cursor:
    case AgentProvider::antigravity:
    case AgentProvider::glm:
    case AgentProvider::opencode:
    case AgentProvider::codebuddy:
        return readsAdditionalUsage;
    case AgentProvider::kimi:
    case AgentProvider::qwen:
    case AgentProvider::minimax:
    case AgentProvider::trae:
    case AgentProvider::qoder:
        break;
    }
    return false;
}

} // namespace

void RelayViewModel::writePublishedState()
{
    VelmoraPublishedState& state = *m_publishedState;
    // The parts the displayed state is made of announce themselves as they are written; it is
    // built once, after the last of them (a write nested in a listener leaves that to this one).
    const bool nested = std::exchange(m_writesPublishedParts, true);
    VelmoraProviderConnections connections;
    connections.isConnected = m_isConnected;
    connections.isConnecting = m_isConnecting;
    connections.connectionMessage = m_connectionMessage;
    connections.isGrokConnected = m_isGrokConnected;
    connections.isGrokConnecting = m_isGrokConnecting;
    connections.grokMessage = m_grokMessage;
    connections.isClaudeConnected = m_isClaudeConnected;
    connections.isClaudeConnecting = m_isClaudeConnecting;
    connections.claudeMessage = m_claudeMessage;
    connections.claudeStatusText = m_claudeUsageStore->statusText();
    state.setConnections(connections);
    state.setBridgeMessage(m_bridgeMessage);

    QList<AgentProvider> enabled;
    QList<AgentProvider> withActivity;
    QHash<AgentProvider, CodexUsageSnapshot> usage;
    for (const AgentProvider provider : agent_provider::allCases()) {
        if (isProviderEnabled(provider))
            enabled << provider;
        const auto integration = fromRawValue(std::type_identity<AgentActivityIntegration>(), rawValue(provider));
        if (integration && m_agentActivity->state(*integration).hasActivity)
            withActivity << provider;
        // A provider without usage has a snapshot that says so whenever it is read.
        if (keepsUsage(provider, m_additionalUsage != nullptr))
            usage.insert(provider, usageSnapshot(provider));
    }
    state.setEnabledProviders(enabled);
    state.setProvidersWithActivity(withActivity);
    state.setUsageByProvider(usage);
    state.setThreadSource(m_threadSource);
    state.setTasks(m_tasks);
    state.setBoardSnapshot(m_boardSnapshot);
    state.setWorktreeInventory(m_worktreeInventory);
    // Like the displayed state, the reset widgets preview the built-in sample while no provider is
    // switched on.
    if (!hasEnabledProvider())
        state.setReset(VelmoraPublishedReset{reset_catalog_preview::sampleSignal(), reset_catalog_preview::sampleCredits()});
    else
        state.setReset(m_resetSnapshot ? std::optional<VelmoraPublishedReset>({m_resetSnapshot->signal, m_resetSnapshot->credits})
                                       : std::nullopt);
    m_writesPublishedParts = nested;
    if (nested)
        return;
    if (std::exchange(m_displayedPartsChanged, false))
        buildDisplayedState();
    else
        writeDisplayedState();
}

void RelayViewModel::writeDisplayedState()
{
    // With no provider switched on the pages preview the built-in sample, and so do their
    // surfaces, instead of cards that wait for data that cannot come.
    if (hasEnabledProvider())
        m_publishedState->setDisplayedState(m_displayedState);
    else
        m_publishedState->showSample();
}

} // namespace velmora
