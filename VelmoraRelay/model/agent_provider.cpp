#include "VelmoraRelay/model/agent_provider.h"

namespace velmora {

namespace {

struct ProviderRow {
    AgentProvider provider;
    const char* identifier;
    const char* displayName;
    const char* monogram;
    bool subscriptionUsage;
    bool legacyRoster;
    int activitySchemaVersion;
};

constexpr ProviderRow kProviderRows[] = {
    {AgentProvider::codex, "codex", "Codex", "C", true, true, 1},
    {AgentProvider::grok, "grok", "Grok", "G", true, true, 1},
    {AgentProvider::claude, "claude", "Claude Code", "A", true, true, 1},
    {AgentProvider::cursor, "cursor", "Cursor", "CU", true, false, 2},
    {AgentProvider::antigravity, "antigravity", "Antigravity", "AG", true, false, 2},
    {AgentProvider::glm, "glm", "GLM Coding Plan", "GL", true, true, 1},
    {AgentProvider::opencode, "opencode", "OpenCode", "OC", true, false, 2},
    {AgentProvider::kimi, "kimi", "Kimi Code", "K", false, false, 1},
    {AgentProvider::qwen, "qwen", "Qwen Code", "Q", false, false, 1},
    {AgentProvider::minimax, "minimax", "MiniMax Code", "M", false, false, 1},
    {AgentProvider::trae, "trae", "TRAE", "T", false, false, 1},
    {AgentProvider::codebuddy, "codebuddy", "CodeBuddy", "B", true, false, 1},
    {AgentProvider::qoder, "qoder", "Qoder CN", "QC", false, false, 1},
};

static_assert(std::size(kProviderRows) == 13);

const ProviderRow& row(AgentProvider provider) { return kProviderRows[static_cast<int>(provider)]; }

} // namespace

QString rawValue(AgentProvider provider) { return QString::fromLatin1(row(provider).identifier); }

std::optional<AgentProvider> fromRawValue(std::type_identity<AgentProvider>, QStringView text)
{
    for (const auto& r : kProviderRows) {
        if (text == QLatin1String(r.identifier))
            return r.provider;
    }
    return std::nullopt;
}

size_t qHash(AgentProvider provider, size_t seed) noexcept { return ::qHash(rawValue(provider), seed); }

namespace agent_provider {

const QList<AgentProvider>& allCases()
{
    static const QList<AgentProvider> cases = [] {
        QList<AgentProvider> out;
        for (const auto& r : kProviderRows)
            out << r.provider;
        return out;
    }();
    return cases;
}

std::optional<AgentProvider> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<AgentProvider>{}, text);
}

QString displayName(AgentProvider provider) { return QString::fromUtf8(row(provider).displayName); }
QString monogram(AgentProvider provider) { return QString::fromLatin1(row(provider).monogram); }
bool supportsSubscriptionUsage(AgentProvider provider) { return row(provider).subscriptionUsage; }
bool isLegacyRosterProvider(AgentProvider provider) { return row(provider).legacyRoster; }
int activitySchemaVersion(AgentProvider provider) { return row(provider).activitySchemaVersion; }

} // namespace agent_provider

} // namespace velmora
