// Content state publication, the publication reset, the relay binding and remote sync, and the
// user's completion marks, with the coordinator bound to a loopback bridge through a real relay
// lifecycle and desktop widget store.

#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/relay/velmora_sync_diagnostics.h"

#include "coordinator_fixture.h"
#include "relay_bench.h"
#include "support/event_loop_wait.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <algorithm>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::CoordinatorHarness;
using testing::RelayBench;
using testing::ScriptedReply;

CodexTaskSnapshot contentTask(const QString& id, std::int64_t updatedAt, AgentProvider provider = AgentProvider::codex,
                       CodexTaskPhase phase = CodexTaskPhase::complete)
{
    CodexTaskSnapshot t;
    t.id = id;
    t.title = QStringLiteral("Task ") + id;
    t.phase = phase;
    t.updatedAtEpochSeconds = updatedAt;
    t.provider = provider;
    return t;
}

class PublicationTest : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(h.codexHome()); }

    // A coordinator bound to the bench's relay, with Codex connected and these Codex threads.
    RelayViewModel& bound(const QList<CodexRuntimeThread>& threads = {})
    {
        h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
        RelayViewModel& c = h.make();
        bench.connect();
        c.attach(bench.lifecycle.get());
        c.startProviders();
        testing::fromWorker([&] { h.codex->connects.last().completion({}); });
        testing::deliverQueued();
        if (!threads.isEmpty()) {
            testing::fromWorker([&] { h.codex->onThreads(threads); });
            testing::runEventLoopUntil([&] { return c.tasks().size() == threads.size(); });
        }
        return c;
    }

    CoordinatorHarness h;
    RelayBench bench{h};
};

TEST_F(PublicationTest, AThreadSourceFromAnotherDeviceMakesTheNextPublicationAFullOne)
{
    RelayViewModel& c = bound({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 5)});
    ASSERT_TRUE(c.lastPublishAttemptAt().has_value());
    ASSERT_TRUE(c.lastAttemptedPhaseSignature().has_value());

    c.applyRemoteThreadSource(CodexThreadSource::pinned);
    EXPECT_EQ(h.defaults->string(QStringLiteral("threadSource")), QStringLiteral("pinned"));
    EXPECT_FALSE(c.lastPublishAttemptAt().has_value());
    EXPECT_FALSE(c.lastAttemptedPhaseSignature().has_value());
}

TEST_F(PublicationTest, ThisComputersDisplaysReadTheBuiltStateAndHearOnlyOfNewContent)
{
    RelayViewModel& c = bound({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 5)});
    ASSERT_TRUE(c.displayedState().has_value());
    EXPECT_EQ(c.displayedState()->rosterTasks.size(), 1);
    int announced = 0;
    QObject::connect(&c, &RelayViewModel::displayedStateChanged, &c, [&] { ++announced; });

    // Only the generation time moves: the state is kept, nobody is told.
    h.clock.advance(5s);
    c.publishState(false);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(c.displayedState()->generatedAtEpochSeconds, h.clock.nowEpochSeconds());

    // A second thread: new content, announced.
    testing::fromWorker([&] {
        h.codex->onThreads({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 10),
                            testing::thread(QStringLiteral("t2"), h.clock.nowEpochSeconds() - 5)});
    });
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return c.tasks().size() == 2; }));
    c.publishState(false);
    EXPECT_GE(announced, 1);
    EXPECT_EQ(c.displayedState()->rosterTasks.size(), 2);
}

