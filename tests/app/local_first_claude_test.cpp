// The application's own object graph (VelmoraRelayApp, as main builds it) on a computer with no
// account and no bridge: Claude Code switched on through the Agents settings model installs its
// hooks, and real offline print-mode sessions of the Claude Code CLI reach the running listener
// through them: each shows among the coordinator's tasks, stays as finished work once it ended, and
// comes back finished (not as an open session of unknown state) after a restart.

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
#include "VelmoraRelay/widgets/velmora_recent_task_row.h"

#include "agent_pages_test_support.h"
#include "support/claude_peer.h"
#include "support/event_loop_wait.h"
#include "support/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace velmora;
using namespace std::chrono_literals;

TEST(LocalFirstClaude, SwitchedOnInTheSettingsTwoPrintRunsShowFinishedAndStayFinishedAfterARestart)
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

    auto app = std::make_unique<VelmoraRelayApp>(QStringList{});
    RelayViewModel* model = &app->model();
    ASSERT_FALSE(ClaudeHookConfiguration::hasInstalledCallbacks(claudeHome, AgentHookEnvironment::current()));

    // Every Claude task the coordinator has shown.
    QStringList shown;
    const auto follow = [&] {
        QObject::connect(model, &RelayViewModel::stateChanged, model, [&] {
            for (const CodexTaskSnapshot& task : model->claudeTasks()) {
                if (!shown.contains(task.id))
                    shown << task.id;
            }
        });
    };
    follow();

    auto usageDefaults = std::make_shared<DefaultsStore>(home.filePath(QStringLiteral("usage-defaults.json")));
    AdditionalUsageStoreEnvironment usageEnvironment;
    usageEnvironment.homeDirectory = home.path();
    AdditionalUsageStore usage(usageDefaults, std::nullopt, test_support::failingUsageFetch(), std::chrono::seconds(300),
                               usageEnvironment);
    {
        AgentIntegrationsSettingsModel settings(*model, usage, {});
        // Start-up has run (the providers started) before the user turns the switch on.
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return model->hasAuthorizedHome(AgentHomeAuthorizationKind::claude); }, 30s));
        // The switch, then its Connect button, as the card offers them.
        settings.setItemEnabled(QStringLiteral("claude"), true);
        settings.runAction(QStringLiteral("claude"));
        ASSERT_TRUE(velmora::testing::runEventLoopUntil(
            [&] { return ClaudeHookConfiguration::hasInstalledCallbacks(claudeHome, AgentHookEnvironment::current()); }, 30s))
            << model->claudeMessage().toStdString();
    }
    const auto listening = [&] {
        return velmora::testing::runEventLoopUntil(
            [&] {
                QTcpServer probe;
                return !probe.listen(QHostAddress::LocalHost, port);
            },
            30s);
    };
    ASSERT_TRUE(listening()) << "nothing listens on the Claude port: " << model->claudeMessage().toStdString();

    // Two print-mode runs, one after the other, each to its end.
    velmora::testing::FakeMessagesEndpoint endpoint;
    QStringList taskIDs;
    for (const char* prompt : {"Say done.", "Say done again."}) {
        const auto session = velmora::testing::runCli(velmora::testing::cliEnvironment(home.path(), endpoint.port()), project,
                                                      {QStringLiteral("-p"), QString::fromLatin1(prompt),
                                                       QStringLiteral("--output-format"), QStringLiteral("json")});
        ASSERT_TRUE(session.finished);
        ASSERT_EQ(session.exitCode, 0) << session.standardError.toStdString();
        const auto result = json::parse(session.standardOutput);
        ASSERT_TRUE(result && result->is_object()) << session.standardOutput.toStdString();
        taskIDs << QStringLiteral("claude:") + QString::fromStdString(std::string(result->at("session_id").as_string()));
    }
    EXPECT_GE(endpoint.requests, 2);

    // What the user reaches for a run: its row in the recent tasks, and its lane on the board.
    const auto task = [&](const QString& id) -> std::optional<CodexTaskSnapshot> {
        for (const CodexTaskSnapshot& t : model->claudeTasks()) {
            if (t.id == id)
                return t;
        }
        return std::nullopt;
    };
    const auto lane = [&](const QString& id) -> std::optional<VelmoraBoardLane> {
        for (const VelmoraBoardSection& section : model->boardSnapshot().laneSections(QDateTime::currentSecsSinceEpoch())) {
            for (const VelmoraBoardTask& card : section.tasks) {
                if (card.task.id == id)
                    return section.lane;
            }
        }
        return std::nullopt;
    };
    // Finished: complete, with its age (never "?" and "Unknown"), among the completed cards.
    const auto showsFinished = [&](const QString& id) {
        const std::optional<CodexTaskSnapshot> t = task(id);
        if (!t)
            return false;
        VelmoraRecentTaskRowInputs inputs;
        inputs.nowEpochSeconds = QDateTime::currentSecsSinceEpoch();
        const VelmoraRecentTaskRow row = recentTaskRow(*t, inputs);
        return t->phase == CodexTaskPhase::complete && row.glyphSymbol == u"checkmark" && row.glyphAccessibleName == u"Complete"
            && row.timeText != u"Unknown" && !row.timeText.isEmpty() && lane(id) == VelmoraBoardLane::completedUnread;
    };
    const auto describe = [&] {
        QStringList out;
        for (const CodexTaskSnapshot& t : model->claudeTasks())
            out << t.id + QStringLiteral(" ") + codex_task_phase::displayName(t.phase)
                       + (t.isStatusUnknown(QDateTime::currentSecsSinceEpoch()) ? QStringLiteral(" (unknown)") : QString());
        return QStringLiteral("shown so far: ") + shown.join(u", ") + QStringLiteral("; now: ") + out.join(u", ");
    };
    // The hooks' last event, the session's end, leaves each run finished where it was working.
    for (const QString& id : taskIDs)
        EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return showsFinished(id); }, 30s)) << id.toStdString() << " "
                                                                                                 << describe().toStdString();

    // A restart: the program quits as at the end of a session and starts again on the same home.
    model->prepareForTermination();
    app.reset();
    shown.clear();
    app = std::make_unique<VelmoraRelayApp>(QStringList{});
    model = &app->model();
    follow();
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return model->hasAuthorizedHome(AgentHomeAuthorizationKind::claude); }, 30s));
    // The ended runs come back finished, never as open sessions of unknown state.
    for (const QString& id : taskIDs)
        EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return showsFinished(id); }, 60s)) << id.toStdString() << " "
                                                                                                 << describe().toStdString();
    for (const QString& id : taskIDs)
        EXPECT_NE(lane(id), VelmoraBoardLane::openQuiet) << id.toStdString();
    model->prepareForTermination();
}
