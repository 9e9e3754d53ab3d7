// The real Claude Code CLI, set up by our own installer (hooks, status line and usage plug-in),
// runs one offline session against a loopback Messages endpoint. Its hooks post to the provider's
// listener, its plug-in sends the session's rate-limit windows, and the provider and the transcript
// reader must see the same session; removal then takes every trace out again, including Claude
// Code's own record of our marketplace. Skipped when the CLI cannot be installed from the npm
// registry, or when the Claude port (where the plug-in posts) is taken.

#include "VelmoraRelay/activity_hooks/agent_hook_environment.h"
#include "VelmoraRelay/claude/claude_code_provider.h"
#include "VelmoraRelay/claude/claude_hook_configuration.h"
#include "VelmoraRelay/claude/claude_status_line_configuration.h"
#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/claude/claude_transcript_session_reader.h"
#include "VelmoraRelay/claude/claude_usage_plugin_configuration.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"

#include "activity_hooks/hook_test_support.h"
#include "support/claude_peer.h"
#include "support/event_loop_wait.h"
#include "support/temp_home.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace velmora {
namespace {

using testing::claudeBinary;
using testing::claudePeerDirectory;
using testing::cliEnvironment;
using testing::ensureClaudeCli;
using testing::FakeMessagesEndpoint;
using testing::runCli;

using namespace std::chrono_literals;

const QByteArray kRealCliToken = "0123abcd0123abcd0123abcd0123abcd0123abcd0123abcd0123abcd0123abcd";

TEST(ClaudeRealCliTest, OurInstallationReportsOneSessionAndItsUsageAndRemovesEverything)
{
    if (QStandardPaths::findExecutable("curl").isEmpty())
        GTEST_SKIP() << "curl is not installed; the hooks cannot post";
    if (!ensureClaudeCli())
        GTEST_SKIP() << "the Claude Code CLI (npm package @anthropic-ai/claude-code) could not be installed into "
                     << claudePeerDirectory().toStdString();

    testing::TempHome home;
    const QString claudeHome = home.filePath(".claude");
    const QString project = QDir(home.path()).canonicalPath() + "/work/velmora-demo";
    QDir().mkpath(project);
    QDir().mkpath(claudeHome);

    // Hooks, status line and plug-in, as the application installs them: with the Claude port and
    // the credential folder in the temporary home.
    const AgentHookEnvironment environment = AgentHookEnvironment::current();
    const quint16 port = environment.claudeHookPort;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, port))
            GTEST_SKIP() << "the Claude port " << port << " is in use; the usage plug-in posts there";
    }
    const RedactedString token(QString::fromLatin1(kRealCliToken));
    VELMORA_ASSERT_OK(ClaudeHookConfiguration::install(claudeHome, token, environment));
    ASSERT_TRUE(ClaudeHookConfiguration::hasInstalledCallbacks(claudeHome, environment));
    const QString pluginFolder = ClaudeUsagePluginConfiguration::pluginFolder(claudeHome, environment);

    FakeMessagesEndpoint endpoint;
    endpoint.sessionResetsAt = QDateTime::currentSecsSinceEpoch() + 3600;
    endpoint.weekResetsAt = QDateTime::currentSecsSinceEpoch() + 3 * 86400;
    const QProcessEnvironment cliEnv = cliEnvironment(home.path(), endpoint.port());

    // Claude Code's own check of the plug-in, marketplace and module.
    const auto validated = runCli(cliEnv, project, {"plugin", "validate", pluginFolder});
    ASSERT_TRUE(validated.finished);
    EXPECT_EQ(validated.exitCode, 0) << validated.standardOutput.toStdString() << validated.standardError.toStdString();

    // The provider on a clock that starts at the real time, so that the CLI's records are recent.
    ManualClock clock(QDateTime::currentMSecsSinceEpoch());
    auto scheduler = std::make_unique<ManualScheduler>(clock);
    auto provider = std::make_unique<ClaudeCodeProvider>(clock, *scheduler, port);
    std::mutex mutex;
    std::vector<QList<CodexTaskSnapshot>> publications;
    std::vector<ClaudeStatusLineUsage> readings;
    provider->setOnSessions([&](const QList<CodexTaskSnapshot>& tasks) {
        std::lock_guard lock(mutex);
        publications.push_back(tasks);
    });
    provider->setOnUsage([&](const ClaudeStatusLineUsage& usage) {
        std::lock_guard lock(mutex);
        readings.push_back(usage);
    });

    std::atomic<bool> started = false;
    provider->start(QUrl::fromLocalFile(claudeHome), {}, token,
                    [&](const Expected<qsizetype, ClaudeObserverError>& result) {
                        EXPECT_TRUE(result);
                        started = true;
                    });
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return started.load(); }));

    const QString debugLog = home.filePath("claude-debug.log");
    const auto session =
        runCli(cliEnv, project, {"-p", "Say done.", "--output-format", "json", "--debug-file", debugLog});
    ASSERT_TRUE(session.finished);
    ASSERT_EQ(session.exitCode, 0) << session.standardError.toStdString();
    const auto result = json::parse(session.standardOutput);
    ASSERT_TRUE(result && result->is_object()) << session.standardOutput.toStdString();
    const QString sessionID = QString::fromStdString(std::string(result->at("session_id").as_string()));
    const QString taskID = "claude:" + sessionID;
    EXPECT_GE(endpoint.requests, 1);
    const QByteArray log = testing::readBytes(debugLog);
    EXPECT_TRUE(log.contains("hooks module usage@velmora-local loaded")) << log.toStdString();

    // The hooks made the session live (working, then idle) and its end left it finished.
    const auto seen = [&](CodexTaskPhase phase) {
        std::lock_guard lock(mutex);
        for (const auto& tasks : publications) {
            for (const auto& task : tasks) {
                if (task.id == taskID && task.phase == phase && task.title == "velmora-demo"
                    && task.workingDirectory == project)
                    return true;
            }
        }
        return false;
    };
    const auto finishedLast = [&] {
        std::lock_guard lock(mutex);
        for (const auto& task : publications.back()) {
            if (task.id == taskID)
                return task.phase == CodexTaskPhase::complete && !task.observation;
        }
        return false;
    };
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return seen(CodexTaskPhase::thinking) && seen(CodexTaskPhase::idle) && finishedLast(); }));

    // The plug-in delivered the session's windows.
    ASSERT_TRUE(testing::runEventLoopUntil([&] {
        std::lock_guard lock(mutex);
        return !readings.empty();
    })) << log.toStdString();
    {
        std::lock_guard lock(mutex);
        const ClaudeStatusLineUsage& usage = readings.front();
        EXPECT_EQ(usage.source, ClaudeStatusLineUsage::Source::plugin);
        ASSERT_EQ(usage.windows.size(), 2u);
        EXPECT_EQ(usage.windows[0].horizon, ClaudeUsageHorizon::session);
        EXPECT_EQ(usage.windows[0].usedPercent, 42);
        EXPECT_EQ(usage.windows[0].resetsAt, QDateTime::fromSecsSinceEpoch(endpoint.sessionResetsAt, Qt::UTC));
        EXPECT_EQ(usage.windows[1].horizon, ClaudeUsageHorizon::week);
        EXPECT_EQ(usage.windows[1].usedPercent, 10);
    }

    // The transcript names the same session, with its folder and a time of this run.
    const QList<CodexTaskSnapshot> transcripts =
        ClaudeTranscriptSessionReader(QUrl::fromLocalFile(claudeHome), {}).recentSessions();
    ASSERT_EQ(transcripts.size(), 1);
    EXPECT_EQ(transcripts[0].id, taskID);
    EXPECT_EQ(transcripts[0].title, QStringLiteral("velmora-demo"));
    EXPECT_EQ(transcripts[0].workingDirectory, project);
    // Its last record is Claude's answer that ended the turn: finished work, whoever reads it later.
    EXPECT_EQ(transcripts[0].phase, CodexTaskPhase::complete);
    EXPECT_EQ(transcripts[0].observation, std::nullopt);
    EXPECT_LE(std::abs(transcripts[0].updatedAtEpochSeconds - QDateTime::currentSecsSinceEpoch()), 120);

    // The provider's next scan finds it too; the session has ended, so it stays finished, not open.
    clock.advance(10s);
    provider->refreshTranscriptSessions();
    provider->queue().sync([] {});
    EXPECT_TRUE(finishedLast());
    provider.reset();
    scheduler.reset();

    // Claude Code recorded our marketplace; removal takes that out with everything else.
    const QString known = claudeHome + "/plugins/known_marketplaces.json";
    const auto recorded = json::parse(testing::readBytes(known));
    ASSERT_TRUE(recorded && recorded->is_object());
    EXPECT_TRUE(recorded->as_object().contains("velmora-local"));

    VELMORA_ASSERT_OK(ClaudeHookConfiguration::configure(claudeHome, std::nullopt, environment));
    EXPECT_FALSE(*ClaudeHookConfiguration::isInstalled(claudeHome, environment));
    EXPECT_FALSE(testing::exists(pluginFolder));
    const auto settings = ClaudeHookConfiguration::readSettings(claudeHome + "/settings.json");
    ASSERT_TRUE(settings);
    for (const char* key : {"hooks", "statusLine", "extraKnownMarketplaces", "enabledPlugins"}) {
        const auto* value = settings->if_contains(key);
        EXPECT_TRUE(!value || (value->is_object() && value->get_object().empty())) << key;
    }
    const auto remaining = json::parse(testing::readBytes(known));
    ASSERT_TRUE(remaining && remaining->is_object());
    EXPECT_FALSE(remaining->as_object().contains("velmora-local"));

    // The CLI itself no longer knows the marketplace, and a new session loads nothing of ours.
    const auto listed = runCli(cliEnv, project, {"plugin", "marketplace", "list"});
    ASSERT_TRUE(listed.finished);
    EXPECT_FALSE((listed.standardOutput + listed.standardError).contains("velmora-local")) << listed.standardOutput.toStdString();
    QFile::remove(debugLog);
    const auto after =
        runCli(cliEnv, project, {"-p", "Say done.", "--output-format", "json", "--debug-file", debugLog});
    ASSERT_TRUE(after.finished);
    EXPECT_EQ(after.exitCode, 0) << after.standardError.toStdString();
    EXPECT_FALSE(testing::readBytes(debugLog).contains("velmora-local")) << testing::readBytes(debugLog).toStdString();
}

} // namespace
} // namespace velmora