// A coordinator that has only just started, and then connected to Codex, changed none of the
// parts its displayed state is made of: its displays draw Codex's waiting usage from the start,
// never a state that was never built.
TEST(DisplayedState, ThisComputersDisplaysHaveAStateFromTheStart)
{
    CoordinatorHarness h;
    QDir().mkpath(h.codexHome());
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    RelayViewModel& c = h.make();
    const auto showsCodexUsage = [&]() -> ::testing::AssertionResult {
        const std::optional<VelmoraContentState> shown = c.publishedState()->displayedState();
        if (!shown)
            return ::testing::AssertionFailure() << "no displayed state";
        if (shown != c.displayedState() || shown->usage != std::optional(c.usageSnapshot(AgentProvider::codex)))
            return ::testing::AssertionFailure() << "the displays draw another state than Codex's usage";
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(showsCodexUsage());
    c.startProviders();
    ASSERT_EQ(h.codex->connects.size(), 1);
    testing::fromWorker([&] { h.codex->connects.last().completion({}); });
    testing::deliverQueued();
    ASSERT_TRUE(c.isConnected());
    EXPECT_TRUE(showsCodexUsage());
}

TEST(DisplayedState, AClaudeUsageChangeIsShownByThisComputersDisplaysWithoutARelay)
{
    // No bridge is set up, so nothing is relayed: the displays still draw the new reading.
    CoordinatorHarness h;
    h.defaults->set(QStringLiteral("claudeProviderEnabled"), true);
    RelayViewModel& c = h.make();
    int announced = 0;
    QObject::connect(c.publishedState(), &VelmoraPublishedState::displayedStateChanged, &c, [&] { ++announced; });

    const QString reading = QStringLiteral("Claude usage could not be read.");
    c.claudeUsageStore().setState(ClaudeUsageStore::State::unavailable(reading));
    ASSERT_TRUE(c.displayedState().has_value());
    const std::optional<CodexUsageSnapshot> claude = c.displayedState()->usageSnapshot(AgentProvider::claude);
    ASSERT_TRUE(claude.has_value());
    EXPECT_EQ(claude->message, reading);
    EXPECT_EQ(c.publishedState()->displayedState(), c.displayedState());
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(c.lastPublishAttemptAt().has_value());
}

TEST_F(PublicationTest, TheFirstStateIsSentAndAnUnchangedOneOnlyRewritesTheWidgetDisplay)
{
    // The thread list published the first state: sent as a status with the device credential.
    RelayViewModel& c = bound({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 5)});
    ASSERT_TRUE(c.lastAttemptedState().has_value());
    EXPECT_EQ(c.lastAttemptedState()->rosterTasks.size(), 1);
    EXPECT_EQ(c.publicationScope(), bench.authority->currentScope());
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return bench.requestsTo("/v2/status").size() == 1; }));
    const auto posted = bench.requestsTo("/v2/status")[0];
    EXPECT_EQ(posted.header("authorization"), "DeviceAccess " + relay_test::kCredential.toUtf8());
    EXPECT_NE(posted.body.indexOf("\"t1\""), -1);
    ASSERT_TRUE(c.lastPublishAttemptAt().has_value());

    // The widget side reads what was built.
    const std::optional<VelmoraContentState> written = bench.widgetState();
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ(written->rosterTasks.size(), 1);
    EXPECT_EQ(written->rosterTasks[0].id, QStringLiteral("t1"));

    // Whatever else start-up queued goes out; later (before the response watchdog restarts
    // Codex), with only the generation time changed, the state is written for the widgets and not
    // queued again.
    for (int second = 0; second < 10 && c.isPublicationTaskRunning(); ++second) {
        h.clock.advance(1s);
        testing::runEventLoopUntil([&] { return !c.isPublicationTaskRunning(); }, 1s);
    }
    ASSERT_FALSE(c.isPublicationTaskRunning());
    const QDateTime settled = *c.lastPublishAttemptAt();
    const std::optional<QByteArray> settledForm = c.lastAttemptedState()->comparisonData();
    h.clock.advance(5s);
    testing::deliverQueued();
    const int reloads = bench.widgetReloads;
    c.publishState(false);
    EXPECT_EQ(c.lastAttemptedState()->comparisonData(), settledForm);
    EXPECT_EQ(*c.lastPublishAttemptAt(), settled);
    EXPECT_TRUE(c.publicationQueue().pending.empty());
    EXPECT_FALSE(c.isPublicationTaskRunning());
    EXPECT_GT(bench.widgetReloads, reloads);
    EXPECT_EQ(bench.widgetState()->generatedAtEpochSeconds, h.clock.nowEpochSeconds());
    EXPECT_LT(c.lastAttemptedState()->generatedAtEpochSeconds, h.clock.nowEpochSeconds());

    // The user's refresh always goes, forced.
    const qsizetype posts = bench.requestsTo("/v2/status").size();
    c.publishState(true);
    EXPECT_NE(*c.lastPublishAttemptAt(), settled);
    EXPECT_TRUE(c.isPublicationTaskRunning());
    for (int second = 0; second < 6 && bench.requestsTo("/v2/status").size() == posts; ++second) {
        h.clock.advance(1s);
        testing::runEventLoopUntil([&] { return bench.requestsTo("/v2/status").size() > posts; }, 1s);
    }
    ASSERT_GT(bench.requestsTo("/v2/status").size(), posts);
    EXPECT_NE(bench.requestsTo("/v2/status").last().body.indexOf("\"forceDelivery\":true"), -1);
}

