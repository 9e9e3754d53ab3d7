// One event from end to end, with no fakes between the parts: the real Codex app-server (npm
// package @openai/codex, offline against a loopback model provider) completes a turn, the
// coordinator publishes it, the desktop widget store in a temporary app-group container holds it
// for the widget-side reader in another process, and the loopback bridge receives one paced
// "v2/status" with the device credential, and none for an unchanged state. Then logind's sleep
// signal (on a private bus) pauses publication, wake resumes, and termination leaves no
// app-server process.

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/system_sleep_monitor.h"

#include "coordinator_fixture.h"
#include "fake_logind.h"
#include "relay_bench.h"
#include "support/codex_peer.h"
#include "support/desktop_widget_reader_child.h"
#include "support/event_loop_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

VELMORA_DESKTOP_WIDGET_READER_CHILD_TEST()

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::appServerProcesses;
using testing::runEventLoopUntil;


TEST(EndToEnd, ACompletedCodexTurnReachesTheWidgetsAndTheBridgeThenSleepWakeAndTermination)
{
    if (!testing::ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI (npm package @openai/codex) could not be installed into "
                     << testing::codexPeerDirectory().toStdString();
    testing::FakeLogind logind;
    if (!logind.ready)
        GTEST_SKIP() << "no private D-Bus bus could be started (dbus-daemon)";
    SystemSleepMonitor monitor(logind.client());

    testing::CoordinatorHarness h;
    testing::RelayBench bench(h);
    testing::FakeResponsesServer provider;
    ASSERT_TRUE(testing::writeFakeModelHome(h.codexHome(), provider.port()));
    const int port = testing::unusedLoopbackPort();
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    h.defaults->set(QStringLiteral("appServerPort"), port);
    h.makeClients = [] { return RelayProviderClients::standard(SystemClock::shared(), SystemScheduler::shared()); };
    h.executableSearchPath = QFileInfo(testing::codexPeerBinary()).path();
    h.sleepMonitor = &monitor;
    const QString folder = QDir(h.home.path()).canonicalPath() + QStringLiteral("/project");
    QDir().mkpath(folder);

    // Application start-up: the coordinator, the relay binding, then the providers.
    RelayViewModel& c = h.make();
    bench.connect();
    c.attach(bench.lifecycle.get());
    c.startProviders();
    ASSERT_TRUE(runEventLoopUntil([&] { return !c.isConnecting(); }, 60s)) << "the connection did not finish";
    ASSERT_TRUE(c.isConnected()) << c.connectionMessage().toStdString();
    ASSERT_TRUE(runEventLoopUntil([&] { return monitor.holdsSleepDelay(); }));

    // A real turn completes through a connection of the test's own.
    testing::AppServerTestConnection test(port);
    ASSERT_TRUE(test.request("initialize", {{"clientInfo", {{"name", "velmora_test"}, {"title", "Test"}, {"version", "0"}}}}));
    test.notify("initialized");
    const auto started = test.request("thread/start", {{"cwd", folder.toStdString()}});
    ASSERT_TRUE(started && started->contains("result"));
    const QString id = QString::fromStdString(std::string(started->at("result").at("thread").at("id").as_string()));
    ASSERT_TRUE(test.request("turn/start", {{"threadId", id.toStdString()},
                                            {"input", boost::json::array{{{"type", "text"}, {"text", "Say something."}}}}}));
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            for (const auto& m : test.messages)
                if (m.contains("method") && !m.contains("id") && m.at("method").as_string() == "turn/completed")
                    return true;
            return false;
        },
        60s))
        << "the turn did not complete";

    // The next pass of the poll loop brings the completed task into the published state.
    const auto completed = [&] {
        for (const CodexTaskSnapshot& task : c.tasks())
            if (task.id == id && task.phase == CodexTaskPhase::complete)
                return true;
        return false;
    };
    for (int pass = 0; pass < 5 && !completed(); ++pass) {
        h.clock.advance(2s);
        runEventLoopUntil(completed, 10s);
    }
    ASSERT_TRUE(completed()) << "the completed turn did not reach the tasks";

    // The desktop widget store holds it, as the widget side reads it in another process.
    const std::optional<VelmoraContentState> widget = bench.widgetState();
    ASSERT_TRUE(widget.has_value());
    ASSERT_FALSE(widget->rosterTasks.isEmpty());
    EXPECT_EQ(widget->rosterTasks[0].id, id);
    const QByteArray read = testing::readInChildProcess(bench.container.path());
    EXPECT_TRUE(read.startsWith("STATE ")) << read.toStdString();
    EXPECT_TRUE(read.endsWith(testing::kFakeModelReply)) << read.toStdString();

    // The bridge receives the state in a paced "v2/status" with the device credential.
    const auto postedWithTask = [&] {
        for (const testing::RecordedRequest& request : bench.requestsTo("/v2/status"))
            if (request.body.contains(id.toUtf8()))
                return true;
        return false;
    };
    for (int second = 0; second < 10 && !postedWithTask(); ++second) {
        h.clock.advance(1s);
        runEventLoopUntil(postedWithTask, 2s);
    }
    ASSERT_TRUE(postedWithTask()) << "no status carried the completed task";
    for (const testing::RecordedRequest& request : bench.requestsTo("/v2/status")) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("authorization"), "DeviceAccess " + relay_test::kCredential.toUtf8());
    }

    // A state that did not change is not posted again: once the state settled (its usage may
    // still come in over the next passes), publishing it again queues nothing.
    std::optional<QByteArray> settled;
    for (int pass = 0; pass < 10; ++pass) {
        const std::optional<QByteArray> before = c.lastAttemptedState() ? c.lastAttemptedState()->comparisonData() : std::nullopt;
        h.clock.advance(2s);
        testing::deliverQueued();
        runEventLoopUntil([&] { return !c.isPublicationTaskRunning(); }, 3s);
        const std::optional<QByteArray> after = c.lastAttemptedState() ? c.lastAttemptedState()->comparisonData() : std::nullopt;
        if (after && before == after && !c.isPublicationTaskRunning()) {
            settled = after;
            break;
        }
    }
    ASSERT_TRUE(settled.has_value()) << "the published state did not settle";
    const qsizetype posts = bench.requestsTo("/v2/status").size();
    const std::optional<QDateTime> attempted = c.lastPublishAttemptAt();
    for (int call = 0; call < 3; ++call) {
        c.publishState(false);
        EXPECT_TRUE(c.publicationQueue().pending.empty());
        EXPECT_FALSE(c.isPublicationTaskRunning());
    }
    EXPECT_EQ(c.lastPublishAttemptAt(), attempted);
    EXPECT_EQ(bench.requestsTo("/v2/status").size(), posts);

    // logind announces sleep: publication pauses and the pause message shows.
    logind.prepareForSleep(true);
    const QString paused = localizedText(u"Paused while this Mac sleeps");
    ASSERT_TRUE(runEventLoopUntil([&] { return c.connectionMessage() == paused; }));
    EXPECT_TRUE(c.publicationQueue().pending.empty());
    EXPECT_FALSE(c.isPublicationTaskRunning());
    EXPECT_FALSE(c.isConnected());

    // Wake resumes through a reconnect after 1 s.
    logind.prepareForSleep(false);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return c.connectionMessage() == localizedFormat(u"%@ Reconnecting…", {QStringLiteral("Mac woke up.")}); }));
    h.clock.advance(1s);
    ASSERT_TRUE(runEventLoopUntil([&] { return c.isConnected(); }, 60s)) << c.connectionMessage().toStdString();

    // Termination stops the app-server child: no process is left.
    ASSERT_FALSE(appServerProcesses(port).isEmpty());
    c.prepareForTermination();
    ASSERT_TRUE(runEventLoopUntil([&] { return appServerProcesses(port).isEmpty(); }, 30s))
        << "an app-server process outlived termination";
}

} // namespace
} // namespace velmora
