/*
 * Compares the catalog of supported tools with literal tables: identifiers and their JSON form,
 * display names, hook events, configuration kinds and default file names. Identifiers and event
 * names must match exactly, including case. A new tool or event therefore needs its counts and
 * rows changed here too. The last test covers the namespace rule from which hook names are built.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"

#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

namespace integration = agent_activity_integration;

TEST(AgentActivityIntegrationTest, IdentifiersRoundTripExactly)
{
    // The count together with the first and last element notices a tool added, dropped or moved at
    // either end of the list.
    ASSERT_EQ(integration::allCases().size(), 10);
    EXPECT_EQ(integration::allCases().first(), AgentActivityIntegration::claude);
    EXPECT_EQ(integration::allCases().last(), AgentActivityIntegration::qoder);
    for (AgentActivityIntegration i : integration::allCases()) {
        EXPECT_EQ(integration::fromRawValue(rawValue(i)), i);
        // Every integration is a provider of the same identifier.
        EXPECT_EQ(rawValue(integration::provider(i)), rawValue(i));
        EXPECT_FALSE(integration::setupInstructions(i).isEmpty());
    }
    // Near misses: other case, a hyphen, empty text, an unknown tool and a trailing space. Parsing
    // neither trims nor folds case.
    for (const char16_t* text : {u"Claude", u"open-code", u"", u"grok", u"claude "})
        EXPECT_FALSE(integration::fromRawValue(QStringView(text)).has_value()) << QString::fromUtf16(text).toStdString();

    EXPECT_EQ(integration::displayName(AgentActivityIntegration::kimi), QStringLiteral("Kimi Code"));
    EXPECT_EQ(integration::displayName(AgentActivityIntegration::qoder), QStringLiteral("Qoder CN"));

    EXPECT_EQ(json::write(json::encodeValue(AgentActivityIntegration::minimax)).value(), QByteArray("\"minimax\""));
    EXPECT_EQ(json::decodeJson<AgentActivityConfigurationKind>("\"openCodePlugin\"").value(),
              AgentActivityConfigurationKind::openCodePlugin);
    // A kind is decoded only from its own exact text; the shorter form without the suffix is
    // refused.
    EXPECT_FALSE(json::decodeJson<AgentActivityConfigurationKind>("\"opencode\"").has_value());
}

TEST(AgentActivityIntegrationTest, EventNamesAndKinds)
{
    struct Case {
        AgentActivityIntegration integration;
        // How many event names are recognised for the tool. `installed` counts those written into
        // its configuration, and the two differ only for kimi, with 12 against 10.
        int accepted;
        int installed;
        AgentActivityConfigurationKind kind;
        const char* configurationName;
    };
    const QList<Case> cases = {
        {AgentActivityIntegration::claude, 15, 15, AgentActivityConfigurationKind::claude, "settings.json"},
        {AgentActivityIntegration::cursor, 7, 7, AgentActivityConfigurationKind::cursor, "hooks.json"},
        {AgentActivityIntegration::antigravity, 6, 6, AgentActivityConfigurationKind::antigravity, "hooks.json"},
        {AgentActivityIntegration::opencode, 7, 7, AgentActivityConfigurationKind::openCodePlugin, "velmora.js"},
        {AgentActivityIntegration::kimi, 12, 10, AgentActivityConfigurationKind::toml, "config.toml"},
        {AgentActivityIntegration::qwen, 11, 11, AgentActivityConfigurationKind::json, "settings.json"},
        {AgentActivityIntegration::minimax, 7, 7, AgentActivityConfigurationKind::plugin, "velmora"},
        {AgentActivityIntegration::trae, 6, 6, AgentActivityConfigurationKind::json, "hooks.json"},
        {AgentActivityIntegration::codebuddy, 9, 9, AgentActivityConfigurationKind::json, "settings.json"},
        {AgentActivityIntegration::qoder, 9, 9, AgentActivityConfigurationKind::json, "settings.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.integration).toStdString());
        QStringList names = integration::hookEventNames(c.integration);
        EXPECT_EQ(names.size(), c.accepted);
        // removeDuplicates() returns how many names it dropped, so 0 means they are all distinct.
        // It changes the list, which is why the size is checked first.
        EXPECT_EQ(names.removeDuplicates(), 0);
        EXPECT_EQ(integration::installedHookEventNames(c.integration).size(), c.installed);
        EXPECT_EQ(integration::configurationKind(c.integration), c.kind);
        EXPECT_EQ(integration::defaultConfigurationName(c.integration), QString::fromLatin1(c.configurationName));
    }
    // The order counts here, not just membership: these six must come first in the installed list.
    EXPECT_EQ(integration::installedHookEventNames(AgentActivityIntegration::kimi).mid(0, 6),
              QStringList({"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse", "Stop",
                           "PermissionRequest"}));
    EXPECT_TRUE(integration::acceptsHookEventName(AgentActivityIntegration::kimi, u"SessionHeartbeat"));
    // The same event in two spellings: cursor's begins with a small letter, and the capitalised
    // form that kimi uses is refused.
    EXPECT_TRUE(integration::acceptsHookEventName(AgentActivityIntegration::cursor, u"preToolUse"));
    EXPECT_FALSE(integration::acceptsHookEventName(AgentActivityIntegration::cursor, u"PreToolUse"));
}

TEST(AgentActivityIntegrationTest, HookNamespaceOfAQAConfiguration)
{
    // The catalog reads the process-wide configuration, which stays absent; the namespace rule
    // it builds on is checked with explicit configurations.
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("qa1");
    qa.allowsProviderSetup = true;
    EXPECT_EQ(VelmoraQAConfiguration::hookNamespace(qa) + ".js", QStringLiteral("velmora-qa1.js"));
    // The namespace is still \"qa1\" here. Without permission for provider setup it is ignored and
    // the plain name is used, so the result drops from velmora-qa1 to velmora.
    qa.allowsProviderSetup = false;
    EXPECT_EQ(VelmoraQAConfiguration::hookNamespace(qa), QStringLiteral("velmora"));
}

} // namespace
} // namespace velmora