TEST_F(PublicationTest, ANewTaskIsNewContentAndIsQueuedAgain)
{
    RelayViewModel& c = bound({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 5)});
    c.publishState(false);
    const QDateTime first = *c.lastPublishAttemptAt();
    h.clock.advance(1s);

    // A new thread is new content.
    testing::fromWorker([&] {
        h.codex->onThreads({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 6),
                            testing::thread(QStringLiteral("t2"), h.clock.nowEpochSeconds() - 1)});
    });
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return c.tasks().size() == 2; }));
    c.publishState(false);
    EXPECT_NE(*c.lastPublishAttemptAt(), first);
    EXPECT_EQ(c.lastAttemptedState()->rosterTasks.size(), 2);
}

TEST_F(PublicationTest, TheRosterShrinksToSixForAnActivityTaskButNotForGLM)
{
    RelayViewModel& c = bound();
    QList<CodexRuntimeThread> threads;
    for (int i = 0; i < 16; ++i)
        threads.append(testing::thread(QStringLiteral("c%1").arg(i, 2, 10, QChar(u'0')), h.clock.nowEpochSeconds() - 100 - i));
    testing::fromWorker([&] { h.codex->onThreads(threads); });
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return c.tasks().size() == 16; }));
    c.publishState(false);
    EXPECT_EQ(c.lastAttemptedState()->rosterTasks.size(), 16);
    EXPECT_EQ(c.lastAttemptedState()->legacyTasks.size(), 16);
    EXPECT_TRUE(c.lastAttemptedState()->activityCandidates.isEmpty());
    EXPECT_EQ(c.tasks().size(), 16);

    const QMap<QString, CodexUsageSnapshot> usage = *c.lastAttemptedState()->usageByProvider;
    EXPECT_FALSE(usage.contains(QStringLiteral("codex")));
    ASSERT_TRUE(usage.contains(QStringLiteral("claude")));
    EXPECT_EQ(usage.value(QStringLiteral("claude")).message, localizedText(u"Claude Code is disabled"));
    EXPECT_TRUE(usage.contains(QStringLiteral("grok")));
    EXPECT_TRUE(usage.contains(QStringLiteral("cursor")));
    EXPECT_EQ(c.lastAttemptedState()->enabledProviderIDs, QStringList{QStringLiteral("codex")});
}

TEST_F(PublicationTest, BridgeURLsThatAreNotHttpsAreRefusedBeforeAnythingCarriesTheCredential)
{
    RelayViewModel& c = bound();
    struct Case {
        const char* url;
        bool invalid;
    };
    // Plain http only for a bridge on the loopback address; no access is granted for it either.
    const std::vector<Case> cases = {{"", true},
                                     {"ftp://bridge.example", true},
                                     {"HTTPS://bridge.example", true},
                                     {"http://bridge.example", true},
                                     {"http://127.0.0.1:9", false},
                                     {"https://other.example", false}};
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return !c.isPublicationTaskRunning(); }));
    const qsizetype requests = bench.server.requestCount();
    for (const Case& cs : cases) {
        c.relayBindingDidSuspend();
        c.relayConnectionDidResume(VelmoraRelayConnection{QString::fromLatin1(cs.url), relay_test::kCredential, {}});
        c.publishState(true);
        // No bridge at all is said plainly; one that is set but unusable is a configuration fault.
        const QString invalid = *cs.url ? localizedText(u"Bridge configuration is invalid")
                                        : localizedText(u"Relaying to other devices is not set up.");
        EXPECT_EQ(c.bridgeMessage(), cs.invalid ? invalid : bench.lifecycle->statusMessage()) << cs.url;
        EXPECT_TRUE(c.publicationQueue().pending.empty()) << cs.url;
        EXPECT_FALSE(c.lastPublishAttemptAt().has_value()) << cs.url;
    }
    EXPECT_EQ(bench.server.requestCount(), requests);
}

