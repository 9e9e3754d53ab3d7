// Given these provider client events, these published properties and calls: the construction of
// the coordinator, the start-up plan and the Codex connection with its callbacks.

#include "coordinator_fixture.h"
#include "support/event_loop_wait.h"

#include "VelmoraRelay/codex/codex_home_access.h"
#include "VelmoraRelay/coordinator/relay_worktree_inventory_summary.h"
#include "VelmoraRelay/grok/grok_home_access.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/bookmark.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::deliverQueued;
using testing::runEventLoopUntil;
using testing::fromWorker;
using testing::thread;

// Each test gets its own harness with its own defaults, fake provider clients and folders. Stored
// values and folders have to be set up before make() or startProviders(), depending on which of
// them reads the setting.
class Coordinator : public ::testing::Test {
protected:
    testing::CoordinatorHarness h;

    // Start-up looks for this folder; without it the Codex home resolves to standardMissing and no
    // connection is tried.
    void makeCodexHome() { QDir().mkpath(h.codexHome()); }

    // Starts the providers and lets the Codex connection succeed.
    RelayViewModel& connected() { return testing::connectedCoordinator(h); }
};

// A stored Boolean decides the switch; without one, a stored folder bookmark for Codex or Grok
// counts as switched on.
TEST_F(Coordinator, ConstructionReadsTheProviderSwitches)
{
    struct Case {
        const char* name;
        // Writes the case's defaults before the coordinator is made, as the switches are read
        // during construction.
        std::function<void(DefaultsStore&)> store;
        bool codex, grok, claude;
    };
    // Not a real bookmark: its presence under the key is what counts here, so the bytes need not
    // resolve to a folder.
    const QByteArray bookmark = "bookmark";
    const QList<Case> cases = {
        {"nothing stored", [](DefaultsStore&) {}, false, false, false},
        {"codex bookmark only", [&](DefaultsStore& d) { d.set(QStringLiteral("codexHomeSecurityScopedBookmark"), bookmark); },
         true, false, false},
        {"stored false wins over a bookmark",
         [&](DefaultsStore& d) {
             // Both keys are set so that they disagree; the explicit false has to win, or a
             // provider the user switched off would return with its bookmark.
             d.set(QStringLiteral("codexHomeSecurityScopedBookmark"), bookmark);
             d.set(QStringLiteral("codexProviderEnabled"), false);
         },
         false, false, false},
        {"grok bookmark only", [&](DefaultsStore& d) { d.set(QStringLiteral("grokHomeSecurityScopedBookmark"), bookmark); },
         false, true, false},
        {"a text is no switch",
         [&](DefaultsStore& d) {
             // Text is not converted to a Boolean: "true" stored as a string leaves the provider
             // off, just like a missing value.
             d.set(QStringLiteral("grokProviderEnabled"), QStringLiteral("true"));
             d.set(QStringLiteral("claudeProviderEnabled"), QStringLiteral("true"));
         },
         false, false, false},
        {"all on",
         [](DefaultsStore& d) {
             d.set(QStringLiteral("codexProviderEnabled"), true);
             d.set(QStringLiteral("grokProviderEnabled"), true);
             d.set(QStringLiteral("claudeProviderEnabled"), true);
         },
         true, true, true},
    };
    for (const Case& c : cases) {
        // A harness per case instead of the fixture's h, because defaults stored by one case would
        // otherwise decide the next.
        testing::CoordinatorHarness harness;
        c.store(*harness.defaults);
        RelayViewModel& model = harness.make();
        EXPECT_EQ(model.isCodexEnabled(), c.codex) << c.name;
        EXPECT_EQ(model.isGrokEnabled(), c.grok) << c.name;
        EXPECT_EQ(model.isClaudeEnabled(), c.claude) << c.name;
    }
}

