/*
 * Describes the supported agent tools through constant tables: identifier, provider, configuration
 * kind and hook events. Most lookups use the enum's numeric value as an array index, while parsing
 * text scans the same tables, so both directions share one spelling. Table order and enum order
 * must therefore stay in step. Configuration names and setup instructions come from switches
 * instead, and a new tool needs a case in both besides its table rows.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QHash>

namespace velmora {

namespace {

// The identifier points to a string literal, which lets the table be constexpr and lets hashing
// read the text without building a QString.
struct IntegrationEntry {
    AgentActivityIntegration integration;
    const char16_t* identifier;
    AgentProvider provider;
    AgentActivityConfigurationKind kind;
};

// A row's position must equal the numeric value of its enumerator, because entry() indexes by that
// value and never compares the `integration` field. A row in the wrong place would give a tool
// another one's identifier, provider and kind.
constexpr IntegrationEntry kIntegrations[] = {
    {AgentActivityIntegration::claude, u"claude", AgentProvider::claude, AgentActivityConfigurationKind::claude},
    {AgentActivityIntegration::cursor, u"cursor", AgentProvider::cursor, AgentActivityConfigurationKind::cursor},
    {AgentActivityIntegration::antigravity, u"antigravity", AgentProvider::antigravity,
     AgentActivityConfigurationKind::antigravity},
    {AgentActivityIntegration::opencode, u"opencode", AgentProvider::opencode,
     AgentActivityConfigurationKind::openCodePlugin},
    {AgentActivityIntegration::kimi, u"kimi", AgentProvider::kimi, AgentActivityConfigurationKind::toml},
    {AgentActivityIntegration::qwen, u"qwen", AgentProvider::qwen, AgentActivityConfigurationKind::json},
    {AgentActivityIntegration::minimax, u"minimax", AgentProvider::minimax, AgentActivityConfigurationKind::plugin},
    {AgentActivityIntegration::trae, u"trae", AgentProvider::trae, AgentActivityConfigurationKind::json},
    {AgentActivityIntegration::codebuddy, u"codebuddy", AgentProvider::codebuddy,
     AgentActivityConfigurationKind::json},
    {AgentActivityIntegration::qoder, u"qoder", AgentProvider::qoder, AgentActivityConfigurationKind::json},
};

// There is no bounds check, so the argument must be an enumerator that has a row. Text from
// outside goes through fromRawValue first, which yields only such values.
const IntegrationEntry& entry(AgentActivityIntegration integration)
{
    return kIntegrations[static_cast<int>(integration)];
}

// The position is the kind's numeric value: rawValue() indexes with it and fromRawValue() casts
// the found index back. Reordering these names without the enum would change the meaning of stored
// text.
constexpr const char16_t* kKindNames[] = {
    u"json", u"toml", u"plugin", u"claude", u"cursor", u"antigravity", u"openCodePlugin",
};

// Puts the five events these tools share first and the tool's own after them. For trae, with one
// addition, the result has six names.
QStringList commonHeadPlus(std::initializer_list<const char*> additions)
{
    QStringList names{QStringLiteral("SessionStart"), QStringLiteral("UserPromptSubmit"),
                      QStringLiteral("PreToolUse"), QStringLiteral("PostToolUse"), QStringLiteral("Stop")};
    for (const char* name : additions)
        names.append(QString::fromLatin1(name));
    return names;
}

QStringList listOf(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* name : names)
        out.append(QString::fromLatin1(name));
    return out;
}

// Lists stand in the same order as kIntegrations and are picked by the enum's numeric value; the
// name above each one is only a label. Capitals and dots are part of the event names, since they
// are compared exactly. The table is built on the first call and then shared.
const QList<QStringList>& eventNameTable()
{
    static const QList<QStringList> table = {
        // claude
        listOf({"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse", "PostToolUseFailure",
                "PermissionRequest", "PermissionDenied", "Elicitation", "ElicitationResult", "Notification",
                "TaskCompleted", "Stop", "StopFailure", "SessionEnd", "CwdChanged"}),
        // cursor
        listOf({"sessionStart", "sessionEnd", "beforeSubmitPrompt", "preToolUse", "postToolUse",
                "postToolUseFailure", "stop"}),
        // antigravity
        listOf({"SessionStart", "PreInvocation", "PostInvocation", "PreToolUse", "PostToolUse", "Stop"}),
        // opencode
        listOf({"session.created", "session.deleted", "session.status", "session.idle", "session.error",
                "permission.asked", "permission.replied"}),
        // kimi
        commonHeadPlus({"TurnStarted", "PermissionRequest", "PermissionResult", "StopFailure", "Interrupt",
                        "SessionEnd", "SessionHeartbeat"}),
        // qwen
        commonHeadPlus({"PermissionRequest", "Notification", "StopFailure", "SessionEnd", "SubagentStart",
                        "SubagentStop"}),
        // minimax
        commonHeadPlus({"PermissionRequest", "SessionEnd"}),
        // trae
        commonHeadPlus({"Notification"}),
        // codebuddy
        commonHeadPlus({"PermissionRequest", "Notification", "StopFailure", "SessionEnd"}),
        // qoder
        commonHeadPlus({"PermissionRequest", "Notification", "StopFailure", "SessionEnd"}),
    };
    return table;
}

} // namespace

QString rawValue(AgentActivityIntegration integration)
{
    return QString::fromUtf16(entry(integration).identifier);
}

// The comparison is exact and case-sensitive: "claude" is found, "Claude" gives nothing.
std::optional<AgentActivityIntegration> fromRawValue(std::type_identity<AgentActivityIntegration>, QStringView text)
{
    for (const auto& e : kIntegrations) {
        if (text == QStringView(e.identifier))
            return e.integration;
    }
    return std::nullopt;
}

QString rawValue(AgentActivityConfigurationKind kind)
{
    return QString::fromUtf16(kKindNames[static_cast<int>(kind)]);
}

std::optional<AgentActivityConfigurationKind> fromRawValue(std::type_identity<AgentActivityConfigurationKind>,
                                                           QStringView text)
{
    // The index becomes the enum value directly, so index 1, "toml", must be the numeric value of
    // the toml enumerator.
    for (int i = 0; i < int(std::size(kKindNames)); ++i) {
        if (text == QStringView(kKindNames[i]))
            return static_cast<AgentActivityConfigurationKind>(i);
    }
    return std::nullopt;
}

// The hash of the raw value's text, taken from the constant itself instead of a copy made for
// every lookup (token maps are looked up once per hook request).
size_t qHash(AgentActivityIntegration integration, size_t seed) noexcept
{
    return ::qHash(QStringView(entry(integration).identifier), seed);
}

// Reads the name from the constant as well, so hashing a kind allocates nothing.
size_t qHash(AgentActivityConfigurationKind kind, size_t seed) noexcept
{
    return ::qHash(QStringView(kKindNames[static_cast<int>(kind)]), seed);
}

namespace agent_activity_integration {

// Derived from the table, so a new row is included without further work. The list is built once
// and keeps table order, which is also the order in which the ledger migrates legacy
// installations.
const QList<AgentActivityIntegration>& allCases()
{
    static const QList<AgentActivityIntegration> cases = [] {
        QList<AgentActivityIntegration> out;
        for (const auto& e : kIntegrations)
            out.append(e.integration);
        return out;
    }();
    return cases;
}

// Supplies the type tag, so callers in this namespace pass the text alone.
std::optional<AgentActivityIntegration> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<AgentActivityIntegration>{}, text);
}

AgentProvider provider(AgentActivityIntegration integration)
{
    return entry(integration).provider;
}

// The name comes from the provider, so a tool is shown under the same name as its provider.
QString displayName(AgentActivityIntegration integration)
{
    return agent_provider::displayName(provider(integration));
}

// The reference points into the static table and stays valid for the rest of the program.
const QStringList& hookEventNames(AgentActivityIntegration integration)
{
    return eventNameTable()[static_cast<int>(integration)];
}

// Case matters, and so does the tool: "Stop" is accepted for claude and "stop" for cursor, but not
// the other way round.
bool acceptsHookEventName(AgentActivityIntegration integration, QStringView eventName)
{
    for (const QString& name : hookEventNames(integration)) {
        if (name == eventName)
            return true;
    }
    return false;
}

// Works on a copy, so the accepted list stays complete. For kimi, 12 accepted names become 10 to
// install; "TurnStarted" and "SessionHeartbeat" are left out here, yet acceptsHookEventName()
// still takes them when they arrive. For the other tools the two lists are equal.
QStringList installedHookEventNames(AgentActivityIntegration integration)
{
    QStringList names = hookEventNames(integration);
    if (integration == AgentActivityIntegration::kimi) {
        names.removeIf([](const QString& name) {
            return name == QLatin1String("TurnStarted") || name == QLatin1String("SessionHeartbeat");
        });
    }
    return names;
}

AgentActivityConfigurationKind configurationKind(AgentActivityIntegration integration)
{
    return entry(integration).kind;
}

// The name depends on the tool and not on its configuration kind: qwen and trae are both `json`,
// but one uses settings.json and the other hooks.json. The names for opencode and minimax are
// built from the hook namespace and change with it, and minimax's has no extension.
QString defaultConfigurationName(AgentActivityIntegration integration)
{
    switch (integration) {
    case AgentActivityIntegration::claude:
    case AgentActivityIntegration::qwen:
    case AgentActivityIntegration::codebuddy:
    case AgentActivityIntegration::qoder:
        return QStringLiteral("settings.json");
    case AgentActivityIntegration::cursor:
    case AgentActivityIntegration::antigravity:
    case AgentActivityIntegration::trae:
        return QStringLiteral("hooks.json");
    case AgentActivityIntegration::opencode:
        return VelmoraQAConfiguration::hookNamespace() + QStringLiteral(".js");
    case AgentActivityIntegration::kimi:
        return QStringLiteral("config.toml");
    case AgentActivityIntegration::minimax:
        return VelmoraQAConfiguration::hookNamespace();
    }
    // Reached only by a value that matches no enumerator.
    return {};
}

// The texts repeat file names that defaultConfigurationName() returns, such as config.toml for
// kimi and hooks.json for cursor, so a change there needs the matching change here.
QString setupInstructions(AgentActivityIntegration integration)
{
    switch (integration) {
    case AgentActivityIntegration::claude:
        return localizedText(u"Choose Claude Code’s .claude folder, then start a new terminal or Desktop Code session. Enable Velmora’s usage plugin in Claude if requested. Existing status-line output is preserved.");
    case AgentActivityIntegration::cursor:
        return localizedText(u"Choose ~/.cursor/hooks.json or its folder, then start a new Cursor conversation.");
    case AgentActivityIntegration::antigravity:
        return localizedText(u"Choose ~/.gemini/config/hooks.json or .agents/hooks.json, then enable Velmora in Antigravity’s Hooks settings.");
    case AgentActivityIntegration::opencode:
        return localizedText(u"Choose ~/.config/opencode/plugins or your project’s .opencode/plugins folder, then restart OpenCode.");
    case AgentActivityIntegration::kimi:
        return localizedText(u"Choose Kimi Code’s config.toml, then start a new Kimi session.");
    case AgentActivityIntegration::qwen:
        return localizedText(u"Choose Qwen Code’s settings.json, then open /hooks to reload the configuration.");
    case AgentActivityIntegration::minimax:
        return localizedText(u"Run mcode plugin marketplace list to find the local plugin directory. Choose that directory, then enable Velmora in /plugins.");
    case AgentActivityIntegration::trae:
        return localizedText(u"Choose TRAE’s hooks.json, then enable it in TRAE Settings → Hooks.");
    case AgentActivityIntegration::codebuddy:
        return localizedText(u"Choose CodeBuddy’s settings.json, then review the new entries in /hooks.");
    case AgentActivityIntegration::qoder:
        return localizedText(u"Choose ~/.qoder-cn/settings.json (or your QODERCN_CONFIG_DIR folder), then start a new session.");
    }
    return {};
}

} // namespace agent_activity_integration

namespace agent_activity_configuration_kind {
// The same shorthand for configuration kinds; unknown text gives no value.
std::optional<AgentActivityConfigurationKind> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<AgentActivityConfigurationKind>{}, text);
}
} // namespace agent_activity_configuration_kind

} // namespace velmora