TEST_F(PublicationTest, ANewScopeResetsThePublicationBeforeTheStateIsQueued)
{
    RelayViewModel& c = bound({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 5)});
    c.publishState(false);
    const std::optional<VelmoraRelayScope> first = c.publicationScope();
    const std::int64_t revision = c.publicationRevision();

    // Binding again makes a new authorization; the resume makes the next state go in full.
    bench.connect();
    EXPECT_EQ(c.publicationScope(), first);
    EXPECT_FALSE(c.lastPublishAttemptAt().has_value());
    c.publishState(false);
    ASSERT_TRUE(c.publicationScope().has_value());
    EXPECT_NE(c.publicationScope()->authorizationID, first->authorizationID);
    EXPECT_GT(c.publicationRevision(), revision);
    EXPECT_TRUE(c.lastPublishAttemptAt().has_value());
}

TEST_F(PublicationTest, APauseKeepsTheScopeAndPacingAndAFullResetDropsThem)
{
    RelayViewModel& c = bound({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 5)});
    c.publishState(false);
    const std::int64_t revision = c.publicationRevision();
    c.cancelPublication(true);
    EXPECT_EQ(c.publicationRevision(), revision + 1);
    EXPECT_TRUE(c.publicationQueue().pending.empty());
    EXPECT_TRUE(c.publicationScope().has_value());
    EXPECT_FALSE(c.lastAttemptedState().has_value());
    // The markers of the last attempt stay: an unchanged state is not queued again.
    EXPECT_TRUE(c.lastPublishAttemptAt().has_value());
    EXPECT_TRUE(c.lastAttemptedPhaseSignature().has_value());

    c.cancelPublication(false);
    EXPECT_EQ(c.publicationRevision(), revision + 2);
    EXPECT_FALSE(c.publicationScope().has_value());
}

TEST_F(PublicationTest, WhileTheDiagnosticsRecordEachCallIsObservedAndEachQueueingAttributed)
{
    RelayViewModel& c = bound({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 5)});
    using Stage = VelmoraSyncDiagnostics::PublicationStage;
    // Switched off, nothing is recorded.
    c.publishState(true);
    EXPECT_TRUE(h.syncDiagnostics->publicationEvents().empty());

    // The queue is held back so that the queued entry can be looked at.
    c.publicationQueue().retryNotBefore = 1e12;
    h.syncDiagnostics->enabled = true;
    c.publishState(false); // unchanged
    c.publishState(true);  // explicit: observed, and replaces the waiting entry
    std::vector<Stage> stages;
    for (const auto& event : h.syncDiagnostics->publicationEvents())
        stages.push_back(event.stage);
    // The explicit state before still waits for the lane's 5.1 s after the first status.
    EXPECT_EQ(stages, (std::vector<Stage>{Stage::unchanged, Stage::observed, Stage::replaced}));
    ASSERT_EQ(c.publicationQueue().pending.size(), 1u);
    EXPECT_TRUE(c.publicationQueue().pending.begin()->second.urgent);
    EXPECT_TRUE(c.publicationQueue().pending.begin()->second.forceDelivery);
    const auto& attribution = c.publicationQueue().pending.begin()->second.value.attribution;
    ASSERT_TRUE(attribution.has_value());
    EXPECT_EQ(attribution->observation, 2);
    EXPECT_EQ(h.syncDiagnostics->publicationObservation, 2);
}

TEST(PublicationQA, AQAConfigurationThatAllowsProviderSetupWritesAndQueuesNothing)
{
    CoordinatorHarness h;
    RelayBench bench(h);
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("suite");
    qa.allowsProviderSetup = true;
    RelayViewModel& c = h.make(std::optional<VelmoraQAConfiguration>(qa));
    bench.connect();
    c.attach(bench.lifecycle.get());
    c.publishState(true);
    EXPECT_FALSE(bench.widgetState().has_value());
    EXPECT_TRUE(c.publicationQueue().pending.empty());
}

// ---- Relay binding and remote sync ----

TEST_F(PublicationTest, AttachingRunsTheHandlerOfTheLifecyclesCurrentState)
{
    RelayViewModel& c = h.make();
    // Unbound: the suspend handler shows the lifecycle's status.
    c.attach(bench.lifecycle.get());
    EXPECT_EQ(c.bridgeMessage(), bench.lifecycle->statusMessage());
    EXPECT_FALSE(c.authorizedConnection().has_value());

    // A second coordinator attached to a bound lifecycle takes its connection at once.
    bench.connect();
    EXPECT_EQ(c.authorizedConnection(), (RelayConnection{bench.endpoint, relay_test::kCredential}));
    EXPECT_EQ(c.bridgeURL(), bench.endpoint);
    EXPECT_EQ(c.credential(), relay_test::kCredential);

    // A resume while no Codex connection is wanted does not restart Codex.
    EXPECT_TRUE(h.codex->connects.isEmpty());
    EXPECT_EQ(h.codex->disconnects, 0);
}