// Making the coordinator must have no outside effect; connecting is left to startProviders(). The
// stored thread source, however, is already in place.
TEST_F(Coordinator, ConstructionStartsIdleAndConnectsNothing)
{
    h.defaults->set(QStringLiteral("threadSource"), QStringLiteral("pinned"));
    RelayViewModel& c = h.make();
    EXPECT_EQ(c.threadSource(), CodexThreadSource::pinned);
    EXPECT_FALSE(c.isConnected());
    EXPECT_EQ(c.connectionMessage(), localizedText(u"Not connected"));
    EXPECT_EQ(c.grokMessage(), localizedText(u"Grok Build is optional"));
    EXPECT_EQ(c.claudeMessage(), localizedText(u"Claude Code is disabled"));
    EXPECT_EQ(c.usage().message, QStringLiteral("Waiting for Codex account usage."));
    EXPECT_EQ(c.usage().availability, CodexUsageAvailability::unavailable);
    // The placeholder usage carries the harness clock's time, so the expected value is exact.
    EXPECT_EQ(c.usage().generatedAtEpochSeconds, h.clock.nowEpochSeconds());
    EXPECT_EQ(c.grokUsage().source, QStringLiteral("Grok"));
    EXPECT_EQ(c.worktreeInventory().state, RelayWorktreeInventorySummary::State::notConfigured);
    EXPECT_EQ(c.worktreeInventory().message,
              localizedText(u"No available provider worktree directory was found. Add another worktree folder to start scanning."));
    // The fake clients list the calls they receive; empty lists mean that construction touched
    // none of the three providers.
    EXPECT_TRUE(h.codex->connects.isEmpty());
    EXPECT_TRUE(h.grok->connects.isEmpty());
    EXPECT_TRUE(h.claude->starts.isEmpty());
    EXPECT_FALSE(c.wantsConnection());

    testing::CoordinatorHarness other;
    // The stored text is matched with its case: "Pinned" is not "pinned" and falls back to recent.
    other.defaults->set(QStringLiteral("threadSource"), QStringLiteral("Pinned"));
    EXPECT_EQ(other.make().threadSource(), CodexThreadSource::recent);
}

TEST(RelayWorktreeInventorySummary, FollowsTheScanDirectories)
{
    using D = RelayWorktreeScanRoots::Directory;
    // The third field tells whether the directory can be reached; a and c cannot, b can.
    const QList<D> withoutAccess = {{QStringLiteral("a"), QStringLiteral("/a"), false},
                                    {QStringLiteral("b"), QStringLiteral("/b"), true},
                                    {QStringLiteral("c"), QStringLiteral("/c"), false}};
    // With no usable root, the unreachable directories decide the outcome, and the count is
    // theirs: a and c make 2.
    const auto failed = RelayWorktreeInventorySummary::initial(0, withoutAccess);
    EXPECT_EQ(failed.state, RelayWorktreeInventorySummary::State::failed);
    EXPECT_EQ(failed.rootsCount, 2);
    EXPECT_EQ(failed.message, localizedText(u"A configured directory is unavailable. Re-add it to restore access, or remove it from scanning on the Mac."));
    // One usable root or more means scanning, whatever else is unreachable; the count is then the
    // first argument, 3, and not the number of directories.
    const auto scanning = RelayWorktreeInventorySummary::initial(3, withoutAccess);
    EXPECT_EQ(scanning.state, RelayWorktreeInventorySummary::State::scanning);
    EXPECT_EQ(scanning.rootsCount, 3);
    // A reachable directory without a usable root is not reported as a failure, so the state is
    // notConfigured.
    EXPECT_EQ(RelayWorktreeInventorySummary::initial(0, {withoutAccess[1]}).state,
              RelayWorktreeInventorySummary::State::notConfigured);
}

