// The coordinator with its real provider clients against the real Codex app-server (npm package
// @openai/codex), offline: the Codex home's model provider is a loopback server of the test.

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/claude/claude_activity_dependencies.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/model/codex_rate_limit_results.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include "coordinator_fixture.h"
#include "support/codex_peer.h"
#include "support/event_loop_wait.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::appServerProcesses;
using testing::runEventLoopUntil;


int notificationCount(const testing::AppServerTestConnection& connection, const char* method)
{
    int count = 0;
    for (const auto& m : connection.messages)
        if (m.contains("method") && !m.contains("id") && m.at("method").as_string() == method)
            ++count;
    return count;
}

const CodexTaskSnapshot* findTask(const QList<CodexTaskSnapshot>& tasks, const QString& id)
{
    for (const CodexTaskSnapshot& task : tasks)
        if (task.id == id)
            return &task;
    return nullptr;
}

const CodexTaskSnapshot* findCard(const VelmoraBoardSnapshot& board, const QString& id)
{
    for (const VelmoraBoardTask& card : board.tasks)
        if (card.id() == id)
            return &card.task;
    return nullptr;
}

bool completedWithReply(const CodexTaskSnapshot* task)
{
    return task && task->phase == CodexTaskPhase::complete && task->replyPreview
           && task->replyPreview->text == QLatin1String(testing::kFakeModelReply);
}

