/*
 * Drives an AgentActivityStore through StoreHarness and checks what it makes of set-up steps,
 * incoming events and passing time. A typical case calls make(), installs hooks for a tool, feeds
 * events in and reads the result back through tasks() and state(). Installation comes before the
 * events because an event is accepted only with the tool's current token and the store's current
 * acceptance generation. Times are written as offsets from h.now(), so the age limits can be
 * tested to the second. A second make() in the same harness goes on with what the first store
 * saved, and h.store then stands for the new one.
 */
#include "activity_hooks/agent_activity_store_test_support.h"

#include "support/event_loop_wait.h"
#include "support/unused_loopback_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QTcpSocket>

namespace velmora {
namespace {

using testing::StoreHarness;
using Connection = AgentActivityStore::Connection;
using Failure = AgentActivityConfigurationFailure;
using I = AgentActivityIntegration;

// Expected messages take this part from setupInstructions() itself, so the tests pin only the
// prefix in front of it and survive a change in the wording of the instructions.
QString instructions(I integration)
{
    return agent_activity_integration::setupInstructions(integration);
}

// Installs through the set-up flow with the recording writer.
void install(StoreHarness& h, I integration, const QString& relative)
{
    // A failing ASSERT_TRUE returns from this helper only. The calling test is marked as failed
    // but runs on without the installation.
    ASSERT_TRUE(h.store->installHooks(h.folder(relative), integration));
}

TEST(AgentActivityStoreTest, FreshStoreShowsEveryToolDisabled)
{
    StoreHarness h;
    AgentActivityStore& store = h.make();
    for (I integration : agent_activity_integration::allCases()) {
        SCOPED_TRACE(rawValue(integration).toStdString());
        const auto s = store.state(integration);
        EXPECT_EQ(s.connection, Connection::disabled);
        EXPECT_EQ(s.message, QStringLiteral("Disabled. Task tracking is not configured."));
        // One expectation covers four flags: it fails as soon as a single one of them is set,
        // without telling which.
        EXPECT_FALSE(s.enabled || s.configured || s.hasActivity || s.cleanupPending);
    }
    EXPECT_TRUE(store.tasks().isEmpty());
    // The initial state carries a different text from the one a new store shows for its disabled
    // tools, so the two must not be swapped for each other.
    EXPECT_EQ(AgentActivityStore::State::initial().message,
              QStringLiteral("Connect to track tasks. Subscription usage is not available."));
}

TEST(AgentActivityStoreTest, EnablingWithoutInstallationAsksForSetupAndIsRemembered)
{
    StoreHarness h;
    h.make().setEnabled(true, I::qwen);
    EXPECT_EQ(h.store->state(I::qwen).connection, Connection::setupRequired);
    EXPECT_EQ(h.store->state(I::qwen).message, QStringLiteral("Setup required. ") + instructions(I::qwen));

    // The enabled flag read after this call can only come from what the first store saved, since
    // nothing switches the tool on again.
    h.make();
    EXPECT_TRUE(h.store->state(I::qwen).enabled);
    h.store->setEnabled(false, I::qwen);
    EXPECT_EQ(h.store->state(I::qwen).connection, Connection::disabled);
}

TEST(AgentActivityStoreTest, ConnectionFollowsTheAgeOfEventsAndSessions)
{
    StoreHarness h;
    h.make();
    install(h, I::kimi, QStringLiteral(".kimi"));
    install(h, I::cursor, QStringLiteral(".cursor"));
    const std::int64_t t = h.now();
    auto& store = *h.store;
    EXPECT_EQ(store.state(I::kimi).connection, Connection::waiting);
    EXPECT_EQ(store.state(I::kimi).message, QStringLiteral("Waiting for activity. ") + instructions(I::kimi));

    h.deliver(h.event(I::kimi, QStringLiteral("a"), t));
    h.deliver(h.event(I::cursor, QStringLiteral("c"), t));
    EXPECT_EQ(store.state(I::kimi).message, QStringLiteral("Receiving task activity. Subscription usage is not available."));
    EXPECT_EQ(store.state(I::cursor).message, QStringLiteral("Receiving task activity. Usage access is configured separately."));
    EXPECT_TRUE(store.state(I::kimi).hasActivity);
    EXPECT_EQ(store.state(I::kimi).lastObservedAt, t);

    // An event is current for less than 60 seconds: at an age of 59 the tool is still receiving,
    // at exactly 60 it is unknown. The time is passed in, so the clock need not move.
    store.refreshState(I::kimi, t + 59);
    EXPECT_EQ(store.state(I::kimi).connection, Connection::receiving);
    store.refreshState(I::kimi, t + 60);
    EXPECT_EQ(store.state(I::kimi).connection, Connection::unknown);
    EXPECT_EQ(store.state(I::kimi).message,
              QStringLiteral("Activity unknown. Last observed activity is no longer current. Reconnect or wait for a new event."));
    EXPECT_FALSE(store.state(I::kimi).hasActivity);

    // A fresh session does not hide one that stopped being updated.
    h.deliver(h.event(I::kimi, QStringLiteral("b"), t + 30));
    store.refreshState(I::kimi, t + 59);
    EXPECT_EQ(store.state(I::kimi).connection, Connection::receiving);
    store.refreshState(I::kimi, t + 60);
    EXPECT_EQ(store.state(I::kimi).connection, Connection::unknown);
}

TEST(AgentActivityStoreTest, OnlyCurrentTokensAndGenerationsAreAccepted)
{
    StoreHarness h;
    h.make();
    install(h, I::qwen, QStringLiteral(".qwen"));
    install(h, I::trae, QStringLiteral(".trae"));
    auto& store = *h.store;
    // Held as a copy because the test needs the old value again after the reinstallation further
    // down has replaced the stored token.
    const RedactedString qwenToken = *store.token(I::qwen);
    const QUuid generation = store.acceptanceGeneration();
    const auto e = h.event(I::qwen, QStringLiteral("s"), h.now());

    struct Case {
        const char* name;
        RedactedString token;
        QUuid generation;
    };
    // Each row spoils one thing and keeps the other valid, so a refusal has a single cause. Two
    // rows depend on the token's form: upper-casing changes it only if it holds a lower-case
    // letter, and left(63) shortens it only if it is longer than 63 characters.
    const QList<Case> cases = {
        {"no token", RedactedString(), generation},
        {"another tool's token", *store.token(I::trae), generation},
        {"token in other case", RedactedString(qwenToken.reveal().toUpper()), generation},
        {"shorter token", RedactedString(qwenToken.reveal().left(63)), generation},
        {"earlier generation", qwenToken, QUuid::createUuid()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.accept(e, c.token, c.generation);
        h.settle();
        EXPECT_TRUE(store.tasks().isEmpty());
        // Still waiting, not receiving: a refused event must not count as a sign of life either,
        // beyond adding no task.
        EXPECT_EQ(store.state(I::qwen).connection, Connection::waiting);
    }

    // A handler installed before a reconfiguration delivers with its own, now stale, generation.
    store.applyListenerConfiguration();
    store.accept(e, qwenToken, generation);
    h.settle();
    EXPECT_TRUE(store.tasks().isEmpty());
    // Stopping must not bring the old generation back to life, so the same pair of valid token and
    // stale generation is tried again.
    store.stopListening();
    store.accept(e, qwenToken, generation);
    h.settle();
    EXPECT_TRUE(store.tasks().isEmpty());

    // Reconnecting rotates the token: the old one is refused from then on.
    store.applyListenerConfiguration();
    install(h, I::qwen, QStringLiteral(".qwen"));
    ASSERT_NE(*store.token(I::qwen), qwenToken);
    // The generation is read afresh here, which leaves the old token as the only reason for the
    // refusal.
    store.accept(e, qwenToken, store.acceptanceGeneration());
    h.settle();
    EXPECT_TRUE(store.tasks().isEmpty());

    // A tool that is switched off is not tracked.
    store.setEnabled(false, I::trae);
    h.deliver(h.event(I::trae, QStringLiteral("t"), h.now()));
    EXPECT_TRUE(store.tasks().isEmpty());

    // This is the very event refused above. That it now becomes a task shows the refusals came
    // from the token or the generation and not from the event.
    h.deliver(e);
    ASSERT_EQ(store.tasks().size(), 1);
    EXPECT_EQ(store.tasks()[0].id, QStringLiteral("qwen:s"));
}

TEST(AgentActivityStoreTest, SessionsBecomeTasksNewestFirst)
{
    StoreHarness h;
    h.make();
    install(h, I::kimi, QStringLiteral(".kimi"));
    install(h, I::qoder, QStringLiteral(".qoder-cn"));
    auto& store = *h.store;
    const std::int64_t t = h.now();
    // Installing may already have raised the counter, so the test counts from here instead of from
    // zero.
    int changes = h.changes;

    h.deliver(h.event(I::kimi, QStringLiteral("k1"), t, CodexTaskPhase::thinking, QStringLiteral("/work/alpha")));
    // Without a folder, a known session keeps its project and folder.
    h.deliver(h.event(I::kimi, QStringLiteral("k1"), t + 5, CodexTaskPhase::requiresInput, std::nullopt));
    // A new session without a folder has none.
    h.deliver(h.event(I::qoder, QStringLiteral("q1"), t + 5, CodexTaskPhase::idle, std::nullopt));
    h.deliver(h.event(I::kimi, QStringLiteral("k0"), t + 1));
    // Four deliveries give four publications, as each one is settled before the next arrives.
    // Events accepted together within one turn would share one.
    EXPECT_EQ(h.changes, changes + 4);

    const QList<CodexTaskSnapshot> tasks = store.tasks();
    ASSERT_EQ(tasks.size(), 3);
    // Order follows the time in the event, not its arrival: k0 came last but carries t + 1, so it
    // is at the end. k1 and q1 both carry t + 5, and the identifier breaks the tie, "kimi:k1"
    // before "qoder:q1".
    EXPECT_EQ(tasks[0].id, QStringLiteral("kimi:k1"));
    EXPECT_EQ(tasks[1].id, QStringLiteral("qoder:q1"));
    EXPECT_EQ(tasks[2].id, QStringLiteral("kimi:k0"));

    const CodexTaskSnapshot& k1 = tasks[0];
    // The title is the last part of the folder path. It comes from the first event, since the
    // second one brought no folder.
    EXPECT_EQ(k1.title, QStringLiteral("alpha"));
    EXPECT_EQ(k1.workingDirectory, QStringLiteral("/work/alpha"));
    EXPECT_EQ(k1.phase, CodexTaskPhase::requiresInput);
    EXPECT_EQ(k1.updatedAtEpochSeconds, t + 5);
    EXPECT_EQ(k1.provider, AgentProvider::kimi);
    EXPECT_FALSE(k1.startedAtEpochSeconds);
    EXPECT_FALSE(k1.isCompletionRead);
    EXPECT_FALSE(k1.replyPreview);
    ASSERT_TRUE(k1.observation);
    EXPECT_EQ(k1.observation->observedAtEpochSeconds, t + 5);
    // The observation was made at t + 5 and is fresh for less than 60 seconds: t + 64 gives an age
    // of 59, t + 65 gives 60.
    EXPECT_TRUE(k1.observation->isFresh(t + 64));
    EXPECT_FALSE(k1.observation->isFresh(t + 65));
    EXPECT_FALSE(tasks[1].workingDirectory);
    EXPECT_EQ(tasks[1].provider, AgentProvider::qoder);

    // An ended session leaves; its tool still counts the event as a sign of life.
    AgentActivityEvent ended = h.event(I::kimi, QStringLiteral("k0"), t + 10, CodexTaskPhase::idle);
    ended.ended = true;
    h.deliver(ended);
    EXPECT_EQ(store.tasks().size(), 2);
    EXPECT_EQ(store.state(I::kimi).lastObservedAt, t + 10);
    // A heartbeat keeps the sessions as they are.
    AgentActivityEvent heartbeat = h.event(I::kimi, QStringLiteral("k9"), t + 11, CodexTaskPhase::idle);
    heartbeat.phaseBearing = false;
    h.deliver(heartbeat);
    // The heartbeat names k9, a session the store does not know. An event without a phase must not
    // create a task, though it does move lastObservedAt.
    EXPECT_EQ(store.tasks().size(), 2);
    EXPECT_EQ(store.state(I::kimi).lastObservedAt, t + 11);
}

// Ten sessions posting in a burst: the events accepted in one turn are published once, with the
// last event of every session, and a burst that goes on is published once per interval.
TEST(AgentActivityStoreTest, ABurstOfEventsIsPublishedOncePerTurn)
{
    StoreHarness h;
    h.make();
    install(h, I::kimi, QStringLiteral(".kimi"));
    install(h, I::qwen, QStringLiteral(".qwen"));
    auto& store = *h.store;
    const std::int64_t t = h.now();
    // Calls accept() without settling, so that events pile up within one turn. Going through
    // h.deliver() would publish them one by one and hide the batching.
    const auto accept = [&](const AgentActivityEvent& e) {
        store.accept(e, *store.token(e.integration), store.acceptanceGeneration());
    };
    const auto session = [](int i) { return QStringLiteral("s%1").arg(i); };
    const auto tool = [](int i) { return i % 2 ? I::qwen : I::kimi; };
    const CodexTaskPhase phases[] = {CodexTaskPhase::thinking, CodexTaskPhase::requiresInput, CodexTaskPhase::idle,
                                     CodexTaskPhase::complete};

    // Round r of session i arrives at t + r; the last round of session i is at t + 2 + i / 5.
    const auto burst = [&](int firstRound) {
        // Even sessions belong to kimi and odd ones to qwen. With firstRound 0, session 7 posts at
        // t, t + 1 and then t + 2 + 7 / 5 = t + 3, while session 3 ends at t + 2. Times never run
        // backwards for a session, even across burst(0) and burst(3).
        for (int r = firstRound; r < firstRound + 3; ++r)
            for (int i = 0; i < 10; ++i)
                accept(h.event(tool(i), session(i), t + r + (r == firstRound + 2 ? i / 5 : 0), phases[r % 4],
                               QStringLiteral("/work/p%1").arg(i)));
    };
    const auto expectLastOfEach = [&](int lastRound) {
        // Newest first (sessions 5 to 9 posted their last event a second later), equal times by
        // identifier.
        const QList<int> order{6, 8, 5, 7, 9, 0, 2, 4, 1, 3};
        const QList<CodexTaskSnapshot> tasks = store.tasks();
        ASSERT_EQ(tasks.size(), order.size());
        for (qsizetype k = 0; k < order.size(); ++k) {
            const int i = order[k];
            SCOPED_TRACE(i);
            EXPECT_EQ(tasks[k].id, rawValue(tool(i)) + u':' + session(i));
            // The two bursts end in different phases, phases[2] after round 2 and phases[5 % 4],
            // that is phases[1], after round 5. A list left over from the first burst would
            // therefore be noticed.
            EXPECT_EQ(tasks[k].phase, phases[lastRound % 4]);
            EXPECT_EQ(tasks[k].updatedAtEpochSeconds, t + lastRound + i / 5);
            EXPECT_EQ(tasks[k].workingDirectory, QStringLiteral("/work/p%1").arg(i));
        }
    };

    // The set-up published last more than an interval ago.
    h.clock.advance(AgentActivityStore::kPublicationInterval);
    const int changes = h.changes;
    burst(0);
    // Nothing published within the turn; the states already follow the events.
    EXPECT_EQ(h.changes, changes);
    EXPECT_TRUE(store.tasks().isEmpty());
    // The latest qwen events are those of sessions 5, 7 and 9 at t + 3. The state is up to date
    // before tasks() shows any of them.
    EXPECT_EQ(store.state(I::qwen).lastObservedAt, t + 3);
    h.scheduler.runDue();
    EXPECT_EQ(h.changes, changes + 1);
    expectLastOfEach(2);

    // The burst goes on in the next turn, before the interval is over: published once, when it is.
    burst(3);
    // The clock has not moved since the last publication, so the waiting one is not yet due and
    // runDue() leaves it pending.
    h.scheduler.runDue();
    EXPECT_EQ(h.changes, changes + 1);
    ASSERT_TRUE(store.hasPendingPublication());
    // Advancing the clock runs the work that falls due on the way, so no runDue() is needed before
    // the counter is read.
    h.clock.advance(AgentActivityStore::kPublicationInterval);
    EXPECT_EQ(h.changes, changes + 2);
    expectLastOfEach(5);

    // Any other publication carries the events waiting for theirs, which then does not run again.
    AgentActivityEvent ended = h.event(I::kimi, session(0), t + 9);
    ended.ended = true;
    accept(ended);
    // The refresh names qwen, yet it also publishes the end of the kimi session. Ten sessions less
    // that one leave nine.
    store.refresh(I::qwen);
    EXPECT_EQ(h.changes, changes + 3);
    EXPECT_EQ(store.tasks().size(), 9);
    EXPECT_FALSE(store.hasPendingPublication());
    // Goes past the moment the replaced publication would have run. If it had been left scheduled,
    // the counter would rise once more.
    h.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(h.changes, changes + 3);
}

TEST(AgentActivityStoreTest, AtMostTwoHundredSessionsAreKept)
{
    StoreHarness h;
    h.make();
    install(h, I::kimi, QStringLiteral(".kimi"));
    const std::int64_t t = h.now();
    // Two equally old sessions: of those the one whose identifier sorts last goes.
    h.deliver(h.event(I::kimi, QStringLiteral("old-a"), t));
    h.deliver(h.event(I::kimi, QStringLiteral("old-b"), t));
    // These 199 sessions and the two old ones make 201, so only the last delivery goes over the
    // limit and exactly one session has to leave. The newest is s198 at t + 199.
    for (int i = 0; i < 199; ++i)
        h.deliver(h.event(I::kimi, QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')), t + 1 + i));
    const QList<CodexTaskSnapshot> tasks = h.store->tasks();
    ASSERT_EQ(tasks.size(), 200);
    EXPECT_EQ(tasks.last().id, QStringLiteral("kimi:old-a"));
    EXPECT_EQ(tasks.first().id, QStringLiteral("kimi:s198"));
}

TEST(AgentActivityStoreTest, ExpiryPassDropsHourOldSessionsAndReportsOnlyChanges)
{
    StoreHarness h;
    h.make();
    install(h, I::kimi, QStringLiteral(".kimi"));
    const std::int64_t t = h.now();
    h.deliver(h.event(I::kimi, QStringLiteral("early"), t));
    h.deliver(h.event(I::kimi, QStringLiteral("late"), t + 1));
    auto& store = *h.store;

    const int before = h.changes;
    // Both sessions are still fresh at t + 30, so the pass finds nothing to change and must not
    // notify anyone.
    store.expireActivity(t + 30);
    EXPECT_EQ(h.changes, before) << "nothing changed";
    store.expireActivity(t + 61); // both stale now: the state changes
    EXPECT_EQ(h.changes, before + 1);
    EXPECT_EQ(store.state(I::kimi).connection, Connection::unknown);

    // A session is dropped at an age of exactly 3600 seconds. Here early has reached it, while
    // late is at 3599 and stays for one more second.
    store.expireActivity(t + 3600);
    ASSERT_EQ(store.tasks().size(), 1);
    EXPECT_EQ(store.tasks()[0].id, QStringLiteral("kimi:late"));
    EXPECT_EQ(store.state(I::kimi).lastObservedAt, t + 1);
    store.expireActivity(t + 3601);
    EXPECT_TRUE(store.tasks().isEmpty());
    // With the last session gone the tool also forgets when it was last heard, and so returns to
    // waiting instead of staying unknown.
    EXPECT_FALSE(store.state(I::kimi).lastObservedAt);
    EXPECT_EQ(store.state(I::kimi).connection, Connection::waiting);
}

TEST(AgentActivityStoreTest, ExpiryLoopFollowsTheInjectedClock)
{
    StoreHarness h;
    h.make(true);
    install(h, I::kimi, QStringLiteral(".kimi"));
    h.deliver(h.event(I::kimi, QStringLiteral("s"), h.now()));
    ASSERT_EQ(h.store->state(I::kimi).connection, Connection::receiving);
    // Nothing calls expireActivity() or refreshState() here, so the changes must come from the
    // store's own timer. The steps add up to the two limits: 59 + 1 = 60 for staleness and 60 +
    // 3540 = 3600 for removal.
    h.clock.advance(std::chrono::seconds(59));
    EXPECT_EQ(h.store->state(I::kimi).connection, Connection::receiving);
    h.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(h.store->state(I::kimi).connection, Connection::unknown);
    h.clock.advance(std::chrono::seconds(3540));
    EXPECT_TRUE(h.store->tasks().isEmpty());
    h.store->stopListening();
    EXPECT_EQ(h.scheduler.pendingCount(), 0);
}

TEST(AgentActivityStoreTest, ExpiryPassWakesOnlyWhenSomethingAges)
{
    StoreHarness h;
    h.make(true);
    install(h, I::kimi, QStringLiteral(".kimi"));
    EXPECT_EQ(h.scheduler.pendingCount(), 0) << "nothing to age: no timer while idle";

    const std::int64_t t = h.now();
    h.deliver(h.event(I::kimi, QStringLiteral("a"), t));
    h.clock.advance(std::chrono::seconds(10));
    h.deliver(h.event(I::kimi, QStringLiteral("b"), t + 10));
    // Two sessions share one timer. A second delivery must not leave another wake-up behind.
    EXPECT_EQ(h.scheduler.pendingCount(), 1);

    // Every wake-up of the store, stepped through the injected clock: each receipt ages twice
    // (no longer fresh, then dropped), and between those moments nothing runs.
    struct Wake {
        std::int64_t offset;
        Connection connection;
        int tasks;
    };
    // Session a arrived at 0 and b at 10, which gives 60 and 70 for going stale and 3600 and 3610
    // for removal. The wake at 70 changes neither connection nor count, because a has already made
    // the tool unknown.
    const std::vector<Wake> expected = {
        {60, Connection::unknown, 2},
        {70, Connection::unknown, 2},
        {3600, Connection::unknown, 1},
        {3610, Connection::waiting, 0},
    };
    std::vector<std::int64_t> wakes;
    // Jumps from one due time to the next and ends when nothing is scheduled, so a superfluous
    // wake-up is recorded instead of being skipped over.
    while (const auto due = h.scheduler.nextDueIn()) {
        // Bounds the loop: a pass that kept scheduling itself would otherwise never let it end.
        // One wake beyond the four expected is let through, so that the comparison below can show
        // it.
        ASSERT_LT(wakes.size(), expected.size() + 1) << "the pass keeps re-arming";
        h.clock.advance(*due);
        const std::int64_t offset = h.now() - t;
        wakes.push_back(offset);
        const auto it = std::find_if(expected.begin(), expected.end(), [&](const Wake& w) { return w.offset == offset; });
        // An unexpected offset has no row to check against, but it is already in wakes and makes
        // the final comparison fail.
        if (it == expected.end())
            continue;
        SCOPED_TRACE(offset);
        EXPECT_EQ(h.store->state(I::kimi).connection, it->connection);
        EXPECT_EQ(h.store->tasks().size(), it->tasks);
    }
    std::vector<std::int64_t> offsets;
    for (const Wake& w : expected)
        offsets.push_back(w.offset);
    EXPECT_EQ(wakes, offsets);

    // Idle again until the next event, which arms the pass once more.
    EXPECT_EQ(h.scheduler.pendingCount(), 0);
    h.deliver(h.event(I::kimi, QStringLiteral("c"), h.now()));
    // The full 60 seconds show that the timer is set from the new event alone and that nothing of
    // a or b is left.
    EXPECT_EQ(h.scheduler.nextDueIn(), std::chrono::milliseconds(std::chrono::seconds(60)));
    h.store->stopListening();
    EXPECT_EQ(h.scheduler.pendingCount(), 0);
}

TEST(AgentActivityStoreTest, ListenerFailureBreaksContinuityUntilTheNextEvent)
{
    StoreHarness h;
    h.make();
    install(h, I::kimi, QStringLiteral(".kimi"));
    install(h, I::trae, QStringLiteral(".trae"));
    install(h, I::claude, QStringLiteral(".claude"));
    auto& store = *h.store;
    const std::int64_t t = h.now();
    h.deliver(h.event(I::kimi, QStringLiteral("s"), t));

    const QString failure = QStringLiteral("Task listener could not start. Try reconnecting.");
    store.handleListenerState(failure);
    for (I integration : {I::kimi, I::trae}) {
        EXPECT_EQ(store.state(integration).connection, Connection::error);
        EXPECT_EQ(store.state(integration).message, failure);
    }
    EXPECT_EQ(store.state(I::claude).connection, Connection::waiting) << "Claude has a listener of its own";
    EXPECT_TRUE(store.tasks().isEmpty());

    // The clock has not moved, so age plays no part. kimi had been heard before the failure and
    // becomes unknown, since events may have been missed, while trae never had activity and goes
    // back to waiting.
    store.handleListenerState(std::nullopt);
    EXPECT_EQ(store.state(I::kimi).connection, Connection::unknown);
    EXPECT_EQ(store.state(I::trae).connection, Connection::waiting);
    h.deliver(h.event(I::kimi, QStringLiteral("s"), t + 1));
    EXPECT_EQ(store.state(I::kimi).connection, Connection::receiving);
}

TEST(AgentActivityStoreTest, CleanupPendingTakesPrecedenceOverAStoredError)
{
    StoreHarness h;
    h.make();
    install(h, I::trae, QStringLiteral(".trae"));
    auto& store = *h.store;
    const QString id = store.installations().first().id;
    store.retireInstallation(id);
    ASSERT_TRUE(store.saveLedger());
    // The failure is reported after the retirement so that both conditions hold at once. The
    // connection stays cleanupPending, and the error only adds its text behind that prefix.
    store.reportFailure(AgentConfigurationError::failure(Failure::changed), I::trae);
    EXPECT_EQ(store.state(I::trae).connection, Connection::cleanupPending);
    EXPECT_EQ(store.state(I::trae).message,
              QStringLiteral("Cleanup pending. The configuration changed during setup. Try again."));
    // Working the state out afresh replaces the combined message with the general cleanup text,
    // while errorMessage keeps the reported failure.
    store.refreshState(I::trae, h.now());
    EXPECT_EQ(store.state(I::trae).message,
              QStringLiteral("Cleanup pending. Old hooks are revoked. Retry removal to finish cleanup."));
    // The error stays until something clears it.
    EXPECT_EQ(store.state(I::trae).errorMessage,
              QStringLiteral("The configuration changed during setup. Try again."));
}

TEST(AgentActivityStoreTest, MissingTokenOfAnActiveInstallationAsksForReconnect)
{
    StoreHarness h;
    h.make();
    install(h, I::codebuddy, QStringLiteral(".codebuddy"));
    // Only the token goes, while the installation record that refers to it stays. The store
    // notices the mismatch when the state is next refreshed.
    h.defaults->remove(h.store->installations().first().tokenReference);
    h.store->refreshState(I::codebuddy, h.now());
    EXPECT_EQ(h.store->state(I::codebuddy).connection, Connection::error);
    EXPECT_EQ(h.store->state(I::codebuddy).message,
              QStringLiteral("The saved installation credential is unavailable. Reconnect to install a new local token."));
}

TEST(AgentActivityStoreTest, BadLedgerTurnsEveryToolIntoAnError)
{
    StoreHarness h;
    // The unreadable bytes must be in place before make(), because the ledger error is expected as
    // soon as it returns.
    h.defaults->set(QStringLiteral("agentActivity.installations.v1"), QByteArray("[{]"));
    auto& store = h.make();
    ASSERT_TRUE(store.ledgerError());
    for (I integration : agent_activity_integration::allCases()) {
        // No tool has been enabled, yet each reports an error: an unreadable ledger outranks the
        // disabled state.
        EXPECT_EQ(store.state(integration).connection, Connection::error);
        EXPECT_EQ(store.state(integration).message,
                  QStringLiteral("Saved setup could not be read. Retry after restoring the installation ledger."));
        EXPECT_EQ(store.state(integration).errorMessage, store.ledgerError()->message);
    }
    // Installation is refused while the ledger cannot be read, and it is refused before any file
    // is written.
    EXPECT_FALSE(store.installHooks(h.folder(QStringLiteral(".kimi")), I::kimi));
    EXPECT_TRUE(h.writes.isEmpty());
}

// The listener follows the store: tokens of enabled, installed tools other than Claude.
TEST(AgentActivityStoreTest, ListenerServesOnlyInstalledToolsOtherThanClaude)
{
    StoreHarness h;
    h.listenerPort = velmora::testing::unusedLoopbackPort();
    // Tries a real TCP connection with a new socket per call and waits at most 200 ms, so it can
    // be polled.
    const auto listening = [&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, h.listenerPort);
        return socket.waitForConnected(200);
    };
    h.make(true);
    install(h, I::claude, QStringLiteral(".claude"));
    // Gives a listener time to come up. Checked at once, the expectation would pass even if one
    // were about to start.
    testing::runEventLoopFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(listening());

    install(h, I::kimi, QStringLiteral(".kimi"));
    EXPECT_TRUE(testing::runEventLoopUntil(listening));
    h.store->setEnabled(false, I::kimi);
    // Claude is still installed and enabled at this point, which shows that it does not keep the
    // listener open by itself.
    EXPECT_TRUE(testing::runEventLoopUntil([&] { return !listening(); }));
}

} // namespace
} // namespace velmora