// Roots are compared as an ordered list of resolved folders: another spelling of the same folder
// is no change, another order is one.
TEST_F(Coordinator, ScanRootsThatChangeOrderOrContentAreADirectoryChange)
{
    const QUrl a = QUrl::fromLocalFile(h.path(QStringLiteral("a")));
    const QUrl b = QUrl::fromLocalFile(h.path(QStringLiteral("b")));
    // The folders have to exist on disk, since the symbolic link further down can be resolved only
    // to a real target.
    QDir().mkpath(a.toLocalFile());
    QDir().mkpath(b.toLocalFile());
    // The folder named gone is not created, but it stays in the published directories; the roots
    // to scan come from nextRoots.
    h.scanRoots.saved = {{QStringLiteral("a"), a.toLocalFile(), true}, {QStringLiteral("gone"), h.path(QStringLiteral("gone")), false}};
    h.scanRoots.nextRoots = {a, b};
    RelayViewModel& c = h.make();
    EXPECT_EQ(c.worktreeDirectories(), h.scanRoots.saved);
    EXPECT_EQ(c.effectiveWorktreeScanRoots(), (QList<QUrl>{a, b}));
    EXPECT_EQ(c.worktreeInventory().state, RelayWorktreeInventorySummary::State::scanning);
    EXPECT_EQ(c.worktreeInventory().rootsCount, 2);

    // The roots are the ones read at construction, so this refresh must not report anything.
    c.refreshWorktreeScanRoots();
    EXPECT_TRUE(h.scanRoots.changes.isEmpty());
    // The same folder through a symbolic link is the same root.
    QFile::link(b.toLocalFile(), h.path(QStringLiteral("link-to-b")));
    h.scanRoots.nextRoots = {a, QUrl::fromLocalFile(h.path(QStringLiteral("link-to-b")))};
    c.refreshWorktreeScanRoots();
    EXPECT_TRUE(h.scanRoots.changes.isEmpty());
    // The same two folders, swapped; order alone has to be reported.
    h.scanRoots.nextRoots = {b, a};
    c.refreshWorktreeScanRoots();
    // A single entry also proves that the two refreshes before added nothing.
    EXPECT_EQ(h.scanRoots.changes, QList<bool>{false});
}

// The stored switches are all on, so each "off" below comes from the QA configuration and not from
// missing defaults.
TEST_F(Coordinator, QAWithoutProviderSetupSwitchesEverythingOffAndIgnoresSwitches)
{
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    h.defaults->set(QStringLiteral("grokProviderEnabled"), true);
    h.defaults->set(QStringLiteral("claudeProviderEnabled"), true);
    VelmoraQAConfiguration qa;
    // Provider setup is left at its default, which does not allow it; the bridge test further down
    // sets allowsProviderSetup to true for the opposite case.
    qa.namespace_ = QStringLiteral("coordinator-test");
    RelayViewModel& c = h.make(std::optional<VelmoraQAConfiguration>(qa));
    EXPECT_FALSE(c.isCodexEnabled());
    EXPECT_FALSE(c.isGrokEnabled());
    EXPECT_FALSE(c.isClaudeEnabled());
    c.startProviders();
    // The wish to connect is recorded even though no client is called and no poll loop starts.
    EXPECT_TRUE(c.wantsConnection());
    EXPECT_TRUE(h.codex->connects.isEmpty());
    EXPECT_EQ(c.pollLoopStarts(), 0);
    for (AgentProvider p : {AgentProvider::codex, AgentProvider::grok, AgentProvider::claude, AgentProvider::glm})
        c.setProviderEnabled(p, true);
    EXPECT_FALSE(c.isCodexEnabled());
    EXPECT_TRUE(h.additionalUsage.switches.isEmpty());
    bool completed = false;
    // The completion has to run although nothing is connected, or a caller waiting for it would
    // hang.
    c.connectCodex(std::nullopt, [&] { completed = true; });
    EXPECT_TRUE(completed);
}

