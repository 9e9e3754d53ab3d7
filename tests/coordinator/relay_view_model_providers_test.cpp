// Provider switches, the Grok agent and the Claude observer, and the usage of each provider.

#include "coordinator_fixture.h"
#include "support/event_loop_wait.h"

#include "VelmoraRelay/activity_hooks/agent_activity_installation_ledger.h"
#include "VelmoraRelay/claude/claude_code_provider.h"
#include "VelmoraRelay/claude/claude_hook_configuration.h"
#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/grok/grok_acp_client.h"
#include "VelmoraRelay/model/localized_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::deliverQueued;
using testing::runEventLoopUntil;
using testing::fromWorker;
using testing::thread;

// Each test gets its own harness, and so its own defaults, folders, clock and scripted clients.
// Both helpers keep one order: switches and files first, then the coordinator, then connect, and
// the folder grant last, because a grant made before any connection is only saved and starts
// nothing.
class Providers : public ::testing::Test {
protected:
    testing::CoordinatorHarness h;

    // Gives no Grok path: the tests see the path under the granted folder reach the client, so the
    // grant supplies it. One test clears the bridge address to run without a bridge.
    RelayLaunchConfiguration configuration() const
    {
        RelayLaunchConfiguration c;
        c.bridgeURL = QStringLiteral("https://relay.example.test");
        c.codexPath = h.path(QStringLiteral("bin/codex"));
        c.codexHomeURL = QUrl::fromLocalFile(h.codexHome());
        return c;
    }

    // Grok switched on with its folder granted and the coordinator connecting.
    RelayViewModel& withGrok()
    {
        h.defaults->set(QStringLiteral("grokProviderEnabled"), true);
        // The file has to exist at this place below the granted folder, as this is the path the
        // client is asked to launch. The scripted client does not run it.
        testing::writeFile(h.grokHome() + QStringLiteral("/bin/grok"), "#!/bin/sh\n");
        RelayViewModel& c = h.make();
        c.connect(configuration());
        // This call makes the first Grok attempt. It stays open until a test runs its completion.
        c.applyGrokHomeChoice(QUrl::fromLocalFile(h.grokHome()));
        return c;
    }

    // Claude switched on, its folder granted and its hooks installed by the activity store.
    RelayViewModel& withClaude()
    {
        h.defaults->set(QStringLiteral("claudeProviderEnabled"), true);
        QDir().mkpath(h.claudeHome());
        testing::writeFile(h.claudeHome() + QStringLiteral("/settings.json"), "{}\n");
        RelayViewModel& c = h.make();
        // Installed through the activity store and not written by hand, because the observer is
        // started with that store's token. Without the hooks the folder choice below would ask to
        // finish the set-up and start no observer.
        EXPECT_TRUE(c.agentActivity().installHooks(h.claudeHome(), AgentActivityIntegration::claude));
        EXPECT_TRUE(ClaudeHookConfiguration::hasInstalledCallbacks(h.claudeHome()));
        c.connect(configuration());
        c.applyClaudeHomeChoice(QUrl::fromLocalFile(h.claudeHome()));
        return c;
    }
};

TEST_F(Providers, SwitchingCodexOffDropsTheConnection)
{
    QDir().mkpath(h.codexHome());
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    RelayViewModel& c = h.make();
    c.startProviders();
    // A copy of the callback, kept so that the dropped connection can still report after the
    // switch goes off.
    const auto onThreads = h.codex->onThreads;
    fromWorker([&] { onThreads({thread(QStringLiteral("t"), 5)}); });
    ASSERT_TRUE(runEventLoopUntil([&] { return c.tasks().size() == 1; }));

    c.setProviderEnabled(AgentProvider::codex, false);
    EXPECT_EQ(h.defaults->boolean(QStringLiteral("codexProviderEnabled")), false);
    EXPECT_FALSE(c.isCodexEnabled());
    // The gate loses its identity together with the connection, so nothing that belongs to the old
    // one counts as current.
    EXPECT_FALSE(c.resetCreditsConnectionGate().currentID);
    EXPECT_EQ(h.codex->disconnects, 1);
    EXPECT_EQ(h.loops.reconnectCancels, 1);
    EXPECT_FALSE(c.isConnecting());
    EXPECT_TRUE(c.tasks().isEmpty());
    EXPECT_EQ(c.usage().message, QStringLiteral("Codex is disabled"));
    EXPECT_EQ(c.connectionMessage(), localizedText(u"Codex is disabled"));
    // Going off has to be published too, or the receivers would keep showing the tasks that were
    // just cleared.
    EXPECT_FALSE(h.loops.publications.isEmpty());

    // Comes through the callback of the dropped connection. If it were accepted, a task would
    // reappear for a provider that is switched off.
    fromWorker([&] { onThreads({thread(QStringLiteral("late"), 6)}); });
    deliverQueued();
    EXPECT_TRUE(c.tasks().isEmpty());

    // On again: stored and started.
    c.setProviderEnabled(AgentProvider::codex, true);
    EXPECT_EQ(h.defaults->boolean(QStringLiteral("codexProviderEnabled")), true);
    // One attempt from startProviders and one from switching on again; the late report added none.
    EXPECT_EQ(h.codex->connects.size(), 2);
}

