/*
 * Pins the fixed facts about the agent providers and the ways they are written and read. One table
 * drives most of it: each row is compared with the provider list by position, then with the
 * lookups for identifier, name, monogram and flags. The identifier is the common thread, since
 * parsing, hashing and the JSON form all have to agree with it. The last test changes the standard
 * defaults of the whole process and has to undo that before it ends.
 */
#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace velmora;

TEST(AgentProvider, ParsesOnlyExactIdentifiers)
{
    EXPECT_EQ(agent_provider::fromRawValue(u"codex"), AgentProvider::codex);
    // Neither case nor surrounding spaces are forgiven: Codex and codex with a space at either end
    // fail just as an unknown name does.
    for (const char16_t* text : {u"Codex", u"CODEX", u"codex ", u" codex", u"", u"Claude", u"gemini"})
        EXPECT_FALSE(agent_provider::fromRawValue(text).has_value()) << QString::fromUtf16(text).toStdString();
}

TEST(AgentProvider, TableOfProviders)
{
    struct Row {
        AgentProvider provider;
        const char* id;
        const char* name;
        const char* monogram;
        bool subscription;
        bool legacy;
        int schema;
    };
    // The row order is the expected order of allCases. The last three columns do not follow from
    // one another: codebuddy has subscription usage, yet is not legacy and has schema 1.
    const Row rows[] = {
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
    // Stops the test on a different count, because the loop indexes allCases by row and would
    // otherwise read past a shorter list or overlook extra providers.
    ASSERT_EQ(agent_provider::allCases().size(), qsizetype(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.id);
        EXPECT_EQ(agent_provider::allCases()[qsizetype(i)], r.provider);
        EXPECT_EQ(rawValue(r.provider), QLatin1String(r.id));
        EXPECT_EQ(agent_provider::fromRawValue(QString::fromLatin1(r.id)), r.provider);
        EXPECT_EQ(agent_provider::displayName(r.provider), QLatin1String(r.name));
        EXPECT_EQ(agent_provider::monogram(r.provider), QLatin1String(r.monogram));
        EXPECT_EQ(agent_provider::supportsSubscriptionUsage(r.provider), r.subscription);
        EXPECT_EQ(agent_provider::isLegacyRosterProvider(r.provider), r.legacy);
        EXPECT_EQ(agent_provider::activitySchemaVersion(r.provider), r.schema);
        // The hash must equal that of the identifier text under the same seed; a seed other than
        // the default 0 also shows that it is passed on.
        EXPECT_EQ(qHash(r.provider, 7), qHash(QString::fromLatin1(r.id), 7));
    }
}

TEST(AgentProvider, JsonFormIsTheIdentifierAndUnknownTextsFail)
{
    for (AgentProvider p : agent_provider::allCases()) {
        auto bytes = json::encodeJson(p);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, "\"" + rawValue(p).toUtf8() + "\"");
        EXPECT_EQ(json::decodeJson<AgentProvider>(*bytes).value(), p);
    }
    // Well-formed JSON of the right type, so the failure comes from the unknown identifier and is
    // reported as corrupted data.
    auto bad = json::decodeJson<AgentProvider>("\"gemini\"");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), json::DecodingError::Kind::dataCorrupted);
    EXPECT_FALSE(json::decodeJson<AgentProvider>("3").has_value());
}

TEST(AgentProvider, DisplayNamesDoNotFollowTheApplicationLanguage)
{
    QTemporaryDir dir;
    auto store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    DefaultsStore::overrideStandard(store);
    store->set(QStringLiteral("appLanguage"), QStringLiteral("ja"));
    EXPECT_EQ(agent_provider::displayName(AgentProvider::claude), QStringLiteral("Claude Code"));
    EXPECT_EQ(agent_provider::monogram(AgentProvider::claude), QStringLiteral("A"));
    // Removes the override so that later tests do not read the Japanese setting. The checks above
    // are EXPECT, which do not leave the test early, so this line is reached.
    DefaultsStore::overrideStandard(nullptr);
}