// The complete start-up path: defaults and the standard folder give the launch configuration,
// which is handed to the Codex client in one call.
TEST_F(Coordinator, StartUpWithTheStandardCodexFolderConnects)
{
    makeCodexHome();
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    // The port is read from the defaults and must arrive unchanged in the client's connect call.
    h.defaults->set(QStringLiteral("appServerPort"), 5123);
    RelayViewModel& c = h.make();
    c.startProviders();

    EXPECT_EQ(c.codexHomeResolution(), CodexHomeResolution::standard(QUrl::fromLocalFile(h.codexHome())));
    EXPECT_FALSE(c.needsCodexHomeAuthorization());
    // No queued events are delivered in between, so the connect call is made within
    // startProviders() itself.
    ASSERT_EQ(h.codex->connects.size(), 1);
    EXPECT_EQ(h.codex->connects[0].path, h.path(QStringLiteral("bin/codex")));
    EXPECT_EQ(h.codex->connects[0].port, 5123);
    EXPECT_EQ(h.codex->connects[0].home, h.codexHome());
    // The fake client has not answered yet; the coordinator stays in this state until the recorded
    // completion is called.
    EXPECT_TRUE(c.isConnecting());
    EXPECT_EQ(c.connectionMessage(), localizedText(u"Starting the shared Codex app-server…"));
    EXPECT_TRUE(c.wantsConnection());
    EXPECT_EQ(c.pollLoopStarts(), 1);
    ASSERT_TRUE(c.currentConfiguration());
    EXPECT_EQ(c.currentConfiguration()->credential, QString());
    // The session state reader follows the resolved home: its database path is that folder plus
    // the file name.
    EXPECT_EQ(c.sessionStateReader().stateDatabasePath(), h.codexHome() + QStringLiteral("/state_5.sqlite"));
    // No Grok or Claude folder: both are offered as found or not.
    EXPECT_EQ(c.grokMessage(), QStringLiteral("Allow access to your .grok folder to connect Grok Build."));
    EXPECT_EQ(c.claudeMessage(), QStringLiteral("Claude Code is disabled"));
}

// A missing Codex folder stops Codex alone; the poll loop and the other providers go on.
TEST_F(Coordinator, StartUpWithoutCodexFolderAsksForItAndStillStartsTheOthers)
{
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    h.defaults->set(QStringLiteral("claudeProviderEnabled"), true);
    QDir().mkpath(h.claudeHome());
    QDir().mkpath(h.grokHome()); // without bin/grok: not a Grok installation
    RelayViewModel& c = h.make();
    c.startProviders();

    EXPECT_EQ(c.codexHomeResolution().kind, CodexHomeResolution::Kind::standardMissing);
    EXPECT_TRUE(c.needsCodexHomeAuthorization());
    EXPECT_FALSE(c.authorizedCodexHomeURL());
    EXPECT_TRUE(h.codex->connects.isEmpty());
    // Polling does not wait for Codex, so the count is already 1 without a connect call.
    EXPECT_EQ(c.pollLoopStarts(), 1);
    EXPECT_TRUE(c.wantsConnection());
    EXPECT_EQ(c.connectionMessage(), localizedText(u"Choose your .codex folder when you’re ready to connect."));
    EXPECT_FALSE(c.needsGrokHomeAuthorization());
    EXPECT_EQ(c.grokMessage(), QStringLiteral("Allow access to your .grok folder to connect Grok Build."));
    EXPECT_TRUE(c.needsClaudeHomeAuthorization());
    EXPECT_EQ(c.claudeMessage(), localizedText(u"Claude Code needs .claude directory access."));

    // The granted folder connects.
    makeCodexHome();
    // Handing over the folder connects by itself, with no second startProviders().
    c.applyCodexHomeResolution(QUrl::fromLocalFile(h.codexHome()));
    EXPECT_FALSE(c.needsCodexHomeAuthorization());
    ASSERT_EQ(h.codex->connects.size(), 1);
    EXPECT_EQ(h.codex->connects[0].home, h.codexHome());
}

TEST_F(Coordinator, StartUpOffersTheStandardGrokAndClaudeFolders)
{
    // The agents connect with or without a bridge; Claude is switched off here, so its folder is
    // offered while its message says it is off.
    h.defaults->set(QStringLiteral("bridgeURL"), QString());
    QDir().mkpath(h.claudeHome());
    // The file under bin is what turns a .grok folder into an installation; in the test above the
    // bare folder was not offered.
    testing::writeFile(h.grokHome() + QStringLiteral("/bin/grok"), "#!/bin/sh\n");
    RelayViewModel& c = h.make();
    c.startProviders();
    EXPECT_TRUE(c.needsGrokHomeAuthorization());
    EXPECT_EQ(c.grokMessage(), QStringLiteral("Grok Build found at ~/.grok."));
    EXPECT_TRUE(c.needsClaudeHomeAuthorization());
    EXPECT_EQ(c.claudeMessage(), localizedText(u"Claude Code is disabled"));
}