// A Codex home whose model provider is a loopback server of the test that holds every request
// asking "Never finish this.", and the settings that switch Codex on with its app-server's port.
class RelayViewModelRealCodex : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing::ensureCodexInstalled())
            GTEST_SKIP() << "the Codex CLI (npm package @openai/codex) could not be installed into "
                         << testing::codexPeerDirectory().toStdString();
        provider.holdsRequestsContaining = "Never finish this.";
        ASSERT_TRUE(testing::writeFakeModelHome(codexHome, provider.port()));
        DefaultsStore defaults(defaultsPath);
        ASSERT_TRUE(defaults.set(QStringLiteral("codexProviderEnabled"), true));
        ASSERT_TRUE(defaults.set(QStringLiteral("appServerPort"), port));
        ASSERT_TRUE(defaults.set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.example.test")));
        ASSERT_TRUE(defaults.flush());
    }

    QString folder(const char* name) const
    {
        const QString path = QDir(home.path()).canonicalPath() + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        return path;
    }

    // The coordinator with its real provider clients over the home, with Codex found on the
    // search path as the user's installed CLI is; its poll loop and watchdog run on the manual
    // clock, the Codex client talks to the real app-server in real time. Each call reads the
    // settings afresh, as a new run of the program does.
    std::unique_ptr<RelayViewModel> makeCoordinator(ManualClock& clock, ManualScheduler& scheduler,
                                                    testing::RecordingLoops& loops) const
    {
        RelayViewModel::Dependencies d;
        d.defaults = std::make_shared<DefaultsStore>(defaultsPath);
        d.clock = &clock;
        d.scheduler = &scheduler;
        d.clients = RelayProviderClients::standard(SystemClock::shared(), SystemScheduler::shared());
        const QString homePath = home.path();
        AgentHomeFolderAccess::Dependencies folders = AgentHomeFolderAccess::Dependencies::standard();
        folders.homeDirectory = [homePath] { return homePath; };
        d.homeFolderAccess = folders;
        CodexHomeResolverDependencies codexDependencies = CodexHomeResolverDependencies::standard();
        codexDependencies.standardCodexHome = [home = codexHome] { return QUrl::fromLocalFile(home); };
        d.codexHome = codexDependencies;
        d.startsActivityListener = false;
        d.makeAgentActivity = [homePath](std::shared_ptr<DefaultsStore> store) {
            AgentActivityStore::Dependencies activity = claudeActivityDependencies(AgentHookEnvironment::current());
            activity.homeDirectory = [homePath] { return homePath; };
            return std::make_unique<AgentActivityStore>(std::move(store), false, std::move(activity));
        };
        d.executableSearchPath = QFileInfo(testing::codexPeerBinary()).path();
        d.loops = &loops;
        return std::make_unique<RelayViewModel>(std::move(d));
    }

    // One run of the program: its coordinator and the manual clock it runs on.
    struct Run {
        ManualClock clock;
        ManualScheduler scheduler{clock};
        testing::RecordingLoops loops;
        std::unique_ptr<RelayViewModel> coordinator;
    };

    // Starts the run's coordinator, connected to the app-server it starts.
    void start(Run& run) const
    {
        run.coordinator = makeCoordinator(run.clock, run.scheduler, run.loops);
        RelayViewModel& coordinator = *run.coordinator;
        coordinator.startProviders();
        ASSERT_TRUE(runEventLoopUntil([&] { return !coordinator.isConnecting(); }, 60s)) << "the connection did not finish";
        ASSERT_TRUE(coordinator.isConnected()) << coordinator.connectionMessage().toStdString();
    }

    // A new thread in `cwd` with a turn asking `text`, through a connection of the test's own; its
    // id, or nothing when the server refused.
    static QString startTurn(testing::AppServerTestConnection& test, const QString& cwd, const char* text)
    {
        const auto started = test.request("thread/start", {{"cwd", cwd.toStdString()}});
        if (!started || !started->contains("result"))
            return {};
        const QString id = QString::fromStdString(std::string(started->at("result").at("thread").at("id").as_string()));
        const auto turn = test.request("turn/start", {{"threadId", id.toStdString()},
                                                      {"input", boost::json::array{{{"type", "text"}, {"text", text}}}}});
        return turn && turn->contains("result") ? id : QString();
    }

    static void initialize(testing::AppServerTestConnection& test)
    {
        ASSERT_TRUE(test.request("initialize", {{"clientInfo", {{"name", "velmora_test"}, {"title", "Test"}, {"version", "0"}}}}));
        test.notify("initialized");
    }

    // Poll rounds on the manual clock until `done` holds, a few at the most.
    static bool advanceUntil(ManualClock& clock, velmora::testing::FunctionRef<bool()> done)
    {
        for (int pass = 0; pass < 8 && !done(); ++pass) {
            clock.advance(2s);
            runEventLoopUntil(done, 5s);
        }
        return done();
    }

    testing::TempHome home;
    const QString codexHome = home.filePath(QStringLiteral(".codex"));
    const QString defaultsPath = home.filePath(QStringLiteral(".config/velmora/defaults.json"));
    testing::FakeResponsesServer provider;
    const int port = testing::unusedLoopbackPort();
};