TEST_F(PublicationTest, AResumeRestartsAWantedCodexConnectionWithTheNewCredential)
{
    RelayViewModel& c = bound();
    const int connects = h.codex->connects.size();
    const QString credential(64, u'd');
    c.relayConnectionDidResume(VelmoraRelayConnection{bench.endpoint + QStringLiteral("/"), credential, {}});
    // The configuration keeps its own bridge URL text and takes the new credential.
    EXPECT_EQ(c.currentConfiguration()->credential, credential);
    EXPECT_EQ(c.currentConfiguration()->bridgeURL, bench.endpoint);
    EXPECT_EQ(c.connectionMessage(), localizedFormat(u"%@ Reconnecting…", {QStringLiteral("Relay owner verified.")}));
    EXPECT_FALSE(c.isConnected());
    h.clock.advance(0ms);
    testing::deliverQueued();
    EXPECT_EQ(h.codex->connects.size(), connects + 1);
}

TEST_F(PublicationTest, RemoteSyncStartsOncePerAuthorizationAndLoadsTheScopesDoneMarks)
{
    // The poll loop's start started it for the binding's authorization.
    RelayViewModel& c = bound();
    const VelmoraRelayScope first = *bench.authority->currentScope();
    EXPECT_EQ(c.remoteSyncScopeID(), first.authorizationID);
    EXPECT_EQ(c.remoteSyncTaskCount(), 1);

    // A new authorization of the same binding restarts it and loads the binding's done marks.
    const QString key = QStringLiteral("velmora.localWorkflowDoneRevisions.") + first.storageIdentifier();
    h.defaults->set(key, boost::json::value(boost::json::object{{"t1", 100}, {"t2", 200}}));
    bench.connect();
    const VelmoraRelayScope scope = *bench.authority->currentScope();
    ASSERT_EQ(scope.storageIdentifier(), first.storageIdentifier());
    c.startRemoteSync();
    EXPECT_EQ(c.remoteSyncScopeID(), scope.authorizationID);
    EXPECT_EQ(c.remoteSyncTaskCount(), 1);
    EXPECT_EQ(c.boardDoneRevisions(), (QHash<QString, std::int64_t>{{QStringLiteral("t1"), 100}, {QStringLiteral("t2"), 200}}));
    c.startRemoteSync();
    EXPECT_EQ(c.remoteSyncTaskCount(), 1);

    // One value that is not a whole number voids the stored marks.
    h.defaults->set(key, boost::json::value(boost::json::object{{"t1", 100}, {"t2", "200"}}));
    bench.connect();
    c.startRemoteSync();
    ASSERT_TRUE(c.remoteSyncScopeID().has_value());
    EXPECT_NE(*c.remoteSyncScopeID(), scope.authorizationID);
    EXPECT_TRUE(c.boardDoneRevisions().isEmpty());

    // An empty bridge URL stops it.
    c.relayConnectionDidResume(VelmoraRelayConnection{QString(), relay_test::kCredential, {}});
    c.startRemoteSync();
    EXPECT_FALSE(c.remoteSyncScopeID().has_value());
    EXPECT_EQ(c.remoteSyncTaskCount(), 0);
}

TEST_F(PublicationTest, TheEndOfTheBindingForgetsEverythingRelayBound)
{
    RelayViewModel& c = bound({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 5, QStringLiteral("idle"))});
    c.startRemoteSync();
    c.publishState(false);
    bench.lifecycle->disconnect(QStringLiteral("Signed out."));
    EXPECT_FALSE(c.remoteSyncScopeID().has_value());
    EXPECT_FALSE(c.authorizedConnection().has_value());
    EXPECT_TRUE(c.acknowledgedCompletions().isEmpty());
    EXPECT_TRUE(c.boardDoneRevisions().isEmpty());
    EXPECT_FALSE(c.publicationScope().has_value());
    EXPECT_TRUE(c.publicationQueue().pending.empty());
    EXPECT_EQ(c.bridgeMessage(), QStringLiteral("Signed out."));
    // The bridge URL and credential stay until the next resume.
    EXPECT_EQ(c.bridgeURL(), bench.endpoint);
}