TEST_F(Coordinator, CodexFolderChoiceErrors)
{
    RelayViewModel& c = h.make();
    bool completed = false;
    // The error is wrapped twice: the access error becomes a choose error, and unexpected() puts
    // that into the failed result.
    c.applyCodexHomeResolution(unexpected(CodexHomeAccess::ChooseError(CodexHomeAccess::AccessError::accessDenied)),
                               [&] { completed = true; });
    // The completion runs on the error path too, so a caller is released whichever way the choice
    // ends.
    EXPECT_TRUE(completed);
    EXPECT_TRUE(c.needsCodexHomeAuthorization());
    const QString denied = CodexHomeAccess::errorDescription(CodexHomeAccess::AccessError::accessDenied);
    EXPECT_EQ(c.connectionMessage(), denied);
    EXPECT_EQ(c.providerAccessErrors().value(AgentProvider::codex), denied);
    // Cancelling is a decision and not a fault: it removes the denied error recorded just before
    // instead of replacing it with another text.
    c.applyCodexHomeResolution(unexpected(CodexHomeAccess::ChooseError(CodexHomeAccess::AccessError::cancelled)));
    EXPECT_FALSE(c.providerAccessErrors().contains(AgentProvider::codex));
}

// Reports go in through the client's callbacks from a worker thread, and the published properties
// change once the main thread's event loop has run.
TEST_F(Coordinator, ConnectSuccessPublishesTheThreadsAsTasks)
{
    RelayViewModel& c = connected();
    EXPECT_FALSE(c.isConnecting());
    EXPECT_EQ(c.connectionMessage(), localizedText(u"Connected to the shared app-server"));
    // Start-up brought the count to 1, and the successful connection starts the loop once more.
    EXPECT_EQ(c.pollLoopStarts(), 2);
    EXPECT_EQ(c.reconnectAttempt(), 0);
    ASSERT_TRUE(c.lastResponseAt());

    const std::int64_t now = h.clock.nowEpochSeconds();
    // The newest thread comes first, so c leads. Threads a and b share the time now - 5, and their
    // ids break the tie: a comes before b although b was reported first.
    fromWorker([&] { h.codex->onThreads({thread(QStringLiteral("b"), now - 5), thread(QStringLiteral("a"), now - 5),
                                          thread(QStringLiteral("c"), now)}); });
    // The rollouts are read off the main thread before the list is published.
    ASSERT_TRUE(runEventLoopUntil([&] { return c.tasks().size() == 3; }));
    EXPECT_EQ(c.tasks()[0].id, QStringLiteral("c"));
    EXPECT_EQ(c.tasks()[1].id, QStringLiteral("a"));
    EXPECT_EQ(c.tasks()[2].id, QStringLiteral("b"));
    EXPECT_EQ(c.tasks()[0].provider, AgentProvider::codex);

    // The availability is moved away from the placeholder's value, so the comparison below cannot
    // pass on the snapshot that was published before.
    CodexUsageSnapshot usage = CodexUsageSnapshot::unavailable(QStringLiteral("reading"), now);
    usage.availability = CodexUsageAvailability::current;
    fromWorker([&] { h.codex->onUsage(usage); });
    deliverQueued();
    EXPECT_EQ(c.usage(), usage);
}

TEST_F(Coordinator, ConnectFailureSchedulesAReconnect)
{
    makeCodexHome();
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    RelayViewModel& c = h.make();
    c.startProviders();
    // Failing the recorded completion from a worker thread plays a client whose start did not
    // succeed; its text has to reach the connection message unchanged.
    fromWorker([&] { h.codex->connects.last().completion(unexpected(QStringLiteral("The app-server did not start."))); });
    deliverQueued();
    EXPECT_FALSE(c.isConnecting());
    EXPECT_FALSE(c.isConnected());
    // The gate's ID goes with the connection; leaving it set would keep a dead connection looking
    // current.
    EXPECT_FALSE(c.resetCreditsConnectionGate().currentID);
    EXPECT_EQ(c.connectionMessage(), QStringLiteral("The app-server did not start."));
    // The harness records the reason instead of starting a timer, so the reconnect is checked
    // without any waiting.
    EXPECT_EQ(h.loops.reconnects, QStringList{QStringLiteral("Connection failed.")});

    // Whatever the failed connection still reports is dropped.
    fromWorker([&] { h.codex->onThreads({thread(QStringLiteral("late"), 1)}); });
    deliverQueued();
    // The list stays empty because the report belongs to a connection that already failed.
    EXPECT_TRUE(c.tasks().isEmpty());
}