TEST_F(RelayViewModelRealCodex, PollsTheAppServerIntoTheTasksAndTheBoardAndRestartsItWhenItFreezes)
{
    const QString first = folder("first");
    const QString second = folder("second");

    // The coordinator's poll loop and watchdog run on the manual clock; the Codex client talks to
    // the real app-server in real time.
    ManualClock clock;
    ManualScheduler scheduler(clock);
    std::unique_ptr<RelayViewModel> coordinator;
    testing::RecordingLoops loops;
    // The reconnection waits its delay on the manual clock, then connects again.
    loops.onScheduleReconnect = [&](RelayViewModel&, std::optional<std::chrono::milliseconds> delay) {
        scheduler.schedule(delay.value_or(1s), nullptr, [&] {
            if (coordinator && coordinator->currentConfiguration())
                coordinator->connect(*coordinator->currentConfiguration());
        });
    };

    coordinator = makeCoordinator(clock, scheduler, loops);

    coordinator->startProviders();
    EXPECT_EQ(coordinator->currentConfiguration()->codexPath, testing::codexPeerBinary());
    ASSERT_TRUE(runEventLoopUntil([&] { return !coordinator->isConnecting(); }, 60s)) << "the connection did not finish";
    ASSERT_TRUE(coordinator->isConnected()) << coordinator->connectionMessage().toStdString();
    ASSERT_TRUE(coordinator->isPolling());

    // Two real threads in two folders, each with one completed turn, through a connection of the
    // test's own.
    testing::AppServerTestConnection test(port);
    initialize(test);
    const QString one = startTurn(test, first, "Say something.");
    const QString two = startTurn(test, second, "Say something else.");
    ASSERT_FALSE(one.isEmpty());
    ASSERT_FALSE(two.isEmpty());
    ASSERT_TRUE(runEventLoopUntil([&] { return notificationCount(test, "turn/completed") >= 2; }, 60s))
        << "the turns did not complete";

    // The first pass ran when the connection was made; one more pass is the second round.
    clock.advance(2s);
    const auto bothComplete = [&] {
        return completedWithReply(findTask(coordinator->tasks(), one)) && completedWithReply(findTask(coordinator->tasks(), two))
               && completedWithReply(findCard(coordinator->boardSnapshot(), one))
               && completedWithReply(findCard(coordinator->boardSnapshot(), two));
    };
    ASSERT_TRUE(runEventLoopUntil(bothComplete, 30s)) << "the two completed threads did not reach the tasks and the board";
    EXPECT_EQ(findTask(coordinator->tasks(), one)->workingDirectory, first);
    EXPECT_EQ(findTask(coordinator->tasks(), two)->workingDirectory, second);

    // A turn the model never finishes shows as thinking.
    const QString three = startTurn(test, first, "Never finish this.");
    ASSERT_FALSE(three.isEmpty());
    ASSERT_TRUE(runEventLoopUntil([&] { return provider.heldRequests > 0; }, 30s)) << "the third turn never asked the model";
    clock.advance(2s);
    const auto thinking = [&](const CodexTaskSnapshot* task) { return task && task->phase == CodexTaskPhase::thinking; };
    ASSERT_TRUE(runEventLoopUntil([&] {
        return thinking(findTask(coordinator->tasks(), three)) && thinking(findCard(coordinator->boardSnapshot(), three));
    }, 30s)) << "the unfinished turn did not show as thinking";

    // The app-server freezes: its connection stays open, nothing answers any more.
    const QList<pid_t> frozen = appServerProcesses(port);
    ASSERT_FALSE(frozen.isEmpty()) << "no app-server process found";
    for (pid_t pid : frozen)
        ::kill(pid, SIGSTOP);
    for (int pass = 0; pass < 7 && !loops.reconnects.contains(QStringLiteral("The Codex app-server stopped responding.")); ++pass)
        clock.advance(2s);
    ASSERT_TRUE(loops.reconnects.contains(QStringLiteral("The Codex app-server stopped responding.")))
        << "the watchdog did not notice the silent app-server";
    EXPECT_FALSE(coordinator->isConnected());
    for (pid_t pid : frozen)
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(runEventLoopUntil([&] { return appServerProcesses(port).isEmpty(); }, 30s));

    // After its delay the connection starts a fresh app-server.
    clock.advance(1s);
    ASSERT_TRUE(runEventLoopUntil([&] { return coordinator->isConnected(); }, 60s))
        << "the connection did not restart: " << coordinator->connectionMessage().toStdString();
    clock.advance(2s);
    ASSERT_TRUE(runEventLoopUntil([&] { return completedWithReply(findTask(coordinator->tasks(), one)); }, 30s));

    // The unfinished turn ended with the server that ran it: the new server has not loaded its
    // thread, and the thread's rollout still ends with the turn's start.
    const auto ended = [&](const CodexTaskSnapshot* task) { return task && task->phase == CodexTaskPhase::complete; };
    const auto threeEnded = [&] {
        return ended(findTask(coordinator->tasks(), three)) && ended(findCard(coordinator->boardSnapshot(), three));
    };
    EXPECT_TRUE(advanceUntil(clock, threeEnded)) << "the interrupted turn still shows as running";

    // Switching Codex off drops the connection and its tasks.
    coordinator->setProviderEnabled(AgentProvider::codex, false);
    EXPECT_FALSE(coordinator->isConnected());
    EXPECT_FALSE(coordinator->resetCreditsConnectionGate().currentID);
    EXPECT_TRUE(coordinator->tasks().isEmpty());
    coordinator.reset();
}

