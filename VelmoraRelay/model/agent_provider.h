#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace velmora {

// The AI coding tools whose tasks and usage are tracked. Declaration order is the order of all
// cases that settings and pickers walk.
enum class AgentProvider {
    codex,
    grok,
    claude,
    cursor,
    antigravity,
    glm,
    opencode,
    kimi,
    qwen,
    minimax,
    trae,
    codebuddy,
    qoder,
};

// The identifier: the provider's form in JSON, defaults keys and per-provider tables.
QString rawValue(AgentProvider provider);
// Exact, case-sensitive; no trimming and no aliases.
std::optional<AgentProvider> fromRawValue(std::type_identity<AgentProvider>, QStringView text);

namespace agent_provider {

const QList<AgentProvider>& allCases();
std::optional<AgentProvider> fromRawValue(QStringView text);
// Fixed texts, the same in every application language.
QString displayName(AgentProvider provider);
QString monogram(AgentProvider provider);
bool supportsSubscriptionUsage(AgentProvider provider);
bool isLegacyRosterProvider(AgentProvider provider);
int activitySchemaVersion(AgentProvider provider);

} // namespace agent_provider

// Hash of the identifier string.
size_t qHash(AgentProvider provider, size_t seed = 0) noexcept;

} // namespace velmora