TEST_F(Providers, OtherProvidersOnlyForwardTheirSwitch)
{
    RelayViewModel& c = h.make();
    // Cursor's switch goes to the activity integration, and the usage store hears nothing of it.
    c.setProviderEnabled(AgentProvider::cursor, true);
    EXPECT_TRUE(c.agentActivity().state(AgentActivityIntegration::cursor).enabled);
    EXPECT_TRUE(h.additionalUsage.switches.isEmpty());
    EXPECT_TRUE(c.isProviderEnabled(AgentProvider::cursor));
    c.setProviderEnabled(AgentProvider::cursor, false);
    EXPECT_FALSE(c.isProviderEnabled(AgentProvider::cursor));
    // Cursor's usage polling is its own switch.
    h.additionalUsage.enabled.insert(QStringLiteral("cursor"));
    // Either switch is enough: the activity integration was turned off just above, and the usage
    // polling alone makes the provider count as enabled.
    EXPECT_TRUE(c.isProviderEnabled(AgentProvider::cursor));

    c.setProviderEnabled(AgentProvider::glm, true);
    // GLM goes the other way: its switch is passed to the usage store, and the coordinator writes
    // no default of its own that could come to disagree with it.
    EXPECT_EQ(h.additionalUsage.switches, (QList<std::pair<QString, bool>>{{QStringLiteral("glm"), true}}));
    EXPECT_TRUE(c.isProviderEnabled(AgentProvider::glm));
    EXPECT_FALSE(h.defaults->contains(QStringLiteral("glmProviderEnabled")));

    c.setProviderEnabled(AgentProvider::kimi, true);
    EXPECT_TRUE(c.isProviderEnabled(AgentProvider::kimi));
    EXPECT_TRUE(h.codex->connects.isEmpty());
}

TEST_F(Providers, WithNoAgentConnectedThePollBacksOffUntilAnAgentConnects)
{
    RelayViewModel& c = withGrok();
    // Fails the newest attempt, whichever it is, so the loop below can use it again after each
    // restart.
    const auto failGrok = [&] {
        fromWorker([&] {
            h.grok->connects.last().completion(unexpected(
                GrokACPClient::ClientError{GrokACPClient::ClientError::Kind::launchFailed, QStringLiteral("no")}));
        });
        deliverQueued();
    };
    failGrok();
    deliverQueued(); // the first pass
    ASSERT_FALSE(c.isConnected());
    EXPECT_TRUE(c.pollIsQuiet());

    // Each quiet pause is twice the last, up to five minutes; no pass runs before it ends (the
    // pass after a pause longer than 30 s starts Grok again).
    const std::chrono::milliseconds pauses[] = {4s, 8s, 16s, 32s, 64s, 128s, 256s, 300s, 300s};
    for (std::size_t i = 0; i < std::size(pauses); ++i) {
        const std::chrono::milliseconds pause = pauses[i];
        ASSERT_EQ(c.quietPollPause(), pause) << i;
        const qsizetype attempts = h.grok->connects.size();
        // One millisecond before its end the pause must be unchanged and no attempt made; the last
        // millisecond runs the pass, which sets the next pause.
        h.clock.advance(pause - 1ms);
        EXPECT_EQ(c.quietPollPause(), pause) << i;
        EXPECT_EQ(h.grok->connects.size(), attempts) << i;
        h.clock.advance(1ms);
        // Grok may start once in 30 s. The first passes come 4, 12 and 28 s after the failed
        // attempt, too early for another. The fourth comes at 60 s and starts one, and from there
        // each pause is itself longer than 30 s.
        if (pause > 30s) {
            ASSERT_EQ(h.grok->connects.size(), attempts + 1) << i;
            // The attempt of the last round stays open, so that it can succeed below and end the
            // quiet state.
            if (i + 1 < std::size(pauses))
                failGrok();
        }
    }

    // Grok connecting is a watched change: the pass runs at once, and then every 2 s.
    const std::chrono::milliseconds quietPause = c.quietPollPause();
    ASSERT_EQ(quietPause, 300s);
    // Taken to show that the pass after the connection needs no time at all: the clock must read
    // the same afterwards.
    const Clock::Monotonic woken = h.clock.monotonic();
    fromWorker([&] { h.grok->connects.last().completion({}); });
    deliverQueued();
    ASSERT_TRUE(c.isGrokConnected());
    EXPECT_FALSE(c.pollIsQuiet());
    EXPECT_EQ(h.grok->sessionRequests, 1);
    EXPECT_EQ(c.quietPollPause(), 0ms);
    EXPECT_EQ(h.clock.monotonic(), woken);
    h.clock.advance(2s);
    EXPECT_EQ(h.grok->sessionRequests, 2);
    // The pause that was cut short never runs a pass of its own.
    h.clock.advance(quietPause);
    // 300 s at one pass every 2 s makes 150 requests on top of the 2 already counted. The old
    // pause would have ended within this time, so a leftover timer would show as one request too
    // many.
    EXPECT_EQ(h.grok->sessionRequests, 2 + 150);
}

TEST_F(Providers, GrokStartsAtMostOnceIn30SecondsUnlessForced)
{
    RelayViewModel& c = withGrok();
    ASSERT_EQ(h.grok->connects.size(), 1);
    EXPECT_EQ(h.grok->connects[0].path, h.grokHome() + QStringLiteral("/bin/grok"));
    EXPECT_EQ(h.grok->connects[0].home, h.grokHome());
    // The attempt is still open here; the connecting state and both texts are set at the start,
    // before the client answers.
    EXPECT_TRUE(c.isGrokConnecting());
    EXPECT_EQ(c.grokMessage(), localizedText(u"Connecting to Grok Build…"));
    EXPECT_EQ(c.grokUsage().message, localizedText(u"Reading Grok usage…"));

    // The first attempt fails; an automatic start within 30 s does nothing.
    fromWorker([&] {
        h.grok->connects[0].completion(
            unexpected(GrokACPClient::ClientError{GrokACPClient::ClientError::Kind::launchFailed, QStringLiteral("no")}));
    });
    deliverQueued();
    EXPECT_FALSE(c.isGrokConnecting());
    const QString failure = GrokACPClient::ClientError{GrokACPClient::ClientError::Kind::launchFailed, QStringLiteral("no")}.description();
    // The same text goes to the status line and to the usage, so the usage does not stay at its
    // reading message after a failed start.
    EXPECT_EQ(c.grokMessage(), failure);
    EXPECT_EQ(c.grokUsage().message, failure);
    // 29 s is just inside the 30 s interval, so the automatic start below is refused and the
    // forced one after it gets through at the same moment.
    h.clock.advance(29s);
    c.startGrok(c.currentConfiguration()->grokPath, c.authorizedGrokHomeURL(), false);
    EXPECT_EQ(h.grok->connects.size(), 1);
    c.startGrok(c.currentConfiguration()->grokPath, c.authorizedGrokHomeURL(), true);
    EXPECT_EQ(h.grok->connects.size(), 2);
    // While connecting nothing starts, forced or not.
    c.startGrok(c.currentConfiguration()->grokPath, c.authorizedGrokHomeURL(), true);
    EXPECT_EQ(h.grok->connects.size(), 2);

    fromWorker([&] { h.grok->connects[1].completion({}); });
    deliverQueued();
    EXPECT_TRUE(c.isGrokConnected());
    EXPECT_EQ(c.grokMessage(), localizedText(u"Grok Build roster connected"));
    // A successful connection asks for the usage by itself, and the time of that request is
    // recorded.
    EXPECT_TRUE(c.lastGrokUsageRequestAt());
}