// Callbacks belong to the connection they were made for. Reports from an older one must be dropped
// both while nothing is connected and after a new connection has started.
TEST_F(Coordinator, CallbacksOfASupersededConnectionAreDropped)
{
    RelayViewModel& c = connected();
    // Copies are needed because the next connect() puts new callbacks on the client; through the
    // client the old ones could no longer be called.
    const auto firstThreads = h.codex->onThreads;
    const auto firstCompletion = h.codex->connects.last().completion;

    fromWorker([&] { h.codex->onDisconnect(QStringLiteral("The app-server went away.")); });
    deliverQueued();
    EXPECT_FALSE(c.isConnected());
    EXPECT_FALSE(c.resetCreditsConnectionGate().currentID);
    EXPECT_EQ(c.connectionMessage(), QStringLiteral("The app-server went away."));
    EXPECT_EQ(c.usage().availability, CodexUsageAvailability::error);
    // The usage turns into an error with a general text, while the reason for the disconnect goes
    // to the connection message.
    EXPECT_EQ(c.usage().message, QStringLiteral("Codex is unavailable. Try again."));
    EXPECT_EQ(h.loops.cancellations, QList<bool>{true});
    EXPECT_FALSE(c.isPolling());
    EXPECT_EQ(h.loops.publications, QList<bool>{false});
    EXPECT_EQ(h.loops.reconnects, QStringList{QStringLiteral("Codex disconnected.")});
    // The board's reader keeps the database path after the disconnect, so the sessions on disk can
    // still be looked up.
    EXPECT_EQ(c.boardSessionStateReader().stateDatabasePath(), h.codexHome() + QStringLiteral("/state_5.sqlite"));

    // Late reports of the dropped connection, its completion included, change nothing.
    fromWorker([&] {
        firstThreads({thread(QStringLiteral("old"), 1)});
        // An empty result is a success; if it were accepted, the coordinator would count as
        // connected again without a client behind it.
        firstCompletion({});
    });
    deliverQueued();
    EXPECT_TRUE(c.tasks().isEmpty());
    EXPECT_FALSE(c.isConnected());

    // A new connection; the old one's callbacks, still in flight, stay out.
    c.connect(*c.currentConfiguration());
    // The second connect call proves that new callbacks are in place before old and new reports
    // are mixed.
    ASSERT_EQ(h.codex->connects.size(), 2);
    // The old report goes first on purpose: if it got through, the list would hold "old" at some
    // point, alone or next to "new".
    fromWorker([&] {
        firstThreads({thread(QStringLiteral("old"), 1)});
        h.codex->onThreads({thread(QStringLiteral("new"), 2)});
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return !c.tasks().isEmpty(); }));
    ASSERT_EQ(c.tasks().size(), 1);
    EXPECT_EQ(c.tasks()[0].id, QStringLiteral("new"));
}

// The report is queued for the main thread while the coordinator lives and is delivered after its
// end, so the queued call must not rely on the object still being there.
TEST_F(Coordinator, ReportsQueuedBeforeTheCoordinatorIsGoneAreDropped)
{
    makeCodexHome();
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    RelayViewModel& c = h.make();
    c.startProviders();
    // The copy keeps the callback usable on its own, whatever happens to the coordinator it came
    // from.
    const auto completion = h.codex->connects.last().completion;
    fromWorker([&] { completion({}); });
    h.coordinator.reset(); // the queued report finds no coordinator
    deliverQueued();
    // There is nothing left to inspect; reaching this line without a crash is the result.
    SUCCEED();
}