// The whole program is killed while a turn runs: the app-server it started dies with it, and the
// thread's rollout still ends with the turn's start. The next run does not show it as working.
TEST_F(RelayViewModelRealCodex, ATurnRunningWhenTheProgramIsKilledIsNotShownAsWorkingInTheNextRun)
{
    const QString project = folder("project");

    QString id;
    {
        Run first;
        ASSERT_NO_FATAL_FAILURE(start(first));
        RelayViewModel& coordinator = *first.coordinator;
        testing::AppServerTestConnection test(port);
        initialize(test);
        id = startTurn(test, project, "Never finish this.");
        ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(runEventLoopUntil([&] { return provider.heldRequests > 0; }, 30s)) << "the turn never asked the model";
        const auto thinking = [](const CodexTaskSnapshot* task) { return task && task->phase == CodexTaskPhase::thinking; };
        ASSERT_TRUE(advanceUntil(first.clock, [&] {
            return thinking(findTask(coordinator.tasks(), id)) && thinking(findCard(coordinator.boardSnapshot(), id));
        })) << "the running turn did not show as thinking";

        // The kernel ends the app-server with the program: no shutdown of ours runs first.
        const QList<pid_t> servers = appServerProcesses(port);
        ASSERT_FALSE(servers.isEmpty()) << "no app-server process found";
        for (pid_t pid : servers)
            ::kill(pid, SIGKILL);
        ASSERT_TRUE(runEventLoopUntil([&] { return appServerProcesses(port).isEmpty(); }, 30s));
    }

    // The next run starts its own app-server, which has not loaded the thread; the thread's
    // rollout still ends with the turn's start.
    Run next;
    ASSERT_NO_FATAL_FAILURE(start(next));
    const std::unique_ptr<RelayViewModel>& coordinator = next.coordinator;
    // Listed in the tasks, and on the board with its session state read.
    const auto settled = [&] {
        return findTask(coordinator->tasks(), id) && findCard(coordinator->boardSnapshot(), id)
               && !coordinator->isBoardEnrichmentRunning() && !coordinator->pendingBoardEnrichment();
    };
    ASSERT_TRUE(advanceUntil(next.clock, settled)) << "the thread is not listed after the restart";
    // Like any thread that ended before this run without an answer: not working.
    const auto phase = [](const CodexTaskSnapshot* task) { return rawValue(task->phase).toStdString(); };
    EXPECT_EQ(phase(findTask(coordinator->tasks(), id)), "idle");
    EXPECT_EQ(phase(findCard(coordinator->boardSnapshot(), id)), "idle");
}

// The home has no sign-in: the app-server answers but refuses the usage reads. The coordinator's
// Codex usage (what the overview's cards read) then says that a sign-in is needed, in the words
// the cards show for it, and not that Codex has to be connected.
TEST_F(RelayViewModelRealCodex, ACodexWithoutASignInPublishesUsageThatAsksForTheSignIn)
{
    Run run;
    start(run);
    RelayViewModel& coordinator = *run.coordinator;
    const auto asksForSignIn = [&] { return codex_usage_snapshot::needsSignIn(coordinator.usageSnapshot(AgentProvider::codex)); };
    ASSERT_TRUE(advanceUntil(run.clock, asksForSignIn))
        << coordinator.usageSnapshot(AgentProvider::codex).message.value_or(QStringLiteral("no message")).toStdString();
    EXPECT_TRUE(coordinator.isConnected());
    EXPECT_TRUE(codex_usage_snapshot::needsSignIn(coordinator.usage()));
}

} // namespace
} // namespace velmora