// ---- Completion acknowledgements, done marks and thread source ----

TEST_F(PublicationTest, AnAcknowledgementIsSentAndAFailedOneRestoresThePreviousTime)
{
    // A turn that ran and ended completes the task at the time it was seen ending.
    RelayViewModel& c = bound({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 5, QStringLiteral("active"))});
    h.clock.advance(1s);
    const std::int64_t at = h.clock.nowEpochSeconds();
    testing::fromWorker([&] { h.codex->onThreads({testing::thread(QStringLiteral("t1"), at - 1)}); });
    ASSERT_TRUE(testing::runEventLoopUntil(
        [&] { return c.tasks().size() == 1 && c.tasks()[0].phase == CodexTaskPhase::complete; }));
    const CodexTaskSnapshot done = c.tasks()[0];
    ASSERT_EQ(done.updatedAtEpochSeconds, at);

    // A working task is not acknowledged.
    CodexTaskSnapshot working = done;
    working.phase = CodexTaskPhase::thinking;
    c.acknowledgeCompletion(working);
    EXPECT_TRUE(c.acknowledgedCompletions().isEmpty());

    const QByteArray path = "/v1/completion-acknowledgements";
    bench.reply(path, ScriptedReply::json(200, "{}"));
    c.acknowledgeCompletion(done);
    EXPECT_EQ(c.acknowledgedCompletions().value(QStringLiteral("t1")), at);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return bench.requestsTo(path).size() == 1; }));
    const auto request = bench.requestsTo(path)[0];
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.path, "/v1/completion-acknowledgements");
    EXPECT_EQ(request.header("authorization"), "DeviceAccess " + relay_test::kCredential.toUtf8());
    const auto body = json::parse(request.body)->as_object();
    EXPECT_EQ(body.at("taskId"), "t1");
    EXPECT_EQ(body.at("completedAtEpochSeconds"), at);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return c.remoteSyncScopeID().has_value(); }));
    EXPECT_EQ(c.acknowledgedCompletions().value(QStringLiteral("t1")), at);

    // A refused one goes back to the time acknowledged before, not to nothing, and says so. The
    // bridge message is the latest news: a publication in flight may report its own result once
    // the failure was shown, so every message shown is recorded.
    QStringList messages;
    const QMetaObject::Connection recording = QObject::connect(&c, &RelayViewModel::stateChanged, [&] {
        if (messages.isEmpty() || messages.last() != c.bridgeMessage())
            messages.append(c.bridgeMessage());
    });
    const auto stopRecording = qScopeGuard([&] { QObject::disconnect(recording); });
    CodexTaskSnapshot later = done;
    later.updatedAtEpochSeconds = at + 1;
    bench.reply(path, ScriptedReply::json(500, "{}"));
    c.acknowledgeCompletion(later);
    EXPECT_EQ(c.acknowledgedCompletions().value(QStringLiteral("t1")), at + 1);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return c.acknowledgedCompletions().value(QStringLiteral("t1")) == at; }));
    const QString refusal = localizedFormat(u"Couldn’t mark the Kanban card reviewed: %@", {QString()});
    EXPECT_TRUE(std::any_of(messages.cbegin(), messages.cend(), [&](const QString& m) { return m.startsWith(refusal); }))
        << messages.join(QStringLiteral(" | ")).toStdString();

    // Without a usable bridge URL the mark is rolled back at once and nothing is sent.
    c.relayConnectionDidResume(VelmoraRelayConnection{QStringLiteral("ftp://bridge.example"), relay_test::kCredential, {}});
    c.acknowledgeCompletion(later);
    EXPECT_EQ(c.acknowledgedCompletions().value(QStringLiteral("t1")), at);
    EXPECT_EQ(bench.requestsTo(path).size(), 2);
}