TEST_F(Providers, GrokWithoutExecutableOrBlockedBySandbox)
{
    h.defaults->set(QStringLiteral("grokProviderEnabled"), true);
    RelayViewModel& c = h.make();
    const QUrl home = QUrl::fromLocalFile(h.grokHome());
    // An empty path means no executable was found. The result is a request for access instead of
    // an attempt, and no connection identity is created.
    c.startGrok(QString(), home, false);
    EXPECT_EQ(c.grokMessage(), localizedText(u"Allow access to your .grok folder to connect Grok Build."));
    EXPECT_EQ(c.grokUsage().message, localizedText(u"Allow access to Grok Build to read usage."));
    EXPECT_FALSE(c.grokConnectionID());
    // Without a granted folder even a forced start does nothing: force lifts the waiting time and
    // a sandbox refusal, not the need for access.
    c.startGrok(QStringLiteral("/x/grok"), std::nullopt, true);
    EXPECT_TRUE(h.grok->connects.isEmpty());

    c.startGrok(QStringLiteral("/x/grok"), home, false);
    const GrokACPClient::ClientError blocked{GrokACPClient::ClientError::Kind::sandboxExecutionBlocked, {}};
    fromWorker([&] { h.grok->connects[0].completion(unexpected(blocked)); });
    deliverQueued();
    EXPECT_TRUE(c.grokLaunchIsBlocked());
    // Well past the 30 s interval, so it is the remembered refusal and not the waiting time that
    // stops the automatic start below.
    h.clock.advance(60s);
    c.startGrok(QStringLiteral("/x/grok"), home, false);
    EXPECT_EQ(h.grok->connects.size(), 1);
    EXPECT_EQ(c.grokMessage(), blocked.description());
    EXPECT_EQ(c.grokUsage().message, blocked.description());
    // A forced start, such as one asked for by the user, tries again in spite of the refusal.
    c.startGrok(QStringLiteral("/x/grok"), home, true);
    EXPECT_EQ(h.grok->connects.size(), 2);
}

TEST_F(Providers, GrokReportsCountOnlyForTheCurrentAttempt)
{
    RelayViewModel& c = withGrok();
    // Kept from the live connection, to be called again after the switch has ended it.
    const auto sessions = h.grok->onSessions;
    GrokRuntimeSession session;
    session.sessionID = QStringLiteral("g1");
    session.title = QStringLiteral("Grok work");
    session.updatedAtEpochMilliseconds = 1'700'000'000'000;
    fromWorker([&] { sessions({session}); });
    deliverQueued();
    ASSERT_EQ(c.grokTasks().size(), 1);
    // The Grok session is merged into the common task list, where its provider tells it apart.
    EXPECT_EQ(c.tasks().size(), 1);
    EXPECT_EQ(c.tasks()[0].provider, AgentProvider::grok);

    c.setProviderEnabled(AgentProvider::grok, false);
    EXPECT_EQ(h.grok->stops, 1);
    EXPECT_FALSE(c.grokConnectionID());
    EXPECT_TRUE(c.tasks().isEmpty());
    EXPECT_EQ(c.grokMessage(), localizedText(u"Grok is disabled"));
    EXPECT_EQ(c.grokUsage().message, localizedText(u"Grok is disabled"));
    // The very report that was accepted above is now dropped. What changed is the connection's
    // identity, not the content.
    fromWorker([&] { sessions({session}); });
    deliverQueued();
    EXPECT_TRUE(c.tasks().isEmpty());
}

