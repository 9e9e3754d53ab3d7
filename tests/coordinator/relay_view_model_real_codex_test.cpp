// The coordinator with its real provider clients against the real Codex app-server (npm package
// @openai/codex), offline: the Codex home's model provider is a loopback server of the test.

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/claude/claude_activity_dependencies.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "coordinator_fixture.h"
#include "support/codex_peer.h"
#include "support/event_loop_wait.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::runEventLoopUntil;

TEST(RelayViewModelRealCodex, StartsTheAppServerAndPublishesItsTasks)
{
    if (!testing::ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI (npm package @openai/codex) could not be installed into "
                     << testing::codexPeerDirectory().toStdString();

    testing::TempHome home;
    const QString codexHome = home.filePath(QStringLiteral(".codex"));
    const QString project = QDir(home.path()).canonicalPath() + QStringLiteral("/project");
    QDir().mkpath(project);
    testing::FakeResponsesServer provider;
    ASSERT_TRUE(testing::writeFakeModelHome(codexHome, provider.port()));
    const int port = testing::unusedLoopbackPort();

    auto defaults = std::make_shared<DefaultsStore>(home.filePath(QStringLiteral(".config/velmora/defaults.json")));
    defaults->set(QStringLiteral("codexProviderEnabled"), true);
    defaults->set(QStringLiteral("appServerPort"), port);
    defaults->set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.example.test"));

    // The poll loop is not part of this test: while polling is wanted, the test itself asks for
    // the thread list now and then.
    testing::RecordingLoops loops;
    bool polling = false;
    loops.onStartPolling = [&](RelayViewModel&) { polling = true; };

    RelayViewModel::Dependencies d;
    d.defaults = defaults;
    const QString homePath = home.path();
    AgentHomeFolderAccess::Dependencies folders = AgentHomeFolderAccess::Dependencies::standard();
    folders.homeDirectory = [homePath] { return homePath; };
    d.homeFolderAccess = folders;
    CodexHomeResolverDependencies codexDependencies = CodexHomeResolverDependencies::standard();
    codexDependencies.standardCodexHome = [codexHome] { return QUrl::fromLocalFile(codexHome); };
    d.codexHome = codexDependencies;
    d.startsActivityListener = false;
    d.makeAgentActivity = [homePath](std::shared_ptr<DefaultsStore> store) {
        AgentActivityStore::Dependencies activity = claudeActivityDependencies(AgentHookEnvironment::current());
        activity.homeDirectory = [homePath] { return homePath; };
        return std::make_unique<AgentActivityStore>(std::move(store), false, std::move(activity));
    };
    // Codex is found on the search path, as the user's installed CLI is.
    d.executableSearchPath = QFileInfo(testing::codexPeerBinary()).path();
    d.loops = &loops;
    auto coordinator = std::make_unique<RelayViewModel>(std::move(d));

    coordinator->startProviders();
    EXPECT_EQ(coordinator->currentConfiguration()->codexPath, testing::codexPeerBinary());
    ASSERT_TRUE(runEventLoopUntil([&] { return !coordinator->isConnecting(); }, 60s)) << "the connection did not finish";
    ASSERT_TRUE(coordinator->isConnected()) << coordinator->connectionMessage().toStdString();
    EXPECT_TRUE(polling);

    // A real thread with one completed turn, through a connection of the test's own.
    testing::AppServerTestConnection test(port);
    ASSERT_TRUE(test.request("initialize", {{"clientInfo", {{"name", "velmora_test"}, {"title", "Test"}, {"version", "0"}}}}));
    test.notify("initialized");
    const auto started = test.request("thread/start", {{"cwd", project.toStdString()}});
    ASSERT_TRUE(started && started->contains("result"));
    const QString threadID = QString::fromStdString(std::string(started->at("result").at("thread").at("id").as_string()));
    const auto turn = test.request("turn/start", {{"threadId", threadID.toStdString()},
                                                  {"input", boost::json::array{{{"type", "text"}, {"text", "Say something."}}}}});
    ASSERT_TRUE(turn && turn->contains("result"));
    ASSERT_TRUE(test.waitForNotification("turn/completed")) << "the turn did not complete";

    // Ask for the thread list again each time the previous answer arrived.
    std::optional<std::chrono::nanoseconds> answeredAt = coordinator->lastResponseAt();
    coordinator->appServer().refreshThreads();
    const auto published = [&] {
        const auto& tasks = coordinator->tasks();
        return std::find_if(tasks.cbegin(), tasks.cend(), [&](const CodexTaskSnapshot& t) { return t.id == threadID; });
    };
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            if (published() != coordinator->tasks().cend())
                return true;
            if (coordinator->lastResponseAt() != answeredAt) {
                answeredAt = coordinator->lastResponseAt();
                coordinator->appServer().refreshThreads();
            }
            return false;
        },
        30s))
        << "the coordinator did not publish the thread";
    const CodexTaskSnapshot task = *published();
    EXPECT_EQ(task.provider, AgentProvider::codex);
    EXPECT_FALSE(task.title.isEmpty());
    EXPECT_EQ(task.workingDirectory, project);

    // Switching Codex off drops the connection and its tasks.
    coordinator->setProviderEnabled(AgentProvider::codex, false);
    EXPECT_FALSE(coordinator->isConnected());
    EXPECT_FALSE(coordinator->resetCreditsConnectionGate().currentID);
    EXPECT_TRUE(coordinator->tasks().isEmpty());
    coordinator.reset();
}

} // namespace
} // namespace velmora