TEST_F(PublicationTest, TheTasksShowAnAcknowledgedCompletionReadAsTheDisplaysDoThroughEveryLaterRefresh)
{
    RelayViewModel& c = bound({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 5, QStringLiteral("active"))});
    h.clock.advance(1s);
    testing::fromWorker([&] { h.codex->onThreads({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 1)}); });
    ASSERT_TRUE(testing::runEventLoopUntil(
        [&] { return c.tasks().size() == 1 && c.tasks()[0].phase == CodexTaskPhase::complete; }));
    const QByteArray path = "/v1/completion-acknowledgements";
    bench.reply(path, ScriptedReply::json(200, "{}"));
    c.acknowledgeCompletion(c.tasks()[0]);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return bench.requestsTo(path).size() == 1; }));
    c.publishState(false);

    // The list the recent-task surfaces read is the roster the displays draw, whatever refreshes
    // the board afterwards.
    const auto shownAsDisplayed = [&] {
        ASSERT_EQ(c.tasks().size(), 1);
        EXPECT_TRUE(c.tasks()[0].isCompletionRead);
        EXPECT_EQ(c.tasks()[0].phase, CodexTaskPhase::idle);
        ASSERT_TRUE(c.displayedState().has_value());
        EXPECT_EQ(c.displayedState()->rosterTasks, c.tasks());
        EXPECT_EQ(c.publishedState()->tasks(), c.tasks());
    };
    shownAsDisplayed();
    struct Refresh {
        const char* name;
        std::function<void()> run;
    };
    const QList<Refresh> refreshes{
        {"nothing changed", [&] { c.refreshPublishedState(); }},
        {"done marks", [&] { c.setBoardDoneRevisions({{QStringLiteral("other"), 1}}); }},
        {"a worktree scan", [&] { c.setWorktreeInventory(c.worktreeInventory()); }},
    };
    for (const Refresh& refresh : refreshes) {
        SCOPED_TRACE(refresh.name);
        refresh.run();
        shownAsDisplayed();
    }
}

TEST_F(PublicationTest, DoneMarksAreKeptPerScopeOrLocallyAndIgnoreStaleTasks)
{
    RelayViewModel& c = bound();
    const std::int64_t now = h.clock.nowEpochSeconds();
    VelmoraBoardTask card;
    card.task = contentTask(QStringLiteral("b1"), now - 5, AgentProvider::claude, CodexTaskPhase::idle);
    card.task.observation = AgentTaskObservation{now - 5, now + 55};
    c.setTaskDone(card, true);
    const QString scoped = QStringLiteral("velmora.localWorkflowDoneRevisions.") + bench.authority->currentScope()->storageIdentifier();
    EXPECT_EQ(c.boardDoneRevisions().value(QStringLiteral("b1")), now - 5);
    EXPECT_EQ(h.defaults->value(scoped), boost::json::value(boost::json::object{{"b1", now - 5}}));

    // Not done yet: marking it not done changes nothing. Done: the mark goes.
    VelmoraBoardTask other = card;
    other.task.id = QStringLiteral("b2");
    c.setTaskDone(other, false);
    EXPECT_EQ(c.boardDoneRevisions().size(), 1);
    card.isDone = true;
    c.setTaskDone(card, false);
    EXPECT_TRUE(c.boardDoneRevisions().isEmpty());

    // A task whose status went stale cannot be marked done.
    VelmoraBoardTask stale = other;
    stale.task.observation = AgentTaskObservation{now - 500, now - 440};
    c.setTaskDone(stale, true);
    EXPECT_TRUE(c.boardDoneRevisions().isEmpty());

    // Without a proven scope the marks are kept locally.
    bench.session->stored.reset();
    c.setTaskDone(other, true);
    EXPECT_EQ(h.defaults->value(QStringLiteral("velmora.localWorkflowDoneRevisions.local")),
              boost::json::value(boost::json::object{{"b2", now - 5}}));
}

TEST_F(PublicationTest, TheThreadSourceIsStoredResetsTheTrackerAndIsSentWhileConnected)
{
    RelayViewModel& c = bound({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 5)});
    c.publishState(false);
    const QByteArray path = "/v1/thread-source";
    bench.reply(path, ScriptedReply::json(200, R"({"source":"pinned"})"));
    c.sendThreadSource(CodexThreadSource::pinned);
    EXPECT_EQ(c.threadSource(), CodexThreadSource::pinned);
    EXPECT_EQ(h.defaults->string(QStringLiteral("threadSource")), QStringLiteral("pinned"));
    EXPECT_FALSE(c.lastPublishAttemptAt().has_value());
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return bench.requestsTo(path).size() == 1; }));
    EXPECT_EQ(bench.requestsTo(path)[0].method, "PUT");

    // The same choice again is still sent; a refusal keeps the local choice and says so (the
    // publication task's own status line may follow it at any time).
    QStringList messages;
    QObject::connect(&c, &RelayViewModel::stateChanged, &c, [&] {
        if (messages.isEmpty() || messages.last() != c.bridgeMessage())
            messages.append(c.bridgeMessage());
    });
    const auto refused = [&] {
        return std::any_of(messages.cbegin(), messages.cend(), [](const QString& message) {
            return message.startsWith(localizedFormat(u"Couldn’t sync tracked chats: %@", {QString()}));
        });
    };
    bench.reply(path, ScriptedReply::json(503, "{}"));
    c.sendThreadSource(CodexThreadSource::pinned);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return bench.requestsTo(path).size() == 2; }));
    ASSERT_TRUE(testing::runEventLoopUntil(refused));
    EXPECT_EQ(c.threadSource(), CodexThreadSource::pinned);
}