TEST_F(Providers, GrokFolderChoice)
{
    h.defaults->set(QStringLiteral("grokProviderEnabled"), true);
    RelayViewModel& c = h.make();
    bool completed = false;
    // Closing the folder dialog is a choice and not a failure: the status line invites the user to
    // come back later, and no access error is recorded. The completion runs on this path as well,
    // so a caller waiting for it is not left hanging.
    c.applyGrokHomeChoice(unexpected(AgentHomeFolderAccess::ChooseFailure(AgentHomeFolderAccess::Failure::cancelled)),
                          [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_EQ(c.grokMessage(), localizedText(u"Allow access to your .grok folder when you’re ready."));
    EXPECT_TRUE(c.providerAccessErrors().isEmpty());
    // A wrong folder, unlike a cancelled dialog, leaves an error for the provider.
    c.applyGrokHomeChoice(unexpected(AgentHomeFolderAccess::ChooseFailure(AgentHomeFolderAccess::Failure::invalidFolder)));
    EXPECT_FALSE(c.providerAccessErrors().value(AgentProvider::grok).isEmpty());

    // Before any connection the grant is only saved.
    c.applyGrokHomeChoice(QUrl::fromLocalFile(h.grokHome()));
    // The path is kept although nothing starts, so a later connection can use it without asking
    // again.
    EXPECT_EQ(c.grokHomePath(), h.grokHome());
    EXPECT_EQ(c.grokMessage(), localizedText(u"Grok access saved; connect the relay to start."));
    EXPECT_TRUE(h.grok->connects.isEmpty());
}

TEST_F(Providers, ClaudeHookTokenIsKeptOnlyWhenItIs64HexDigits)
{
    RelayViewModel& c = h.make();
    // 16 digits four times over make the 64 that are required.
    const QString hex64 = QStringLiteral("0123456789abcdef").repeated(4);
    struct Case {
        std::optional<QString> stored;
        bool kept;
    };
    // Besides the missing token, the refused ones fail on one of two counts: the length, as with
    // 65 digits, or a character outside hex, as with the "g" followed by 63 good digits. Upper
    // case is accepted and kept as it is, not turned into lower case.
    const QList<Case> cases = {
        {std::nullopt, false},
        {hex64, true},
        {hex64.toUpper(), true},
        {QStringLiteral("x").repeated(32), false},
        {QStringLiteral("x").repeated(31), false},
        {QStringLiteral("g") + hex64.mid(1), false},
        {hex64 + QStringLiteral("0"), false},
    };
    for (const Case& test : cases) {
        if (test.stored)
            h.defaults->set(QString::fromLatin1(RelayViewModel::kClaudeHookTokenKey), *test.stored);
        else
            h.defaults->remove(QString::fromLatin1(RelayViewModel::kClaudeHookTokenKey));
        // Reading the token can write: a missing or malformed one is replaced by a new one, which
        // is stored before it is returned.
        const QString token = c.claudeHookToken();
        EXPECT_TRUE(AgentActivityInstallationLedger::isValidToken(token)) << token.toStdString();
        if (test.kept)
            EXPECT_EQ(token, *test.stored);
        else
            EXPECT_NE(token, test.stored.value_or(QString()));
        EXPECT_EQ(h.defaults->string(QString::fromLatin1(RelayViewModel::kClaudeHookTokenKey)), token);
        // If the replacement were not stored, each call would give another token, and callbacks
        // set up with an earlier one would no longer match.
        EXPECT_EQ(c.claudeHookToken(), token); // stable once stored
    }
}

TEST_F(Providers, ClaudeObserverStartsWithTheIntegrationToken)
{
    RelayViewModel& c = withClaude();
    ASSERT_EQ(h.claude->starts.size(), 1);
    EXPECT_EQ(h.claude->starts[0].home, QUrl::fromLocalFile(h.claudeHome()));
    // The token comes from the activity store's Claude integration, not from claudeHookToken(),
    // which keeps a separate value in the defaults.
    EXPECT_EQ(h.claude->starts[0].token, c.agentActivity().token(AgentActivityIntegration::claude)->reveal());
    // The usage probe's own workspace is the one excluded path handed to the observer.
    EXPECT_EQ(h.claude->starts[0].excluded, QSet<QString>{ClaudeCodeProvider::usageProbeWorkspacePath()});
    EXPECT_TRUE(c.isClaudeConnecting());
    EXPECT_EQ(c.claudeMessage(), localizedText(u"Starting the local Claude Code observer…"));
    // Starting the observer gives no reading, so the usage store is idle, which is different from
    // unavailable.
    EXPECT_EQ(c.claudeUsageStore().state().kind, ClaudeUsageStore::State::Kind::idle);

    // The completion carries the number of sessions recovered at the start; 2 selects the plural
    // text.
    fromWorker([&] { h.claude->starts[0].completion(qsizetype(2)); });
    deliverQueued();
    EXPECT_TRUE(c.isClaudeConnected());
    EXPECT_EQ(c.claudeMessage(), localizedFormat(u"Connected; recovered %lld local Claude sessions.", {std::int64_t(2)}));

    CodexTaskSnapshot task;
    task.id = QStringLiteral("claude-1");
    task.provider = AgentProvider::claude;
    task.updatedAtEpochSeconds = 9;
    fromWorker([&] { h.claude->onSessions({task}); });
    deliverQueued();
    ASSERT_EQ(c.tasks().size(), 1);
    EXPECT_EQ(c.tasks()[0].id, QStringLiteral("claude-1"));

    // The same folder again keeps the observer; another folder stops it first.
    const int stops = h.claude->stops;
    c.applyClaudeHomeChoice(QUrl::fromLocalFile(h.claudeHome()));
    // Applying the folder already in use must not interrupt a running observer.
    EXPECT_EQ(h.claude->stops, stops);
    EXPECT_TRUE(c.isClaudeConnected());
    const QString other = h.path(QStringLiteral("other/.claude"));
    QDir().mkpath(other);
    // This folder has no hooks installed, so the old observer is stopped and no new one takes its
    // place.
    c.applyClaudeHomeChoice(QUrl::fromLocalFile(other));
    EXPECT_EQ(h.claude->stops, stops + 1);
    EXPECT_FALSE(c.isClaudeConnected());
    EXPECT_EQ(c.claudeHomePath(), other);

    // Reports of the stopped observer are dropped.
    CodexTaskSnapshot late = task;
    late.id = QStringLiteral("late");
    late.updatedAtEpochSeconds = 10;
    // If this result were taken, its count of 0 would put up the text about no observable sessions
    // and mark the observer as connected. The check therefore looks for exactly that text.
    fromWorker([&] { h.claude->starts[0].completion(qsizetype(0)); });
    deliverQueued();
    EXPECT_NE(c.claudeMessage(), localizedText(u"Connected; no observable Claude sessions yet."));
}

TEST_F(Providers, ClaudeWithoutItsHooksAsksToFinishTheSetUp)
{
    h.defaults->set(QStringLiteral("claudeProviderEnabled"), true);
    QDir().mkpath(h.claudeHome());
    testing::writeFile(h.claudeHome() + QStringLiteral("/settings.json"), "{}\n");
    RelayViewModel& c = h.make();
    c.connect(configuration());
    c.applyClaudeHomeChoice(QUrl::fromLocalFile(h.claudeHome()));
    // The missing hooks are found before the observer is started. The status line and the usage
    // store get the same text, so both point to the same next step.
    EXPECT_TRUE(h.claude->starts.isEmpty());
    const QString message = localizedText(u"Choose Connect to finish setting up Claude Code.");
    EXPECT_EQ(c.claudeMessage(), message);
    EXPECT_EQ(c.claudeUsageStore().state(), ClaudeUsageStore::State::unavailable(message));

    // Unreadable settings: their error is shown.
    testing::writeFile(h.claudeHome() + QStringLiteral("/settings.json"), "{ not json");
    // Called directly, because choosing the folder that is already set can leave things as they
    // are instead of reading the settings again.
    c.startClaudeObserver(QUrl::fromLocalFile(h.claudeHome()));
    EXPECT_NE(c.claudeMessage(), message);
    EXPECT_FALSE(c.claudeMessage().isEmpty());
    EXPECT_TRUE(h.claude->starts.isEmpty());
}

TEST_F(Providers, ClaudeHooksRemovedByTheUserEmptyTheClaudeTasks)
{
    RelayViewModel& c = withClaude();
    CodexTaskSnapshot task;
    task.id = QStringLiteral("claude-1");
    task.provider = AgentProvider::claude;
    // The result and the sessions arrive in one go and are handled in this order, so the task
    // belongs to a connected observer.
    fromWorker([&] {
        h.claude->starts[0].completion(qsizetype(1));
        h.claude->onSessions({task});
    });
    deliverQueued();
    ASSERT_EQ(c.tasks().size(), 1);

    // The user takes our hooks out of the settings; the observer starts again for the folder.
    testing::writeFile(h.claudeHome() + QStringLiteral("/settings.json"), "{}\n");
    const QString other = h.path(QStringLiteral("other/.claude"));
    QDir().mkpath(other);
    // The detour through another folder is needed because choosing the same folder again keeps the
    // observer, and the missing hooks would go unnoticed.
    c.applyClaudeHomeChoice(QUrl::fromLocalFile(other));
    const qsizetype publications = h.loops.publications.size();
    c.applyClaudeHomeChoice(QUrl::fromLocalFile(h.claudeHome()));
    // Still the one start made by the helper: neither the other folder nor the original one has
    // hooks now.
    EXPECT_EQ(h.claude->starts.size(), 1);
    EXPECT_TRUE(c.claudeTasks().isEmpty());
    EXPECT_TRUE(c.tasks().isEmpty());
    // The emptied list has to go out as well, or the receivers would go on showing the Claude
    // task.
    EXPECT_GT(h.loops.publications.size(), publications);
    EXPECT_EQ(c.claudeMessage(), localizedText(u"Choose Connect to finish setting up Claude Code."));
}

TEST_F(Providers, EnablingClaudeRepairsMissingHooks)
{
    RelayViewModel& c = withClaude();
    const int stops = h.claude->stops;
    // Overwrites the settings behind the store's back: the store still has its installation on
    // record while the file no longer contains the callbacks.
    testing::writeFile(h.claudeHome() + QStringLiteral("/settings.json"), "{}\n");
    ASSERT_FALSE(ClaudeHookConfiguration::hasInstalledCallbacks(h.claudeHome()));
    // Checks the settings file again and puts the callbacks back, then restarts the observer even
    // though one was started before: one more stop and a second start.
    c.enableClaudeProvider();
    EXPECT_TRUE(ClaudeHookConfiguration::hasInstalledCallbacks(h.claudeHome())) << c.claudeMessage().toStdString();
    EXPECT_TRUE(c.isClaudeEnabled());
    EXPECT_EQ(h.claude->stops, stops + 1);
    EXPECT_EQ(h.claude->starts.size(), 2);
    EXPECT_EQ(h.defaults->boolean(QStringLiteral("claudeProviderEnabled")), true);
}

TEST_F(Providers, WithoutABridgeSwitchingClaudeOnInstallsItsHooksAndStartsItsListener)
{
    // No bridge, no account: the hooks must have a listener to reach, and Grok starts as well.
    h.defaults->set(QStringLiteral("claudeProviderEnabled"), true);
    h.defaults->set(QStringLiteral("grokProviderEnabled"), true);
    testing::writeFile(h.grokHome() + QStringLiteral("/bin/grok"), "#!/bin/sh\n");
    QDir().mkpath(h.claudeHome());
    testing::writeFile(h.claudeHome() + QStringLiteral("/settings.json"), "{}\n");
    RelayViewModel& c = h.make();
    RelayLaunchConfiguration noBridge = configuration();
    // An empty address means no bridge. Connecting must still record that a connection is wanted,
    // since both local agents below depend on it.
    noBridge.bridgeURL.clear();
    c.connect(noBridge);
    EXPECT_TRUE(c.wantsConnection());
    c.applyGrokHomeChoice(QUrl::fromLocalFile(h.grokHome()));
    EXPECT_EQ(h.grok->connects.size(), 1);
    c.applyClaudeHomeChoice(QUrl::fromLocalFile(h.claudeHome()));
    // The folder choice above could not start an observer for want of hooks. This call installs
    // them and starts it, which makes the single start checked below.
    c.enableClaudeProvider();
    EXPECT_TRUE(ClaudeHookConfiguration::hasInstalledCallbacks(h.claudeHome())) << c.claudeMessage().toStdString();
    ASSERT_EQ(h.claude->starts.size(), 1) << c.claudeMessage().toStdString();
    EXPECT_TRUE(c.isClaudeConnecting());
}

TEST_F(Providers, EnablingClaudeInstallsItsHooksTheFirstTime)
{
    // A granted folder whose settings never had our hooks: Connect installs them, so the set-up
    // the observer asks for can be finished.
    h.defaults->set(QStringLiteral("claudeProviderEnabled"), true);
    QDir().mkpath(h.claudeHome());
    testing::writeFile(h.claudeHome() + QStringLiteral("/settings.json"), "{}\n");
    RelayViewModel& c = h.make();
    c.connect(configuration());
    c.applyClaudeHomeChoice(QUrl::fromLocalFile(h.claudeHome()));
    ASSERT_EQ(c.claudeMessage(), localizedText(u"Choose Connect to finish setting up Claude Code."));
    c.enableClaudeProvider();
    EXPECT_TRUE(ClaudeHookConfiguration::hasInstalledCallbacks(h.claudeHome())) << c.claudeMessage().toStdString();
    // Two records have to agree: the callbacks in the settings file and the installation kept by
    // the activity store.
    EXPECT_TRUE(c.agentActivity().hasActiveInstallation(h.claudeHome(), AgentActivityIntegration::claude));
    EXPECT_EQ(h.claude->starts.size(), 1);
}

TEST_F(Providers, DisablingClaudeRemovesItsHooks)
{
    RelayViewModel& c = withClaude();
    const int stops = h.claude->stops;
    // Makes sure a token is stored. Without it the check below that the key is gone could pass
    // although nothing was removed.
    c.claudeHookToken();
    // Goes further than turning a switch off: it also takes the callbacks out of the settings
    // file, deletes the stored token and ends the connection's identity.
    c.disableClaudeProvider();
    EXPECT_FALSE(c.isClaudeEnabled());
    EXPECT_EQ(h.defaults->boolean(QStringLiteral("claudeProviderEnabled")), false);
    EXPECT_FALSE(h.defaults->contains(QString::fromLatin1(RelayViewModel::kClaudeHookTokenKey)));
    EXPECT_EQ(h.claude->stops, stops + 1);
    EXPECT_FALSE(c.claudeConnectionID());
    EXPECT_FALSE(ClaudeHookConfiguration::hasInstalledCallbacks(h.claudeHome()));
    EXPECT_EQ(c.claudeMessage(), localizedText(u"Claude Code is disabled; task and usage callbacks removed."));
    // Once disabled, the usage comes from the fixed disabled snapshot and no longer from the last
    // reading.
    EXPECT_EQ(c.usageSnapshot(AgentProvider::claude), c.disabledClaudeUsage());
}

TEST_F(Providers, UsageOfEachProvider)
{
    RelayViewModel& c = h.make();
    // For a provider without a usage source the snapshot is built on each call: one second later
    // it has the same text and a time one second on.
    const CodexUsageSnapshot first = c.usageSnapshot(AgentProvider::kimi);
    h.clock.advance(1s);
    const CodexUsageSnapshot second = c.usageSnapshot(AgentProvider::kimi);
    EXPECT_EQ(second.generatedAtEpochSeconds, first.generatedAtEpochSeconds + 1);
    EXPECT_EQ(second.message, first.message);
    EXPECT_EQ(first.message, localizedText(u"Task activity is supported. Subscription usage is not available."));
    EXPECT_EQ(first.source, agent_provider::displayName(AgentProvider::kimi));

    // This text comes from the harness's usage store, which shows that Cursor's usage is passed on
    // from there and not made up by the coordinator.
    EXPECT_EQ(c.usageSnapshot(AgentProvider::cursor).message, QStringLiteral("from the usage store: cursor"));
    EXPECT_EQ(c.usageSnapshot(AgentProvider::codex), c.usage());
    EXPECT_EQ(c.usageSnapshot(AgentProvider::grok), c.grokUsage());
    // Claude was never switched on in this test, so the disabled snapshot is the expected answer.
    EXPECT_EQ(c.usageSnapshot(AgentProvider::claude), c.disabledClaudeUsage());
    EXPECT_EQ(c.claudeStatusDetail(), c.claudeMessage());
}

TEST_F(Providers, ClaudeUsageRefreshLeavesAStaleReadingAlone)
{
    RelayViewModel& c = withClaude();
    ClaudeUsageStore& store = c.claudeUsageStore();
    const ClaudeUsageStore::State stale = ClaudeUsageStore::State::stale({}, h.clock.now(), QStringLiteral("old"));
    // Set directly, to reach the stale state without an observer failure. The refresh must not
    // replace it, or the reason and the time of the old reading would be lost.
    store.setState(stale);
    c.refreshClaudeUsageIfDue();
    EXPECT_EQ(store.state(), stale);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

using testing::deliverQueued;
using testing::fromWorker;

// The time is in milliseconds, unlike the seconds in the Claude task below. It is the same for
// each session, so sessions made here differ by their id alone.
GrokRuntimeSession grokSession(const QString& id)
{
    GrokRuntimeSession session;
    session.sessionID = id;
    session.title = QStringLiteral("Grok work");
    session.updatedAtEpochMilliseconds = 1'700'000'000'000;
    return session;
}

// Starts from an unavailable snapshot with a fixed text and time and changes the availability
// alone. Two readings of the same availability therefore compare equal, which the tests use to see
// that a reading was left untouched.
CodexUsageSnapshot grokReading(CodexUsageAvailability availability)
{
    CodexUsageSnapshot usage = CodexUsageSnapshot::unavailable(AgentProvider::grok, QStringLiteral("reading"), 1'700'000'000);
    usage.availability = availability;
    return usage;
}

CodexTaskSnapshot claudeTask(const QString& id)
{
    CodexTaskSnapshot task;
    task.id = id;
    task.provider = AgentProvider::claude;
    task.updatedAtEpochSeconds = 9;
    return task;
}

} // namespace

TEST_F(Providers, GrokReportsUpdateTasksUsageAndTheStatusLineAndArePublished)
{
    RelayViewModel& c = withGrok();
    ASSERT_EQ(h.grok->connects.size(), 1);
    fromWorker([&] { h.grok->connects[0].completion({}); });
    deliverQueued();
    ASSERT_TRUE(c.isGrokConnected());
    // The tests compare this count before and after a report. They ask for an increase and not for
    // exactly one, since a report may lead to more than one request.
    const auto published = [&] { return h.loops.publications.size(); };

    qsizetype before = published();
    fromWorker([&] { h.grok->onSessions({grokSession(QStringLiteral("g1")), grokSession(QStringLiteral("g2"))}); });
    deliverQueued();
    EXPECT_EQ(c.grokTasks().size(), 2);
    EXPECT_GT(published(), before);

    before = published();
    fromWorker([&] { h.grok->onUsage(grokReading(CodexUsageAvailability::current)); });
    deliverQueued();
    EXPECT_EQ(c.grokUsage(), grokReading(CodexUsageAvailability::current));
    EXPECT_GT(published(), before);

    // A usage error while the reading is current changes nothing; otherwise usage becomes
    // unavailable with the error's text.
    struct Case {
        CodexUsageAvailability shown;
        bool replaced;
    };
    // A current reading is worth more than the news that a later request failed, so it stays and
    // nothing is published. In the other three states there is no up-to-date reading to protect,
    // and the error text takes over.
    for (const Case& test : {Case{CodexUsageAvailability::current, false}, Case{CodexUsageAvailability::stale, true},
                             Case{CodexUsageAvailability::unavailable, true}, Case{CodexUsageAvailability::error, true}}) {
        SCOPED_TRACE(int(test.shown));
        // Sets the starting state anew for each case, because the case before may have left the
        // usage unavailable. The count is taken after it, so this report's own publication is not
        // included.
        fromWorker([&] { h.grok->onUsage(grokReading(test.shown)); });
        deliverQueued();
        before = published();
        fromWorker([&] { h.grok->onUsageError(QStringLiteral("usage request failed")); });
        deliverQueued();
        if (test.replaced) {
            EXPECT_EQ(c.grokUsage().availability, CodexUsageAvailability::unavailable);
            EXPECT_EQ(c.grokUsage().message, QStringLiteral("usage request failed"));
            EXPECT_GT(published(), before);
        } else {
            EXPECT_EQ(c.grokUsage(), grokReading(CodexUsageAvailability::current));
            EXPECT_EQ(published(), before);
        }
    }

    // An agent error is shown as it comes. The disconnect below is what ends the connection.
    fromWorker([&] { h.grok->onError(QStringLiteral("agent said no")); });
    deliverQueued();
    EXPECT_EQ(c.grokMessage(), QStringLiteral("agent said no"));

    before = published();
    // One report clears the connection, the tasks and the usage together, so no part of the state
    // goes on describing an agent that has exited.
    fromWorker([&] { h.grok->onDisconnect(QStringLiteral("agent exited")); });
    deliverQueued();
    EXPECT_FALSE(c.isGrokConnected());
    EXPECT_FALSE(c.isGrokConnecting());
    EXPECT_TRUE(c.grokTasks().isEmpty());
    EXPECT_EQ(c.grokUsage().availability, CodexUsageAvailability::unavailable);
    EXPECT_EQ(c.grokUsage().message, QStringLiteral("agent exited"));
    EXPECT_EQ(c.grokMessage(), QStringLiteral("agent exited"));
    EXPECT_GT(published(), before);
}

TEST_F(Providers, ReportsOfASupersededGrokConnectionChangeNothing)
{
    RelayViewModel& c = withGrok();
    ASSERT_EQ(h.grok->connects.size(), 1);
    // Both callbacks of the first attempt are copied before the second attempt takes their place
    // in the fake.
    const auto oldSessions = h.grok->onSessions;
    const auto oldResult = h.grok->connects[0].completion;
    // A new attempt replaces the connection's identity.
    fromWorker([&] { oldResult(unexpected(GrokACPClient::ClientError{GrokACPClient::ClientError::Kind::sandboxExecutionBlocked, {}})); });
    deliverQueued();
    ASSERT_TRUE(c.grokLaunchIsBlocked());
    // Forced, because after the sandbox refusal an automatic start would be turned down.
    c.startGrok(c.currentConfiguration()->grokPath, c.authorizedGrokHomeURL(), true);
    ASSERT_EQ(h.grok->connects.size(), 2);
    fromWorker([&] { oldSessions({grokSession(QStringLiteral("late"))}); });
    // A late success of the first attempt. Without the identity check it would mark Grok as
    // connected while the second attempt is still open.
    fromWorker([&] { oldResult({}); });
    deliverQueued();
    EXPECT_TRUE(c.grokTasks().isEmpty());
    EXPECT_FALSE(c.isGrokConnected());
    // The new connection's success clears the sandbox refusal.
    fromWorker([&] { h.grok->connects[1].completion({}); });
    deliverQueued();
    EXPECT_TRUE(c.isGrokConnected());
    // The refusal must go with the first success, or later automatic starts would stay blocked
    // although launching works.
    EXPECT_FALSE(c.grokLaunchIsBlocked());
    EXPECT_EQ(c.grokMessage(), localizedText(u"Grok Build roster connected"));
}

TEST_F(Providers, ClaudeStatusLinesCountTheRecoveredAndTheFollowedSessions)
{
    RelayViewModel& c = withClaude();
    ASSERT_EQ(h.claude->starts.size(), 1);
    // Sessions before the observer is connected leave the status line alone.
    const QString starting = c.claudeMessage();
    fromWorker([&] { h.claude->onSessions({claudeTask(QStringLiteral("early"))}); });
    deliverQueued();
    EXPECT_EQ(c.claudeMessage(), starting);
    // The sessions themselves are taken over before the start has finished; just the status line
    // waits for its result.
    EXPECT_EQ(c.claudeTasks().size(), 1);

    struct Recovered {
        qsizetype count;
        QString text;
    };
    for (const Recovered& test : {Recovered{1, QStringLiteral("Connected; recovered 1 local Claude session.")},
                                  Recovered{2, QStringLiteral("Connected; recovered 2 local Claude sessions.")},
                                  Recovered{0, QStringLiteral("Connected; no observable Claude sessions yet.")}}) {
        // The same completion is run three times. Its attempt is still the current one, so each
        // result is accepted, and the last count decides the text.
        fromWorker([&] { h.claude->starts[0].completion(test.count); });
        deliverQueued();
        EXPECT_TRUE(c.isClaudeConnected());
        EXPECT_EQ(c.claudeMessage(), test.text);
    }

    struct Followed {
        int count;
        QString text;
    };
    // Once connected, the line follows the number of sessions reported. One session takes the
    // singular, and 0 goes back to the text used when nothing was recovered.
    for (const Followed& test : {Followed{1, QStringLiteral("Connected to 1 Claude session")},
                                 Followed{3, QStringLiteral("Connected to 3 Claude sessions")},
                                 Followed{0, QStringLiteral("Connected; no observable Claude sessions yet.")}}) {
        QList<CodexTaskSnapshot> tasks;
        for (int i = 0; i < test.count; ++i)
            tasks.append(claudeTask(QStringLiteral("c%1").arg(i)));
        const qsizetype before = h.loops.publications.size();
        fromWorker([&] { h.claude->onSessions(tasks); });
        deliverQueued();
        EXPECT_EQ(c.claudeMessage(), test.text);
        EXPECT_EQ(c.claudeTasks().size(), test.count);
        // Publication is asked for even when the list becomes empty, as in the last case, so that
        // the receivers drop the old sessions.
        EXPECT_GT(h.loops.publications.size(), before);
    }
}

TEST_F(Providers, ClaudeFailuresDisconnectAndTellTheUsageStore)
{
    RelayViewModel& c = withClaude();
    ASSERT_EQ(h.claude->starts.size(), 1);
    fromWorker([&] { h.claude->starts[0].completion(qsizetype(1)); });
    deliverQueued();
    fromWorker([&] { h.claude->onSessions({claudeTask(QStringLiteral("c1"))}); });
    deliverQueued();
    ASSERT_EQ(c.claudeTasks().size(), 1);

    // Without observations the store becomes unavailable with the provider's text.
    fromWorker([&] { h.claude->onError(QStringLiteral("transcripts unreadable")); });
    deliverQueued();
    // An error after a successful start ends the connection and empties the tasks. The provider's
    // own text is shown unchanged, unlike a failed start, which gets a prefix.
    EXPECT_FALSE(c.isClaudeConnected());
    EXPECT_FALSE(c.isClaudeConnecting());
    EXPECT_TRUE(c.claudeTasks().isEmpty());
    EXPECT_EQ(c.claudeMessage(), QStringLiteral("transcripts unreadable"));
    EXPECT_EQ(c.claudeUsageStore().state(), ClaudeUsageStore::State::unavailable(QStringLiteral("transcripts unreadable")));

    // With an observation a failed start keeps the windows, stale, with the observer text.
    const ClaudeUsageWindow window{ClaudeUsageHorizon::session, 40, QStringLiteral("label"),
                                   QDateTime::fromSecsSinceEpoch(1'700'010'000, Qt::UTC)};
    const ClaudeStatusLineUsage usage{{window}, h.clock.now(), ClaudeStatusLineUsage::Source::statusLine};
    // Still accepted after the error above: the failure ended the connected state, but this
    // observer is still the current one and Claude is still switched on.
    fromWorker([&] { h.claude->onUsage(usage); });
    deliverQueued();
    ASSERT_FALSE(c.claudeUsageStore().observations().empty());
    // Now the store has something to keep. The same kind of failure that led to unavailable before
    // makes it stale, with the one window kept and the reason beside it.
    fromWorker([&] { h.claude->starts[0].completion(unexpected(QStringLiteral("socket refused"))); });
    deliverQueued();
    const QString observer = localizedFormat(u"Claude observer unavailable: %@", {QStringLiteral("socket refused")});
    EXPECT_EQ(c.claudeMessage(), observer);
    EXPECT_EQ(c.claudeUsageStore().state().kind, ClaudeUsageStore::State::Kind::stale);
    EXPECT_EQ(c.claudeUsageStore().state().reason, observer);
    EXPECT_EQ(c.claudeUsageStore().state().windows.size(), 1u);

    // Disabled, a usage report does not reach the store.
    const auto onUsage = h.claude->onUsage;
    c.setProviderEnabled(AgentProvider::claude, false);
    const std::size_t observations = c.claudeUsageStore().observations().size();
    const ClaudeUsageStore::State disabled = c.claudeUsageStore().state();
    ClaudeStatusLineUsage later = usage;
    // 60 s newer than the first report, so it could not be taken for a repeat of it. That the
    // store does not change is therefore due to the switch.
    later.receivedAt = later.receivedAt.addSecs(60);
    fromWorker([&] { onUsage(later); });
    deliverQueued();
    EXPECT_EQ(c.claudeUsageStore().observations().size(), observations);
    EXPECT_EQ(c.claudeUsageStore().state(), disabled);
}

} // namespace velmora