// A second connect() during a running attempt must neither call the client again nor replace the
// gate, or the answer of the first attempt would be dropped as outdated.
TEST_F(Coordinator, ConnectWhileConnectingKeepsTheRunningConnection)
{
    makeCodexHome();
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    RelayViewModel& c = h.make();
    c.startProviders();
    const std::optional<QUuid> gate = c.resetCreditsConnectionGate().currentID;
    const CodexUsageSnapshot usage = c.usage();
    // Moving the clock makes a rebuilt usage snapshot differ in its time, so the equality below
    // proves that the old one was kept.
    h.clock.advance(5s);
    c.connect(*c.currentConfiguration());
    EXPECT_EQ(h.codex->connects.size(), 1);
    EXPECT_EQ(c.resetCreditsConnectionGate().currentID, gate);
    EXPECT_EQ(c.usage(), usage);
    // Polling is started anew by the second call although the Codex connection is left alone: 1
    // from start-up plus 1.
    EXPECT_EQ(c.pollLoopStarts(), 2);
}

// Each URL is tried with Codex on and off: the first shows that Codex connects regardless, the
// second leaves the connection message free for the bridge text.
TEST_F(Coordinator, TheBridgeURLGatesOnlyTheRelayAndTheAgentsConnectWithoutOne)
{
    struct Case {
        QString url;
        bool valid;
    };
    const QList<Case> cases = {
        {QStringLiteral("  https://relay.example.test\n"), true},
        {QStringLiteral("http://127.0.0.1:8080/v1"), true},
        {QStringLiteral("ftp://relay.example.test"), false},
        {QStringLiteral("HTTPS://relay.example.test"), false},
        {QStringLiteral("https://"), false},
        {QString(), false},
    };
    makeCodexHome();
    for (const bool codexEnabled : {true, false}) {
        h.defaults->set(QStringLiteral("codexProviderEnabled"), codexEnabled);
        for (const Case& test : cases) {
            h.defaults->set(QStringLiteral("bridgeURL"), test.url);
            // A new coordinator per URL, as the setting is taken from the defaults at start-up;
            // the counts of 1 below hold only because make() also starts with fresh records.
            RelayViewModel& c = h.make();
            c.startProviders();
            // Without a usable bridge this computer's agents still connect.
            EXPECT_EQ(h.codex->connects.size(), codexEnabled ? 1 : 0) << test.url.toStdString();
            EXPECT_TRUE(c.wantsConnection()) << test.url.toStdString();
            EXPECT_EQ(c.pollLoopStarts(), 1) << test.url.toStdString();
            // A bridge URL that is set but unusable is named; none at all is no fault.
            if (!codexEnabled)
                EXPECT_EQ(c.connectionMessage() == localizedText(u"Enter a valid bridge URL first."),
                          !test.valid && !test.url.isEmpty())
                    << test.url.toStdString();
        }
    }

    // A QA run that allows provider setup needs no bridge.
    VelmoraQAConfiguration qa;
    // The empty bridge URL and the allowed provider setup together show that the QA run goes on to
    // connect without a relay.
    qa.namespace_ = QStringLiteral("coordinator-bridge");
    qa.allowsProviderSetup = true;
    h.defaults->set(QStringLiteral("bridgeURL"), QString());
    RelayViewModel& c = h.make(std::optional<VelmoraQAConfiguration>(qa));
    RelayLaunchConfiguration configuration;
    configuration.codexPath = h.path(QStringLiteral("bin/codex"));
    // No bridge URL is set in this configuration either, so nothing else could satisfy a check for
    // one.
    c.connect(configuration);
    EXPECT_TRUE(c.wantsConnection());
}

TEST_F(Coordinator, MissingCodexExecutableStopsOnlyAnEnabledCodex)
{
    // The executable path is left empty, and connect() is called directly so that start-up cannot
    // fill it in.
    RelayLaunchConfiguration configuration;
    configuration.bridgeURL = QStringLiteral("https://relay.example.test");
    configuration.codexHomeURL = QUrl::fromLocalFile(h.codexHome());
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    RelayViewModel& enabled = h.make();
    enabled.connect(configuration);
    EXPECT_EQ(enabled.connectionMessage(), localizedText(u"The signed Codex helper is missing from this build."));
    // For an enabled Codex this ends the whole attempt: no wish to connect remains and no poll
    // loop starts, so nothing retries it.
    EXPECT_FALSE(enabled.wantsConnection());
    EXPECT_EQ(enabled.pollLoopStarts(), 0);

    h.defaults->set(QStringLiteral("codexProviderEnabled"), false);
    RelayViewModel& disabled = h.make();
    disabled.connect(configuration);
    // With Codex switched off the missing path does not matter, and the other providers still get
    // their poll loop.
    EXPECT_TRUE(disabled.wantsConnection());
    EXPECT_EQ(disabled.pollLoopStarts(), 1);
    EXPECT_TRUE(h.codex->connects.isEmpty());
}