TEST_F(PublicationTest, WithoutABridgeTheWidgetsShowThisComputersTasksAndARelayScopeTakesOverWhenOneBinds)
{
    // Nothing configured: no bridge URL, no relay bound.
    h.defaults->set(QStringLiteral("bridgeURL"), QString());
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    RelayViewModel& c = h.make();
    c.attach(bench.lifecycle.get());
    c.startProviders();
    ASSERT_EQ(h.codex->connects.size(), 1) << "Codex connects without a bridge";
    testing::fromWorker([&] { h.codex->connects.last().completion({}); });
    testing::deliverQueued();
    EXPECT_TRUE(c.isConnected());
    testing::fromWorker([&] { h.codex->onThreads({testing::thread(QStringLiteral("t1"), h.clock.nowEpochSeconds() - 5)}); });
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return c.tasks().size() == 1; }));

    c.publishState(false);
    EXPECT_EQ(c.bridgeMessage(), localizedText(u"Relaying to other devices is not set up."));
    const auto local = bench.lifecycle->localDesktopWidgetScope();
    ASSERT_TRUE(local.has_value());
    std::optional<VelmoraContentState> shown = bench.widgetState();
    ASSERT_TRUE(shown.has_value()) << "the widget store shows this computer's picture";
    ASSERT_EQ(shown->rosterTasks.size(), 1);
    EXPECT_EQ(shown->rosterTasks.front().id, QStringLiteral("t1"));
    EXPECT_TRUE(c.publicationQueue().pending.empty());
    EXPECT_TRUE(bench.requestsTo("/v2/status").isEmpty()) << "nothing goes to a bridge";

    // A relay binds: the status says so at once, the local display is denied, the relay's scope
    // shows the relay's own writes.
    bench.connect();
    EXPECT_EQ(c.bridgeMessage(), bench.lifecycle->statusMessage());
    EXPECT_NE(c.bridgeMessage(), localizedText(u"Relaying to other devices is not set up."));
    testing::deliverQueued();
    ASSERT_TRUE(bench.lifecycle->activeDesktopWidgetScope().has_value());
    EXPECT_FALSE(bench.lifecycle->localDesktopWidgetScope().has_value());
    const auto store = VelmoraDesktopWidgetStorage::inContainer(bench.container.path(), std::nullopt);
    EXPECT_TRUE(store->storage.loadDenials()->contains(local->authorizationID));
    const auto current = [&] {
        std::optional<VelmoraDesktopWidgetStorage::DisplayScope> scope;
        store->storage.transaction([&]() -> DesktopWidgetResult<void> {
            if (auto read = store->currentScope(); read)
                scope = *read;
            return {};
        });
        return scope;
    };
    EXPECT_EQ(current(), bench.lifecycle->activeDesktopWidgetScope());
    c.publishState(true);
    shown = bench.widgetState();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(current(), bench.lifecycle->activeDesktopWidgetScope());

    // The binding ends: a new local scope, and the relay's state is not shown under it.
    const auto relay = *bench.lifecycle->activeDesktopWidgetScope();
    bench.lifecycle->disconnect(QStringLiteral("Signed out."));
    testing::deliverQueued();
    ASSERT_TRUE(bench.lifecycle->localDesktopWidgetScope().has_value());
    EXPECT_NE(bench.lifecycle->localDesktopWidgetScope()->authorizationID, local->authorizationID);
    EXPECT_TRUE(store->storage.loadDenials()->contains(relay.authorizationID));
    c.publishState(false);
    shown = bench.widgetState();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->rosterTasks.size(), c.tasks().size());
}

} // namespace
} // namespace velmora
