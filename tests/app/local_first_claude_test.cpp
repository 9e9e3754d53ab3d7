// The application's own object graph (VelmoraRelayApp, as main builds it) on a computer with no
// account and no bridge: Claude Code switched on through the Agents settings model installs its
// hooks, and a real offline session of the Claude Code CLI reaches the running listener through
// them, so the session shows among the coordinator's tasks.

#include "VelmoraRelay/app/agent_integrations_settings_model.h"
#include "VelmoraRelay/app/velmora_relay_app.h"

#include "VelmoraRelay/activity_hooks/agent_hook_environment.h"
#include "VelmoraRelay/claude/claude_hook_configuration.h"
#include "VelmoraRelay/claude/claude_home_access.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/provider_usage/additional_usage_store.h"

#include "agent_pages_test_support.h"
#include "support/claude_peer.h"
#include "support/event_loop_wait.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace velmora;
using namespace std::chrono_literals;

TEST(LocalFirstClaude, SwitchedOnInTheSettingsItsHooksReachTheListenerAndTheSessionShows)
{
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "curl is not installed; the hooks cannot post";
    if (!velmora::testing::ensureClaudeCli())
        GTEST_SKIP() << "the Claude Code CLI (npm package @anthropic-ai/claude-code) could not be installed into "
                     << velmora::testing::claudePeerDirectory().toStdString();
    const quint16 port = AgentHookEnvironment::current().claudeHookPort;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, port))
            GTEST_SKIP() << "the Claude port " << port << " is in use";
    }

    velmora::testing::TempHome home;
    const QString claudeHome = home.filePath(QStringLiteral(".claude"));
    const QString project = QDir(home.path()).canonicalPath() + QStringLiteral("/work/velmora-demo");
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(QDir().mkpath(claudeHome));
    // The folder the user granted in the Agents settings, as the folder panel stores it; nothing
    // of ours is installed in it yet.
    {
        const Expected<QByteArray> bookmark = createBookmark(claudeHome);
        ASSERT_TRUE(bookmark);
        DefaultsStore defaults(home.filePath(QStringLiteral(".config/velmora/defaults.json")));
        ASSERT_TRUE(defaults.set(QStringLiteral("appLanguage"), QStringLiteral("en")));
        ASSERT_TRUE(defaults.set(QString::fromLatin1(ClaudeHomeAccess::kBookmarkKey), *bookmark));
        ASSERT_TRUE(defaults.flush());
    }
    ASSERT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".config/velmora/cloud.json"))));

    VelmoraRelayApp app({});
    RelayViewModel& model = app.model();
    ASSERT_FALSE(ClaudeHookConfiguration::hasInstalledCallbacks(claudeHome, AgentHookEnvironment::current()));

    // Every Claude task the coordinator has shown.
    QStringList shown;
    QObject::connect(&model, &RelayViewModel::stateChanged, &model, [&] {
        for (const CodexTaskSnapshot& task : model.claudeTasks()) {
            if (!shown.contains(task.id))
                shown << task.id;
        }
    });

    auto usageDefaults = std::make_shared<DefaultsStore>(home.filePath(QStringLiteral("usage-defaults.json")));
    AdditionalUsageStoreEnvironment usageEnvironment;
    usageEnvironment.homeDirectory = home.path();
    AdditionalUsageStore usage(usageDefaults, std::nullopt, test_support::failingUsageFetch(), std::chrono::seconds(300),
                               usageEnvironment);
    AgentIntegrationsSettingsModel settings(model, usage, {});
    // Start-up has run (the providers started) before the user turns the switch on.
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return model.hasAuthorizedHome(AgentHomeAuthorizationKind::claude); }, 30s));
    // The switch, then its Connect button, as the card offers them.
    settings.setItemEnabled(QStringLiteral("claude"), true);
    settings.runAction(QStringLiteral("claude"));
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] { return ClaudeHookConfiguration::hasInstalledCallbacks(claudeHome, AgentHookEnvironment::current()); }, 30s))
        << model.claudeMessage().toStdString();
    // The listener takes the port.
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] {
            QTcpServer probe;
            return !probe.listen(QHostAddress::LocalHost, port);
        },
        30s))
        << "nothing listens on the Claude port: " << model.claudeMessage().toStdString();

    velmora::testing::FakeMessagesEndpoint endpoint;
    const auto session = velmora::testing::runCli(velmora::testing::cliEnvironment(home.path(), endpoint.port()), project,
                                                  {QStringLiteral("-p"), QStringLiteral("Say done."), QStringLiteral("--output-format"),
                                                   QStringLiteral("json")});
    ASSERT_TRUE(session.finished);
    ASSERT_EQ(session.exitCode, 0) << session.standardError.toStdString();
    EXPECT_GE(endpoint.requests, 1);
    const auto result = json::parse(session.standardOutput);
    ASSERT_TRUE(result && result->is_object()) << session.standardOutput.toStdString();
    const QString taskID = QStringLiteral("claude:") + QString::fromStdString(std::string(result->at("session_id").as_string()));

    EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return shown.contains(taskID); }, 30s))
        << "the coordinator showed " << shown.join(u", ").toStdString() << "; " << model.claudeMessage().toStdString();
    // Only the hooks tell that the session ended (its transcript alone would keep it for an hour):
    // their last event takes it off again.
    const auto listed = [&] {
        for (const CodexTaskSnapshot& task : model.claudeTasks()) {
            if (task.id == taskID)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return !listed(); }, 30s)) << "the session's end did not arrive";
    model.prepareForTermination();
}
