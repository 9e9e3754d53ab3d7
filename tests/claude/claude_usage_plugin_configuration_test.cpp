#include "VelmoraRelay/claude/claude_usage_plugin_configuration.h"

#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include "activity_hooks/hook_test_support.h"
#include "support/temp_home.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QStandardPaths>

namespace velmora {
namespace {

using Plugin = ClaudeUsagePluginConfiguration;
using Failure = AgentActivityConfigurationFailure;
using testing::readBytes;

QStringList treeOf(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

class UsagePluginTest : public ::testing::Test {
protected:
    UsagePluginTest() : environment(testing::testEnvironment(server.port()))
    {
        claude = home.filePath(QStringLiteral(".claude"));
        QDir().mkpath(claude);
        root = claude + QStringLiteral("/velmora-usage");
    }

    // Plans and applies with a commit that records that it ran (and fails when asked to).
    Plugin::Result<void> run(const std::optional<RedactedString>& token, boost::json::object& settings,
                             bool commitFails = false)
    {
        auto change = Plugin::plan(claude, token, settings, environment);
        if (!change)
            return unexpected(change.error());
        commits = 0;
        return change->apply([&]() -> Plugin::Result<void> {
            ++commits;
            if (commitFails)
                return unexpected(AgentConfigurationError::posix(EROFS, QStringLiteral("settings.json")));
            return {};
        });
    }

    // A valid folder of an older version of the plug-in.
    void writeOlderVersion()
    {
        Plugin::Files files = *Plugin::pluginFiles(testing::kToken, environment);
        files[QStringLiteral(".claude-plugin/marketplace.json")] = "{\n  \"name\" : \"velmora-local\"\n}\n";
        boost::json::object digests;
        for (const QString& path : files.keys()) {
            if (path != u"velmora-owner.json")
                digests[path.toStdString()] = sha256Hex(files.value(path)).toStdString();
        }
        files[QStringLiteral("velmora-owner.json")] = *AgentActivityConfiguration::serializedDocument(
            boost::json::value(boost::json::object{{"owner", "Velmora Claude usage v1"}, {"sha256", digests}}));
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            testing::writeBytes(root + "/" + it.key(), it.value(), 0600);
    }

    testing::TempHome home;
    testing::CaptureServer server;
    AgentHookEnvironment environment;
    QString claude;
    QString root;
    int commits = 0;
};

TEST_F(UsagePluginTest, InstallsTheMarketplaceFolderAndItsSettings)
{
    boost::json::object settings{{"model", "opus"}};
    VELMORA_ASSERT_OK(run(testing::kToken, settings));
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(treeOf(root), (QStringList{".claude-plugin", ".claude-plugin/marketplace.json", "plugin",
                                         "plugin/.claude-plugin", "plugin/.claude-plugin/plugin.json", "plugin/hooks",
                                         "plugin/hooks/hooks.json", "plugin/hooks/register.js", "velmora-owner.json"}));
    for (const char* folder : {"", "/.claude-plugin", "/plugin", "/plugin/.claude-plugin", "/plugin/hooks"})
        EXPECT_EQ(testing::modeOf(root + folder), 0700u) << folder;
    EXPECT_EQ(testing::modeOf(root + "/plugin/hooks/register.js"), 0600u);
    EXPECT_EQ(readBytes(root + "/plugin/hooks/register.js"), Plugin::registerScript());
    EXPECT_EQ(testing::entriesOf(claude), QStringList{QStringLiteral("velmora-usage")});

    const QString version = QStringLiteral("1.0.0-") + sha256Hex(Plugin::registerScript()).left(16);
    const auto marketplace = json::parse(readBytes(root + "/.claude-plugin/marketplace.json"))->as_object();
    EXPECT_EQ(marketplace.at("name"), boost::json::value("velmora-local"));
    EXPECT_EQ(marketplace.at("plugins").at(0).at("version"), boost::json::value(version.toStdString()));
    const auto owner = json::parse(readBytes(root + "/velmora-owner.json"))->as_object();
    EXPECT_EQ(owner.at("sha256").at("plugin/hooks/register.js"),
              boost::json::value(sha256Hex(Plugin::registerScript()).toStdString()));
    EXPECT_EQ(json::parse(readBytes(root + "/plugin/hooks/hooks.json"))->as_object(),
              (boost::json::object{{"modules", boost::json::array{"./register.js"}}}));
    for (const QString& file : treeOf(root))
        EXPECT_FALSE(readBytes(root + "/" + file).contains(testing::kToken.reveal().toLatin1())) << file.toStdString();

    EXPECT_EQ(settings.at("model"), boost::json::value("opus"));
    EXPECT_EQ(settings.at("enabledPlugins"), boost::json::value(boost::json::object{{"usage@velmora-local", true}}));
    EXPECT_EQ(settings.at("extraKnownMarketplaces").at("velmora-local"),
              boost::json::value(boost::json::object{
                  {"source", boost::json::object{{"source", "directory"}, {"path", root.toStdString()}}},
                  {"autoUpdate", true}}));

    // Planned again: nothing to do but commit.
    auto again = Plugin::plan(claude, testing::kToken, settings, environment);
    VELMORA_ASSERT_OK(again);
    EXPECT_EQ(again->next, again->previous);
    EXPECT_TRUE(Plugin::isPresent(claude, settings, environment));

    VELMORA_ASSERT_OK(run(std::nullopt, settings));
    EXPECT_EQ(commits, 1);
    EXPECT_FALSE(testing::exists(root));
    EXPECT_EQ(settings, (boost::json::object{{"model", "opus"}}));
}

TEST_F(UsagePluginTest, AFailedSettingsWriteUndoesTheFiles)
{
    boost::json::object settings;
    auto fresh = run(testing::kToken, settings, true);
    ASSERT_FALSE(fresh);
    EXPECT_EQ(fresh.error().code, EROFS);
    EXPECT_FALSE(testing::exists(root));
    EXPECT_TRUE(testing::entriesOf(claude).isEmpty());

    writeOlderVersion();
    const QByteArray older = readBytes(root + "/.claude-plugin/marketplace.json");
    boost::json::object updating{
        {"extraKnownMarketplaces",
         boost::json::object{{"velmora-local",
                              boost::json::object{{"source", boost::json::object{{"source", "directory"}, {"path", root.toStdString()}}},
                                                  {"autoUpdate", false}}}}}};
    auto update = run(testing::kToken, updating, true);
    ASSERT_FALSE(update);
    EXPECT_EQ(update.error().code, EROFS);
    EXPECT_EQ(readBytes(root + "/.claude-plugin/marketplace.json"), older);
    EXPECT_EQ(testing::entriesOf(claude), QStringList{QStringLiteral("velmora-usage")});

    // The update itself, which also keeps the user's "autoUpdate": false.
    VELMORA_ASSERT_OK(run(testing::kToken, updating));
    EXPECT_NE(readBytes(root + "/.claude-plugin/marketplace.json"), older);
    EXPECT_EQ(updating.at("extraKnownMarketplaces").at("velmora-local").at("autoUpdate"), boost::json::value(false));
    EXPECT_EQ(testing::entriesOf(claude), QStringList{QStringLiteral("velmora-usage")});
}

TEST_F(UsagePluginTest, RefusesWhatItDidNotWrite)
{
    const boost::json::object elsewhere{
        {"extraKnownMarketplaces",
         boost::json::object{{"velmora-local", boost::json::object{{"source", boost::json::object{{"source", "directory"},
                                                                                                   {"path", "/elsewhere"}}}}}}}};
    struct Case {
        const char* name;
        boost::json::object settings;
        std::function<void()> prepare;
        bool install;
        Failure failure;
    };
    const Case cases[] = {
        {"marketplace elsewhere, installing", elsewhere, [] {}, true, Failure::existingPlugin},
        {"marketplace elsewhere, removing", elsewhere, [] {}, false, Failure::existingPlugin},
        {"enabled plug-in that is no Boolean", {{"enabledPlugins", boost::json::object{{"usage@velmora-local", "yes"}}}},
         [] {}, true, Failure::existingPlugin},
        {"settings entries without a folder", {{"enabledPlugins", boost::json::object{{"usage@velmora-local", true}}}},
         [] {}, true, Failure::existingPlugin},
        {"marketplaces not an object", {{"extraKnownMarketplaces", 1}}, [] {}, true, Failure::invalid},
        {"an extra file", {}, [&] {
             boost::json::object s;
             ASSERT_TRUE(run(testing::kToken, s));
             testing::writeBytes(root + "/.DS_Store", "x");
         },
         true, Failure::existingPlugin},
        {"an edited module", {}, [&] {
             boost::json::object s;
             ASSERT_TRUE(run(testing::kToken, s));
             testing::writeBytes(root + "/plugin/hooks/register.js", "// mine\n", 0600);
         },
         false, Failure::existingPlugin},
        {"an empty folder", {}, [&] { QDir().mkpath(root); }, true, Failure::existingPlugin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        c.prepare();
        const QStringList before = treeOf(claude);
        boost::json::object settings = c.settings;
        auto result = Plugin::plan(claude, c.install ? std::optional<RedactedString>(testing::kToken) : std::nullopt,
                                   settings, environment);
        VELMORA_EXPECT_FAILURE(result, c.failure);
        EXPECT_EQ(settings, c.settings);
        EXPECT_EQ(treeOf(claude), before);
    }

    QDir(root).removeRecursively();
    boost::json::object settings;
    VELMORA_EXPECT_FAILURE(Plugin::plan(claude, RedactedString(QString(63, u'a')), settings, environment), Failure::invalid);
    VELMORA_EXPECT_FAILURE(Plugin::plan(claude, RedactedString(QString(63, u'a') + u'g'), settings, environment),
                           Failure::invalid);
    VELMORA_ASSERT_OK(Plugin::plan(claude, RedactedString(testing::kToken.reveal().toUpper()), settings, environment));
}

TEST_F(UsagePluginTest, RemovingWhatWasNeverInstalledOnlyTidiesTheSettings)
{
    boost::json::object settings{{"extraKnownMarketplaces", boost::json::object{}}, {"enabledPlugins", boost::json::object{}}};
    VELMORA_ASSERT_OK(run(std::nullopt, settings));
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(settings.empty());
    EXPECT_TRUE(testing::entriesOf(claude).isEmpty());
}

TEST_F(UsagePluginTest, ReviewNamesFollowTheNamespace)
{
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("qa1");
    qa.allowsProviderSetup = true;
    const AgentHookEnvironment review = AgentHookEnvironment::forConfiguration(qa);
    EXPECT_EQ(Plugin::pluginFolder(claude, review), claude + QStringLiteral("/velmora-qa1-usage"));
    EXPECT_EQ(Plugin::marketplaceName(review), QStringLiteral("velmora-qa1-local"));
    EXPECT_EQ(Plugin::pluginKey(review), QStringLiteral("usage@velmora-qa1-local"));
}

TEST_F(UsagePluginTest, TheModuleForwardsRateLimitsUnderNode)
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        GTEST_SKIP() << "node is not installed";
    boost::json::object settings;
    VELMORA_ASSERT_OK(run(testing::kToken, settings));
    const auto credential = HookCredentialFile::store(AgentActivityIntegration::claude, testing::kToken, environment);
    VELMORA_ASSERT_OK(credential);

    const QString url = QStringLiteral("http://127.0.0.1:%1/v1/claude/usage").arg(server.port());
    const QString driver = home.filePath(QStringLiteral("driver.js"));
    testing::writeBytes(driver, QStringLiteral(
        "const plugin = require(%1);\n"
        "const options = { url: %2, credentialFile: %3 };\n"
        "(async () => {\n"
        "  if (plugin.credentialFile() !== %3) throw new Error('credential file ' + plugin.credentialFile());\n"
        "  const listeners = {};\n"
        "  const handle = plugin.register({ on: (name, fn) => { listeners[name] = fn; } }, options);\n"
        "  listeners.statusLine({ session_id: 's-1', model: { id: 'opus' }, cwd: '/secret',\n"
        "    rate_limits: { five_hour: { used_percentage: 12.5, resets_at: 1700000000, extra: 1 }, other: {} } });\n"
        "  listeners.statusLine({ rate_limits: {} });\n"
        "  await handle.idle();\n"
        "  console.log(await plugin.report({ session_id: 's-2' }, options));\n"
        "})().catch((e) => { console.error(e); process.exit(1); });\n")
        .arg(QString::fromUtf8(json::write(boost::json::value((root + "/plugin/hooks/register.js").toStdString())).value()),
             QString::fromUtf8(json::write(boost::json::value(url.toStdString())).value()),
             QString::fromUtf8(json::write(boost::json::value(credential->toStdString())).value()))
        .toUtf8());
    const testing::ProcessResult result = testing::runProgram(QStringLiteral("node"), {driver}, {}, home.path());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput, "true\n");

    ASSERT_EQ(server.requests().size(), 2);
    for (const testing::CapturedRequest& request : server.requests()) {
        EXPECT_EQ(request.requestLine, "POST /v1/claude/usage HTTP/1.1");
        EXPECT_EQ(request.headers.value("authorization"), "Bearer " + testing::kToken.reveal().toLatin1());
    }
    // Only the session and the windows leave the machine's status document.
    EXPECT_EQ(json::parse(server.requests()[0].body)->as_object(),
              (boost::json::object{{"session_id", "s-1"},
                                   {"rate_limits", boost::json::object{{"five_hour", boost::json::object{
                                                                                         {"used_percentage", 12.5},
                                                                                         {"resets_at", 1700000000}}}}},
                                   {"source", "plugin"}}));

    // A credential file that others may read is not used.
    ::chmod(QFile::encodeName(*credential).constData(), 0644);
    server.clear();
    const testing::ProcessResult refused = testing::runProgram(QStringLiteral("node"), {driver}, {}, home.path());
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.standardOutput, "false\n");
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace velmora