// The authorized connection is compared with the one about to be used; a real difference in
// endpoint or credential has to stop the account's lifecycle.
TEST_F(Coordinator, AChangedRelayBindingDisconnectsTheLifecycle)
{
    // One row pairs the authorized connection with the bridge and credential given to connect(),
    // and tells whether they count as different.
    struct Case {
        const char* name;
        RelayConnection authorized;
        QString bridge;
        QString credential;
        bool disconnects;
    };
    // Endpoints are compared in normalised form: upper case in the host and a closing slash make
    // no difference. Plain http to a remote host does not normalise, so against a valid address it
    // is a change, while two such addresses count as equal even with different hosts.
    const QString relay = QStringLiteral("https://relay.example.test");
    const QList<Case> cases = {
        {"same", {relay, QStringLiteral("c")}, QStringLiteral("https://RELAY.example.test/"), QStringLiteral("c"), false},
        {"other credential", {relay, QStringLiteral("c")}, relay, QStringLiteral("d"), true},
        {"other endpoint", {relay, QStringLiteral("c")}, QStringLiteral("https://other.example.test"), QStringLiteral("c"), true},
        {"only one normalises", {QStringLiteral("http://relay.example.test"), QStringLiteral("c")}, relay, QStringLiteral("c"), true},
        {"neither normalises", {QStringLiteral("http://a.example.test"), QStringLiteral("c")},
         QStringLiteral("http://b.example.test"), QStringLiteral("c"), false},
    };
    for (const Case& test : cases) {
        testing::CoordinatorHarness harness;
        RelayViewModel& c = harness.make();
        // The authorized side has to be set before connect(), which is where the comparison is
        // made.
        c.setAuthorizedConnection(test.authorized);
        RelayLaunchConfiguration configuration;
        configuration.bridgeURL = test.bridge;
        configuration.credential = test.credential;
        c.connect(configuration);
        // The size also catches a repeated disconnect, which would show the user the same notice
        // twice.
        EXPECT_EQ(harness.lifecycle.disconnects.size(), test.disconnects ? 1 : 0) << test.name;
        if (test.disconnects) {
            EXPECT_EQ(harness.lifecycle.disconnects[0],
                      localizedText(u"Account connection changed. Sign in again before publishing resumes."));
        }
        EXPECT_TRUE(c.wantsConnection()) << test.name; // the providers connect in every case
    }
}

// Connecting again on a connected coordinator drops what belongs to the old session, so that usage
// requests are not held back by times from before.
TEST_F(Coordinator, ConnectResetsTheRequestThrottlesAndTheBoardSession)
{
    RelayViewModel& c = connected();
    // Taken before the reconnect, as the test needs a growing number and not a particular one.
    const int revision = c.boardEnrichmentRevision();
    // A snapshot has to be present first; otherwise its absence after the reconnect would prove
    // nothing.
    fromWorker([&] { h.codex->onResetCredits(CodexResetCreditsSnapshot{}); });
    deliverQueued();
    EXPECT_TRUE(c.resetSnapshot());
    c.connect(*c.currentConfiguration());
    EXPECT_FALSE(c.resetSnapshot());
    EXPECT_FALSE(c.lastUsageRequestAt());
    EXPECT_FALSE(c.lastGrokUsageRequestAt());
    // Any increase will do: a larger revision is enough to tell the old board session's results
    // from the new one's.
    EXPECT_GT(c.boardEnrichmentRevision(), revision);
}

} // namespace
} // namespace velmora
