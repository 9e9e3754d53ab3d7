#pragma once

#include "VelmoraRelay/model/agent_provider.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>

namespace velmora {

// The agent tools into which activity hooks are installed. Declaration order is the display order
// (and the order of `allCases()`). Every identifier is also an `AgentProvider` identifier.
enum class AgentActivityIntegration {
    claude,
    cursor,
    antigravity,
    opencode,
    kimi,
    qwen,
    minimax,
    trae,
    codebuddy,
    qoder,
};

// How an integration's configuration is edited. Declaration order is the order of the raw values.
enum class AgentActivityConfigurationKind {
    json,
    toml,
    plugin,
    claude,
    cursor,
    antigravity,
    openCodePlugin,
};

// The identifier used in hook URLs, installation records and task identifiers; also the JSON form.
QString rawValue(AgentActivityIntegration integration);
// Exact, case-sensitive match of an identifier; anything else gives nothing.
std::optional<AgentActivityIntegration> fromRawValue(std::type_identity<AgentActivityIntegration>, QStringView text);

QString rawValue(AgentActivityConfigurationKind kind);
std::optional<AgentActivityConfigurationKind> fromRawValue(std::type_identity<AgentActivityConfigurationKind>,
                                                           QStringView text);

size_t qHash(AgentActivityIntegration integration, size_t seed = 0) noexcept;
size_t qHash(AgentActivityConfigurationKind kind, size_t seed = 0) noexcept;

namespace agent_activity_integration {

// The ten integrations in display order.
const QList<AgentActivityIntegration>& allCases();
std::optional<AgentActivityIntegration> fromRawValue(QStringView text);

// The provider with the same identifier (always exists).
AgentProvider provider(AgentActivityIntegration integration);
// The provider's display name ("Claude Code", "Kimi Code", ...).
QString displayName(AgentActivityIntegration integration);

// The hook event names accepted from the tool, in order; compared exactly and case-sensitively.
const QStringList& hookEventNames(AgentActivityIntegration integration);
bool acceptsHookEventName(AgentActivityIntegration integration, QStringView eventName);
// The event names to install: the accepted names, except that Kimi leaves out "TurnStarted" and
// "SessionHeartbeat" (both are still accepted from it).
QStringList installedHookEventNames(AgentActivityIntegration integration);

AgentActivityConfigurationKind configurationKind(AgentActivityIntegration integration);
// The file (or, for MiniMax, the plug-in folder) looked for inside a chosen folder. The OpenCode
// and MiniMax names follow the hook namespace of the QA configuration, read at every call.
QString defaultConfigurationName(AgentActivityIntegration integration);
// The setup instruction in the application language, looked up at every call.
QString setupInstructions(AgentActivityIntegration integration);

} // namespace agent_activity_integration

namespace agent_activity_configuration_kind {
std::optional<AgentActivityConfigurationKind> fromRawValue(QStringView text);
} // namespace agent_activity_configuration_kind

} // namespace velmora
