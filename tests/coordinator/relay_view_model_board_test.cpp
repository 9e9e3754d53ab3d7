// The coordinator's Codex thread intake, published task list and board, board enrichment and poll
// loop, with scripted provider clients on a manual clock.

#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/relay/velmora_sync_document.h"
#include "VelmoraRelay/reset/codex_reset_signal_feed.h"
#include "VelmoraRelay/speech/codex_speech_models.h"

#include "coordinator_fixture.h"
#include "published_lists_reference.h"
#include "codex/codex_test_files.h"
#include "support/coroutine_run.h"
#include "support/event_loop_wait.h"

#include <QDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::deliverQueued;
using testing::fromWorker;
using testing::runEventLoopUntil;
using testing::connectedCoordinator;
using testing::thread;

constexpr const char* kBoardSchema = testing::kThreadsTableSchema;

// Holds one harness per test. Stored defaults, probes, feeds, receipts and upload doubles go onto
// h before connected() or h.make(), as the tests below do. Provider callbacks are then fired
// inside fromWorker, and their effect is checked after deliverQueued or, where logs are read in
// between, after runEventLoopUntil.
class Board : public ::testing::Test {
protected:
    RelayViewModel& connected() { return connectedCoordinator(h); }

    // A thread in the Codex home's state database with its rollout log.
    void addRollout(const QString& id, const QByteArray& log)
    {
        QDir().mkpath(h.codexHome());
        const QString db = h.codexHome() + QStringLiteral("/state_5.sqlite");
        // The table is created just for the first rollout of a test. Later calls find the file and
        // add rows to the same database, which is how one test can hold several threads.
        if (!QFile::exists(db))
            testing::execSql(db, kBoardSchema);
        // Tests that change a log afterwards build this same path by hand, so the naming here and
        // theirs must stay in step.
        const QString rollout = h.codexHome() + QStringLiteral("/sessions/rollout-%1.jsonl").arg(id);
        QDir().mkpath(QFileInfo(rollout).path());
        // The id is placed into the statement as it stands and serves as the title too, so use ids
        // without quote characters. The row's update time is fixed at 5, while the listings carry
        // times such as 100; cache entries in these tests go by the listed time.
        testing::execSql(db, QStringLiteral("INSERT INTO threads (id, rollout_path, updated_at, source, cwd, title) "
                                            "VALUES ('%1', '%2', 5, 'cli', '/work', '%1');")
                                 .arg(id, rollout)
                                 .toUtf8());
        testing::writeBytes(rollout, log);
    }

    // Gives null when no task has the id, which lets a wait condition test for arrival. Use the
    // pointer before the next delivery, since a new task list replaces what it points at.
    const CodexTaskSnapshot* published(RelayViewModel& c, const QString& id)
    {
        for (const CodexTaskSnapshot& task : c.tasks())
            if (task.id == id)
                return &task;
        return nullptr;
    }
    // Gives null for a thread without a card. Wait conditions check for that first; assertions
    // that dereference the result directly depend on an earlier wait or delivery having put the
    // card there.
    const VelmoraBoardTask* card(RelayViewModel& c, const QString& id)
    {
        for (const VelmoraBoardTask& task : c.boardSnapshot().tasks)
            if (task.id() == id)
                return &task;
        return nullptr;
    }

    testing::CoordinatorHarness h;
};

// Lists the threads backwards: threads(3) gives t003, t002, t001, all with one update time. The
// order seen in the results must then come from the ids and cannot be the order of arrival. The
// padding to three digits keeps text order equal to number order up to t999.
QList<CodexRuntimeThread> threads(int count, std::int64_t updatedAt = 100)
{
    QList<CodexRuntimeThread> list;
    for (int i = count; i > 0; --i)
        list.append(thread(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), updatedAt));
    return list;
}

// Builds pairs in which the weaker criterion points the other way. The grok task has the smaller
// id "a" and still follows codex task "b", so provider outweighs id. The later task is a grok one
// and still precedes codex, so time outweighs provider.
TEST(TaskOrder, NewestFirstThenProviderThenID)
{
    CodexTaskSnapshot a;
    a.id = "b";
    a.updatedAtEpochSeconds = 5;
    CodexTaskSnapshot grok = a;
    grok.provider = AgentProvider::grok;
    grok.id = "a";
    CodexTaskSnapshot later = grok;
    later.updatedAtEpochSeconds = 6;
    CodexTaskSnapshot sameProvider = a;
    sameProvider.id = "c";
    EXPECT_TRUE(boardTaskPrecedes(later, a));
    EXPECT_TRUE(boardTaskPrecedes(a, grok)); // codex before grok on equal times
    EXPECT_TRUE(boardTaskPrecedes(a, sameProvider));
    // A task must not precede itself: sorting algorithms need a strict order, and a comparison
    // that answers true for equal elements gives them undefined behaviour.
    EXPECT_FALSE(boardTaskPrecedes(a, a));
}

TEST_F(Board, TheTaskListKeeps16AndTheBoard500)
{
    RelayViewModel& c = connected();
    // The threads arrive as t020 down to t001 with equal times. Ordering by id before cutting
    // leaves t001 to t016; cutting first would have kept t020 to t005.
    fromWorker([&] { h.codex->onThreads(threads(20)); });
    ASSERT_TRUE(runEventLoopUntil([&] { return !c.tasks().isEmpty(); }));
    ASSERT_EQ(c.tasks().size(), 16);
    EXPECT_EQ(c.tasks().first().id, "t001");
    EXPECT_EQ(c.tasks().last().id, "t016");

    // The listing itself says it is complete, so the truncation flag here can come from nothing
    // but the cut from 501 to 500 cards. Exactly 500 in the next step fit and leave the flag
    // clear.
    fromWorker([&] { h.codex->onBoardThreads(threads(501), false); });
    deliverQueued();
    ASSERT_EQ(c.boardSnapshot().tasks.size(), 500);
    EXPECT_TRUE(c.boardSnapshot().isTruncated);
    EXPECT_EQ(c.boardSnapshot().tasks.last().id(), "t500");

    fromWorker([&] { h.codex->onBoardThreads(threads(500), false); });
    deliverQueued();
    EXPECT_EQ(c.boardSnapshot().tasks.size(), 500);
    EXPECT_FALSE(c.boardSnapshot().isTruncated);

    // Three cards are far below the limit, so the flag now comes from the listing's own statement
    // that it was cut short.
    fromWorker([&] { h.codex->onBoardThreads(threads(3), true); });
    deliverQueued();
    EXPECT_TRUE(c.codexBoardWasTruncated());
    EXPECT_TRUE(c.boardSnapshot().isTruncated);

    // Switched off, Codex leaves both lists.
    c.setProviderEnabled(AgentProvider::codex, false);
    // No event delivery stands between the switch and these checks: turning a provider off has to
    // empty the lists before the call returns.
    EXPECT_TRUE(c.tasks().isEmpty());
    EXPECT_TRUE(c.boardSnapshot().tasks.isEmpty());
}

TEST_F(Board, ARefreshWithoutChangesAnnouncesNothing)
{
    RelayViewModel& c = connected();
    fromWorker([&] { h.codex->onBoardThreads(threads(3), false); });
    deliverQueued();
    ASSERT_EQ(c.boardSnapshot().tasks.size(), 3);
    int announcements = 0;
    // Serves as the connection's context object. It is destroyed before the counter it updates and
    // before the fixture's coordinator, which ends the connection while the captured reference is
    // still valid.
    QObject counter;
    QObject::connect(&c, &RelayViewModel::stateChanged, &counter, [&] { ++announcements; });
    h.clock.setNowEpochMilliseconds(h.clock.nowEpochMilliseconds() + 5000); // only the generation time differs
    c.refreshPublishedState();
    c.refreshPublishedState();
    EXPECT_EQ(announcements, 0);
}

TEST_F(Board, DoneMarksAndAcknowledgementsReachTheBoard)
{
    RelayViewModel& c = connected();
    fromWorker([&] { h.codex->onBoardThreads({thread("a", 100), thread("b", 90)}, false); });
    deliverQueued();
    // A done mark holds the update time it was made for. Thread a is at 100 and marked at 100, so
    // it is done; b is at 90 but marked at 1, so the mark no longer applies.
    c.setBoardDoneRevisions({{"a", 100}, {"b", 1}});
    EXPECT_TRUE(card(c, "a")->isDone);
    EXPECT_FALSE(card(c, "b")->isDone); // marked for an older update
}

TEST_F(Board, TheWorktreeInventoryChangesOnlyAfterTheFirstBoardListing)
{
    VelmoraWorktreeInventory scanned;
    scanned.state = VelmoraWorktreeInventory::State::ready;
    VelmoraWorktree w;
    w.id = "w";
    VelmoraWorktreeDetails details;
    details.activeTaskCount = 2;
    w.details = details;
    scanned.worktrees = {w};
    scanned.totalWorktreeCount = 1;

    RelayViewModel& c = connected();
    // No board listing has come in yet, so the coordinator cannot tell whether the two reported
    // active tasks are Codex's. The inventory therefore has to pass through unaltered, both on its
    // own and inside the board snapshot.
    c.setWorktreeInventory(scanned);
    EXPECT_EQ(c.worktreeInventory(), scanned);
    EXPECT_EQ(c.boardSnapshot().worktreeInventory, scanned);

    // An empty listing counts as the first listing as well. It states that Codex has no tasks,
    // which is different from not having heard yet.
    fromWorker([&] { h.codex->onBoardThreads({}, false); });
    deliverQueued();
    // The scan still reports activity that no Codex task shows: a quiet period begins.
    EXPECT_EQ(c.worktreeInventory().worktrees[0].details->codexQuietPeriodPending, true);
    EXPECT_EQ(c.boardSnapshot().worktreeInventory, c.worktreeInventory());
}

TEST_F(Board, ThePublishedStateAnnouncesOnlyThePartsThatChanged)
{
    RelayViewModel& c = connected();
    VelmoraPublishedState& state = *c.publishedState();
    QStringList announced;
    QObject receiver;
    // Returns one slot per signal. The part name is captured by value, since the parameter is gone
    // once record returns, while the list is shared by reference between the slots.
    const auto record = [&](const char* part) { return [&announced, part] { announced << QString::fromLatin1(part); }; };
    QObject::connect(&state, &VelmoraPublishedState::tasksChanged, &receiver, record("tasks"));
    QObject::connect(&state, &VelmoraPublishedState::usageChanged, &receiver, record("usage"));
    QObject::connect(&state, &VelmoraPublishedState::boardSnapshotChanged, &receiver, record("board"));
    QObject::connect(&state, &VelmoraPublishedState::worktreeInventoryChanged, &receiver, record("inventory"));
    QObject::connect(&state, &VelmoraPublishedState::connectionsChanged, &receiver, record("connections"));
    QObject::connect(&state, &VelmoraPublishedState::enabledProvidersChanged, &receiver, record("providers"));
    QObject::connect(&state, &VelmoraPublishedState::resetChanged, &receiver, record("reset"));
    EXPECT_TRUE(state.connections().isConnected);

    // A worktree scan: the inventory and the board that carries it, nothing else.
    VelmoraWorktreeInventory scanned;
    scanned.state = VelmoraWorktreeInventory::State::ready;
    scanned.totalWorktreeCount = 2;
    c.setWorktreeInventory(scanned);
    // Sorted because the order of the signals is not part of what is tested. Duplicates are left
    // in on purpose here: one scan may announce the inventory and the board once apiece, and a
    // second signal would fail the comparison.
    announced.sort();
    EXPECT_EQ(announced, (QStringList{"board", "inventory"}));
    EXPECT_EQ(state.worktreeInventory(), c.worktreeInventory());
    EXPECT_EQ(state.boardSnapshot(), c.boardSnapshot());

    // A Codex usage update: the usage alone.
    announced.clear();
    CodexUsageSnapshot usage = CodexUsageSnapshot::unavailable(QStringLiteral("Weekly limit"), 50);
    fromWorker([&] { h.codex->onUsage(usage); });
    deliverQueued();
    EXPECT_EQ(announced, (QStringList{"usage"}));
    EXPECT_EQ(state.usage(AgentProvider::codex, 0), c.usage());

    // Codex threads: the task list and the board.
    announced.clear();
    fromWorker([&] { h.codex->onBoardThreads(threads(2), false); });
    deliverQueued();
    fromWorker([&] { h.codex->onThreads(threads(2)); });
    deliverQueued();
    // The task list appears after the rollouts were looked up, which takes more than one turn of
    // the event loop, so delivering the queued calls once is not enough.
    runEventLoopUntil([&] { return state.tasks().size() == 2; });
    // Two deliveries and the enrichment that follows a board listing may signal the same part more
    // than once. What matters here is which parts were announced, not how often.
    announced.removeDuplicates();
    announced.sort();
    EXPECT_EQ(announced, (QStringList{"board", "tasks"}));
    EXPECT_EQ(state.tasks(), c.tasks());
    EXPECT_EQ(state.boardSnapshot(), c.boardSnapshot());

    // The same threads again announce nothing.
    announced.clear();
    fromWorker([&] { h.codex->onBoardThreads(threads(2), false); });
    deliverQueued();
    EXPECT_TRUE(announced.isEmpty()) << announced.join(u',').toStdString();

    // Reset credits: the reset data alone.
    CodexResetCreditsSnapshot credits;
    credits.source = QStringLiteral("Codex");
    credits.availableCount = 2;
    fromWorker([&] { h.codex->onResetCredits(credits); });
    deliverQueued();
    EXPECT_EQ(announced, (QStringList{"reset"}));
    // Both values are dereferenced just below, so a missing one has to end the test here.
    ASSERT_TRUE(state.reset() && c.resetSnapshot());
    EXPECT_EQ(state.reset()->credits, c.resetSnapshot()->credits);
    EXPECT_EQ(state.reset()->signal, c.resetSnapshot()->signal);
}

TEST_F(Board, ThreadListsTakeTheirActivityAndAnswersFromTheRollouts)
{
    addRollout("running", testing::taskEventLine("task_started") + '\n');
    addRollout("done", testing::taskEventLine("task_started") + '\n' + testing::finalAnswerLine("a1", "All done") + '\n'
                           + testing::taskEventLine("task_complete") + '\n');
    RelayViewModel& c = connected();

    // The app-server lists both threads as "notLoaded", which says nothing about their activity.
    // The phases checked below must therefore come from the logs: a start without a completion
    // reads as thinking, a start followed by an answer and a completion as complete.
    const QList<CodexRuntimeThread> listed{thread("running", 100, "notLoaded"), thread("done", 100, "notLoaded")};
    fromWorker([&] { h.codex->onThreads(listed); });
    ASSERT_TRUE(runEventLoopUntil([&] { return c.tasks().size() == 2; }));
    EXPECT_EQ(published(c, "running")->phase, CodexTaskPhase::thinking);
    const CodexTaskSnapshot* done = published(c, "done");
    EXPECT_EQ(done->phase, CodexTaskPhase::complete);
    ASSERT_TRUE(done->replyPreview);
    EXPECT_EQ(done->replyPreview->text, "All done");
    EXPECT_EQ(c.speechFinalResponseCache().value("done").response->text, "All done");
    // A thread that is still running gets no cache entry, because its final answer is yet to come.
    EXPECT_FALSE(c.speechFinalResponseCache().contains("running"));

    // The board's listing shows the same once its enrichment came back.
    fromWorker([&] { h.codex->onBoardThreads(listed, false); });
    // The board first shows the listing as it came and then the enriched one. Waiting for both the
    // phase and the end of the enrichment keeps the checks below from reading the first of these.
    ASSERT_TRUE(runEventLoopUntil([&] {
        const VelmoraBoardTask* running = card(c, "running");
        return running && running->task.phase == CodexTaskPhase::thinking && !c.isBoardEnrichmentRunning();
    }));
    ASSERT_TRUE(card(c, "done")->task.replyPreview);
    EXPECT_EQ(card(c, "done")->task.replyPreview->text, "All done");
    // The cached thread is the resolved one: its status has changed from the listed "notLoaded" to
    // "active". This is what a following listing is overlaid with.
    EXPECT_EQ(c.boardResolvedThreadCache().value("running").statusType, "active");

    // A new listing is overlaid with the resolved threads at once.
    fromWorker([&] { h.codex->onBoardThreads(listed, false); });
    deliverQueued();
    EXPECT_EQ(card(c, "running")->task.phase, CodexTaskPhase::thinking);

    // A reset drops the pending enrichment and whatever the running one answers.
    c.resetBoardSessionState(c.sessionStateReader());
    EXPECT_FALSE(c.pendingBoardEnrichment());
    EXPECT_FALSE(c.isBoardEnrichmentRunning());
    EXPECT_TRUE(c.boardResolvedThreadCache().isEmpty());
}

TEST_F(Board, AnEmptyThreadListEmptiesTheTasksAndStampsTheWatchdog)
{
    RelayViewModel& c = connected();
    fromWorker([&] { h.codex->onThreads(threads(2)); });
    ASSERT_TRUE(runEventLoopUntil([&] { return c.tasks().size() == 2; }));
    // The step of 1.5 s stays below the 2 s between passes, so no further pass runs, yet it moves
    // the clock off the time of the first list. The stamp checked below can then belong only to
    // the empty list.
    h.clock.advance(1500ms);
    const qsizetype publications = h.loops.publications.size();
    fromWorker([&] { h.codex->onThreads({}); });
    ASSERT_TRUE(runEventLoopUntil([&] { return c.tasks().isEmpty(); }));
    EXPECT_EQ(c.lastResponseAt(), h.clock.monotonic());
    EXPECT_GT(h.loops.publications.size(), publications);
}

TEST_F(Board, ThreadRefreshesFollowTheThreadSourceAndTheConnection)
{
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    RelayViewModel& idle = h.make();
    // This coordinator was made but not connected. Although the provider is enabled, the request
    // must not reach the client.
    idle.requestCodexThreadRefresh();
    EXPECT_EQ(h.codex->threadRequests, 0);

    h.defaults->set(QStringLiteral("threadSource"), QStringLiteral("pinned"));
    RelayViewModel& c = connected();
    // The first poll pass read the pinned threads.
    ASSERT_TRUE(runEventLoopUntil([&] { return !h.codex->threadReads.isEmpty(); }));
    // With the pinned source a refresh reads the threads one by one and asks for no list. Growth
    // of the reads, with the list requests still at 0 at the end, shows that both the first pass
    // and the explicit refresh took that path.
    const qsizetype reads = h.codex->threadReads.size();
    c.requestCodexThreadRefresh();
    ASSERT_TRUE(runEventLoopUntil([&] { return h.codex->threadReads.size() > reads; }));
    EXPECT_EQ(h.codex->threadRequests, 0);
}

TEST_F(Board, PinnedCodexTasksComeFirstInTheirOwnOrder)
{
    h.defaults->set(QStringLiteral("threadSource"), QStringLiteral("pinned"));
    RelayViewModel& c = connected();
    fromWorker([&] { h.codex->onThreads({thread("old", 10), thread("new", 50)}); });
    ASSERT_TRUE(runEventLoopUntil([&] { return c.tasks().size() == 2; }));
    // The thread updated at 10 stays ahead of the one updated at 50. Newest-first ordering would
    // turn them round, so pinned tasks must keep the order in which they were delivered.
    EXPECT_EQ(c.tasks()[0].id, "old");
    EXPECT_EQ(c.tasks()[1].id, "new");
}

// A Codex list that names one thread twice gives one task: the task list, the board and the
// published content state each hold the thread once, as its first listing has it.
TEST_F(Board, AThreadListedTwiceInOneCodexListIsOneTask)
{
    RelayViewModel& c = connected();
    // The repeat is older than the thread between the two. Keeping the first listing gives times
    // 30 and 20, thus "twice once"; keeping the last would give 20 and 10, thus "once twice". The
    // order alone shows which listing was kept.
    const QList<CodexRuntimeThread> listed{thread("twice", 30), thread("once", 20), thread("twice", 10)};
    fromWorker([&] {
        h.codex->onThreads(listed);
        h.codex->onBoardThreads(listed, false);
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return !c.tasks().isEmpty() && !c.boardSnapshot().tasks.isEmpty(); }));
    deliverQueued();
    QStringList tasks;
    for (const CodexTaskSnapshot& task : c.tasks())
        tasks << task.id;
    QStringList board;
    for (const auto& card : c.boardSnapshot().tasks)
        board << card.id();
    EXPECT_EQ(tasks.join(u' ').toStdString(), "twice once");
    EXPECT_EQ(board.join(u' ').toStdString(), "twice once");
}

// The task list and the board order identifiers alike, by the scalar values of their composed
// forms: U+FFFD comes before an emoji (whose first UTF-16 unit is a lower surrogate), and the
// composed and the decomposed "café" are one identifier that keeps its order of arrival.
TEST_F(Board, TheTaskListAndTheBoardOrderIdentifiersByTheirComposedScalars)
{
    // The two spellings differ as stored text: the first has U+00E9, the second an "e" followed by
    // U+0301. Compared without composing, the plain "e" would put the second spelling first.
    const QString composed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    const QString replacement = QStringLiteral("\uFFFD");
    const QString emoji = QStringLiteral("\U0001F600");
    // Equal times and one provider leave the id to decide. In UTF-16 the emoji starts with the
    // unit 0xD83D, which is below 0xFFFD, but its scalar value 0x1F600 is above it. A comparison
    // by units would therefore put the emoji before the replacement character.
    const QList<CodexRuntimeThread> listed{thread(emoji, 40), thread(replacement, 40), thread(composed, 40),
                                           thread(decomposed, 40)};
    const QStringList expected{composed, decomposed, replacement, emoji};

    RelayViewModel& c = connected();
    fromWorker([&] {
        h.codex->onThreads(listed);
        h.codex->onBoardThreads(listed, false);
    });
    // Waits for four entries in both lists: the two spellings tie in the ordering, yet neither
    // thread is dropped as a duplicate of the other.
    ASSERT_TRUE(runEventLoopUntil([&] { return c.tasks().size() == 4 && c.boardSnapshot().tasks.size() == 4; }));
    QStringList tasks;
    for (const CodexTaskSnapshot& task : c.tasks())
        tasks << task.id;
    QStringList cards;
    for (const VelmoraBoardTask& card : c.boardSnapshot().tasks)
        cards << card.id();
    EXPECT_EQ(tasks, expected);
    EXPECT_EQ(cards, expected);
}

TEST_F(Board, ResetCreditsWithoutAStoredSignalWaitForTheResetUpdate)
{
    RelayViewModel& c = connected();
    CodexResetCreditsSnapshot credits;
    credits.source = QStringLiteral("Codex");
    credits.availableCount = 2;
    const qsizetype publications = h.loops.publications.size();
    fromWorker([&] { h.codex->onResetCredits(credits); });
    deliverQueued();
    ASSERT_TRUE(c.resetSnapshot());
    // Credits arrived with no signal to go with them, so the coordinator fills in a placeholder
    // stamped with the current time and publishes at once instead of holding the credits back.
    EXPECT_EQ(c.resetSnapshot()->signal.message, QStringLiteral("Awaiting reset update"));
    EXPECT_EQ(c.resetSnapshot()->signal.availability, CodexResetSignalAvailability::unavailable);
    EXPECT_EQ(c.resetSnapshot()->signal.fetchedAtEpochSeconds, h.clock.nowEpochSeconds());
    EXPECT_EQ(c.resetSnapshot()->credits, credits);
    EXPECT_GT(h.loops.publications.size(), publications);

    // The next report keeps the signal and takes the new credits.
    h.clock.advance(1s);
    credits.availableCount = 1;
    fromWorker([&] { h.codex->onResetCredits(credits); });
    deliverQueued();
    EXPECT_EQ(c.resetSnapshot()->credits.availableCount, 1);
    // The clock moved on by one second but the placeholder keeps its first stamp, hence now minus
    // 1. New credits must not make an old signal look freshly fetched.
    EXPECT_EQ(c.resetSnapshot()->signal.fetchedAtEpochSeconds, h.clock.nowEpochSeconds() - 1);
}

// ---- Poll loop and watchdog ----

TEST_F(Board, EveryPassKeepsTheResetSignalAndPublishesOnlyAChange)
{
    int loads = 0;
    // The loader answers inside the call, before it returns. The first pass thus has a signal to
    // store by the time the coordinator is handed back, and no event delivery is needed before the
    // checks.
    CodexResetSignalFeed feed(CodexResetSignalFeed::Source::forBaseURL(QUrl(QStringLiteral("https://resets.example.test"))),
                              [&](std::function<void(CodexResetSignalFeed::LoadResult)> done) {
                                  ++loads;
                                  done(QByteArray("{}"));
                              },
                              h.clock);
    h.resetSignalFeed = &feed;
    RelayViewModel& c = connected();
    ASSERT_EQ(loads, 1);
    ASSERT_TRUE(c.resetSnapshot());
    EXPECT_EQ(c.resetSnapshot()->signal, feed.currentSnapshot());
    // The mirror case of credits without a signal: here the signal came first, and the credits are
    // a placeholder until the client reports some.
    EXPECT_EQ(c.resetSnapshot()->credits.message, QStringLiteral("Waiting for the Mac relay."));
    EXPECT_EQ(c.resetSnapshot()->credits.source, QStringLiteral("Codex"));
    EXPECT_EQ(c.resetSnapshot()->credits.availability, CodexResetCreditsAvailability::unavailable);

    // The feed answers from its cache: the same signal is neither stored nor published again.
    const qsizetype publications = h.loops.publications.size();
    // Three passes take 6 s without an answer from the app-server. That stays under the watchdog's
    // 12 s, so no reconnect adds a publication of its own. With the pass made on connecting, the
    // thread requests come to 4.
    for (int pass = 0; pass < 3; ++pass)
        h.clock.advance(2s);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(h.codex->threadRequests, 4); // the passes went on
    EXPECT_EQ(h.loops.publications.size(), publications);
}

TEST_F(Board, EachPassAsksForThreadsBoardAndUsageOnItsOwnRhythm)
{
    RelayViewModel& c = connected();
    ASSERT_TRUE(c.isPolling());
    EXPECT_EQ(h.codex->threadRequests, 1); // the first pass runs at once
    EXPECT_EQ(h.codex->boardRequests, 1);
    EXPECT_EQ(h.codex->usageRequests, 1);
    // The app-server answers every pass with a board listing, so the watchdog stays quiet.
    const auto pass = [&] {
        // The clock moves first, so the pass sends its requests, and the listing answers them
        // afterwards. That leaves 2 s of silence at the next pass, well inside the watchdog's
        // limit.
        h.clock.advance(2s);
        fromWorker([&] { h.codex->onBoardThreads({}, false); });
        deliverQueued();
    };
    // Pass n runs 2 × (n − 1) seconds after connecting, so the thirtieth comes at 58 s, still
    // within the minute of the first usage request. The pass after the loop comes at 60 s and may
    // ask again.
    for (int passes = 2; passes <= 30; ++passes) {
        pass();
        EXPECT_EQ(h.codex->threadRequests, passes);
        EXPECT_EQ(h.codex->boardRequests, passes);
        EXPECT_EQ(h.codex->usageRequests, 1); // at most once a minute
    }
    pass(); // 60 s after the first request
    EXPECT_EQ(h.codex->usageRequests, 2);
    EXPECT_TRUE(c.isConnected());

    // Starting again leaves one loop.
    c.connect(*c.currentConfiguration());
    deliverQueued();
    // Counted after the second connect, so a pass made by connecting itself does not matter. If
    // the earlier loop were still alive, the next 2 s would add two requests instead of one.
    const int requests = h.codex->threadRequests;
    pass();
    EXPECT_EQ(h.codex->threadRequests, requests + 1);
}

// Runs three connections for 12 s in total and looks at the pass made at that moment. Silence is
// measured from the connection or from the last answer, and the limit is inclusive: 12.0 s
// restarts, 11.9 s does not.
TEST_F(Board, TheWatchdogRestartsASilentAppServerAfter12Seconds)
{
    struct Case {
        const char* name;
        // Zero stands for no thread list at all, which leaves the connection itself as the start
        // of the silence.
        std::chrono::milliseconds stampAfter; // a thread list arrives this long after connecting
        bool sending;
        bool restarts;
    };
    const Case cases[] = {
        {"silent for 12.0 s", 0ms, false, true},
        {"silent for 11.9 s", 100ms, false, false},
        {"sending a clean-up request", 0ms, true, false},
    };
    for (const Case& test : cases) {
        // Hides the fixture's harness on purpose: a fresh clock, client and set of recorded
        // reconnects per case keep one case's time and restarts out of the next.
        testing::CoordinatorHarness h;
        RelayViewModel& c = connectedCoordinator(h);
        if (test.sending)
            c.setTidewardenCodexSignalState(TidewardenCodexSignalState::sending);
        // Passes run every 2 s from the connection on; a thread list may come in between.
        h.clock.advance(test.stampAfter);
        if (test.stampAfter > 0ms) {
            fromWorker([&] { h.codex->onThreads({}); });
            deliverQueued();
        }
        // Brings every case to exactly 12 s after connecting, where the sixth timed pass falls.
        // With a list at 100 ms the pass then sees 12.0 − 0.1 = 11.9 s of silence.
        h.clock.advance(12s - test.stampAfter);
        EXPECT_EQ(h.loops.reconnects.contains(QStringLiteral("The Codex app-server stopped responding.")), test.restarts)
            << test.name;
        EXPECT_EQ(c.isConnected(), !test.restarts) << test.name;
        if (test.restarts) {
            ASSERT_FALSE(h.loops.reconnectDelays.isEmpty()) << test.name;
            EXPECT_EQ(h.loops.reconnectDelays.last(), std::optional<std::chrono::milliseconds>(1s));
            EXPECT_EQ(h.codex->disconnects, 1);
            // The restart must also close the gate for reset credits, which is tied to the
            // connection that has just ended.
            EXPECT_FALSE(c.resetCreditsConnectionGate().currentID);
            EXPECT_TRUE(c.isPolling()); // the loop keeps running and skips Codex
            const int requests = h.codex->threadRequests;
            h.clock.advance(2s);
            EXPECT_EQ(h.codex->threadRequests, requests);
        }
        if (test.sending) {
            // The pause of the watchdog is not a longer limit: after 72 s of silence in all, a
            // connection with a clean-up request under way is still up.
            h.clock.advance(60s);
            EXPECT_TRUE(c.isConnected());
        }
    }
}

TEST_F(Board, WithCodexOffAPassStillServesTheOtherProviders)
{
    RelayViewModel& c = connected();
    c.setProviderEnabled(AgentProvider::codex, false);
    const int requests = h.codex->threadRequests;
    h.clock.advance(2s);
    EXPECT_EQ(h.codex->threadRequests, requests);
    // The stamp shows that a pass got as far as the Claude usage check, while the Codex request
    // count above stands still.
    EXPECT_TRUE(c.lastClaudeUsageRefreshCheckAt());
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// Records the threads it is asked to make documents of and makes one of each.
struct DocumentSpeechUploads final : RelaySpeechUploads {
    // Mutable because the interface makes speechDocument const, and the calls still have to be
    // recorded.
    mutable QList<CodexRuntimeThread> asked;

    QCoro::Task<void> configure(QString, QString) override { co_return; }
    // Uploads are reported as not ready throughout, so the documents obtained in the tests show
    // that making one does not depend on uploading.
    bool isUploadReady() const override { return false; }
    QCoro::Task<bool> setUploadsEnabled(bool, qint64) override { co_return false; }
    void enqueueReply(const QString&, const QString&, const CodexFinalResponse&) override {}
    QCoro::Task<void> applyStreamedRecipients(QList<CodexSpeechRecipient>) override { co_return; }
    QCoro::Task<void> resumePendingUploads() override { co_return; }
    void cancelPendingWork() override {}
    // Dereferences the final response without a check, so the coordinator may call this only for a
    // thread that has one. The tests for tasks without an answer therefore expect no call at all.
    std::shared_ptr<const CodexSpeechDocument> speechDocument(const CodexRuntimeThread& thread) const override
    {
        asked.append(thread);
        CodexSpeechDocument document;
        document.threadID = thread.id;
        document.title = thread.title;
        document.responseID = thread.latestFinalResponse->id;
        document.speechText = thread.latestFinalResponse->text;
        return std::make_shared<const CodexSpeechDocument>(document);
    }
};

// The task carries no reply, which forces speechDocument to find the answer in the cache or in the
// log. The title "Task done" for id "done" differs from the listed thread's, so a test can see
// which of the two a document was made from.
CodexTaskSnapshot codexTask(const QString& id, std::int64_t updatedAt, AgentProvider provider = AgentProvider::codex)
{
    CodexTaskSnapshot task;
    task.id = id;
    task.title = QStringLiteral("Task ") + id;
    task.updatedAtEpochSeconds = updatedAt;
    task.provider = provider;
    task.workingDirectory = QStringLiteral("/work/") + id;
    return task;
}

class SpeechDocument : public Board {
protected:
    // The coordinator is made inside the test body, after SetUp, and so finds the double already
    // in place.
    void SetUp() override { h.speechUploads = &uploads; }
    DocumentSpeechUploads uploads;
};

TEST_F(SpeechDocument, TheCachedReplyOfTheTasksUpdateTimeIsUsedWithoutReadingTheRollout)
{
    addRollout("done", testing::taskEventLine("task_started") + '\n' + testing::finalAnswerLine("a1", "All done") + '\n'
                           + testing::taskEventLine("task_complete") + '\n');
    RelayViewModel& c = connected();
    fromWorker([&] { h.codex->onThreads({thread("done", 100, "notLoaded")}); });
    ASSERT_TRUE(runEventLoopUntil([&] { return c.speechFinalResponseCache().contains("done"); }));

    // The rollout now holds a newer answer; the cache entry for update time 100 still answers.
    testing::writeBytes(h.codexHome() + "/sessions/rollout-done.jsonl", testing::finalAnswerLine("a2", "Newer") + '\n', true);
    const auto cached = testing::await(c.speechDocument(codexTask("done", 100)));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->responseID, "a1");
    EXPECT_EQ(cached->speechText, "All done");
    ASSERT_EQ(uploads.asked.size(), 1);
    // The thread handed over is rebuilt from the task and the answer that was found. It has the
    // task's title and folder, a neutral "notLoaded" status, no flags and no start time, whatever
    // the listing said.
    const CodexRuntimeThread& made = uploads.asked.first();
    EXPECT_EQ(made.id, "done");
    EXPECT_EQ(made.title, "Task done");
    EXPECT_EQ(made.updatedAtEpochSeconds, 100);
    EXPECT_EQ(made.workingDirectory, QString("/work/done"));
    EXPECT_EQ(made.statusType, "notLoaded");
    EXPECT_TRUE(made.activeFlags.isEmpty());
    EXPECT_FALSE(made.startedAtEpochSeconds);

    // Another update time reads the rollout, and what it reads stays out of the cache.
    const auto read = testing::await(c.speechDocument(codexTask("done", 101)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->responseID, "a2");
    EXPECT_EQ(c.speechFinalResponseCache().value("done").response->id, "a1");
}

TEST_F(SpeechDocument, AnUncachedTaskIsReadFromItsWholeRolloutLog)
{
    // The answer lies more than 2 MiB before the end of the log.
    addRollout("long", testing::taskEventLine("task_started") + '\n' + testing::finalAnswerLine("a1", "Early answer") + '\n'
                           + testing::noiseLine(3 * 1024 * 1024) + '\n' + testing::taskEventLine("task_complete") + '\n');
    addRollout("silent", testing::taskEventLine("task_started") + '\n' + testing::taskEventLine("task_complete") + '\n');
    RelayViewModel& c = connected();

    // The 3 MiB line lies between the answer and the end, so reading just the last part of the log
    // would find a completion without any answer. Nothing was listed beforehand, so the cache
    // cannot help either.
    const auto document = testing::await(c.speechDocument(codexTask("long", 100)));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->speechText, "Early answer");
    EXPECT_FALSE(c.speechFinalResponseCache().contains("long"));

    // Without an answer, and for other providers, there is no document and none is made.
    uploads.asked.clear();
    EXPECT_FALSE(testing::await(c.speechDocument(codexTask("silent", 100))));
    // This id has no row in the state database, so there is not even a log to open. The result is
    // the same empty one as for a log without an answer.
    EXPECT_FALSE(testing::await(c.speechDocument(codexTask("missing", 100))));
    // Uses the id whose log does hold an answer, so it is the provider that rules the document out
    // and not a missing log.
    EXPECT_FALSE(testing::await(c.speechDocument(codexTask("long", 100, AgentProvider::claude))));
    EXPECT_TRUE(uploads.asked.isEmpty());
}

TEST_F(Board, WithoutASpeechControllerThereIsNoSpeechDocument)
{
    // The log has an answer to offer, which leaves the missing speech controller as the reason for
    // the empty result.
    addRollout("done", testing::finalAnswerLine("a1", "All done") + '\n');
    RelayViewModel& c = connected();
    EXPECT_FALSE(testing::await(c.speechDocument(codexTask("done", 100))));
}

// Completion acknowledgements as the sync delivers them.
struct SyncedReceipts final : RelayCompletionReceipts {
    // Empty until a test fills it. The coordinator then gets null, which means that nothing has
    // been synced yet and differs from a set of receipts that is empty.
    std::optional<VelmoraCompletionReceipts> snapshot;
    const VelmoraCompletionReceipts* receiptSnapshot() const override { return snapshot ? &*snapshot : nullptr; }
};

TEST_F(Board, EachPassTakesTheAcknowledgedCompletionsFromTheSyncedReceipts)
{
    SyncedReceipts receipts;
    h.completionReceipts = &receipts;
    RelayViewModel& c = connected();
    QList<CodexRuntimeThread> finished{thread("a", 100), thread("b", 90)};
    // No logs exist in this test, so the threads bring their answers along; these make the cards
    // complete, the phase to which an acknowledgement belongs. The "-reply" ids and the times
    // taken from the threads keep the two answers apart.
    for (CodexRuntimeThread& t : finished)
        t.latestFinalResponse = CodexFinalResponse{t.id + "-reply", "Done.", t.updatedAtEpochSeconds};
    fromWorker([&] { h.codex->onBoardThreads(finished, false); });
    ASSERT_TRUE(runEventLoopUntil([&] { return card(c, "b") && !c.isBoardEnrichmentRunning(); }));
    ASSERT_EQ(card(c, "b")->task.phase, CodexTaskPhase::complete);
    c.setAcknowledgedCompletions({{"a", 100}});

    // Before any receipts arrive the pass leaves the acknowledgements alone.
    c.pollOnce();
    EXPECT_EQ(c.acknowledgedCompletions(), (QHash<QString, std::int64_t>{{"a", 100}}));

    const std::int64_t now = h.clock.nowEpochSeconds();
    // Two receipts for b, at 80 and 90, expire in 60 s, and the one for a expired a second ago.
    // The greater time wins for b, giving 90. The entry for a that was set by hand goes too,
    // because received receipts replace the whole set and are not merged into it.
    receipts.snapshot = VelmoraCompletionReceipts{{{"b", 80, now + 60}, {"b", 90, now + 60}, {"a", 100, now - 1}}};
    c.pollOnce();
    // The latest unexpired completion per task; the expired one is gone.
    EXPECT_EQ(c.acknowledgedCompletions(), (QHash<QString, std::int64_t>{{"b", 90}}));
    // Task b was completed at 90 and is acknowledged up to 90, so it counts as read. Task a lost
    // its acknowledgement and is unread again.
    EXPECT_TRUE(card(c, "b")->task.isCompletionRead);
    EXPECT_FALSE(card(c, "a")->task.isCompletionRead);

    // Unchanged receipts announce nothing.
    int announcements = 0;
    QObject::connect(&c, &RelayViewModel::stateChanged, [&] { ++announcements; });
    c.pollOnce();
    EXPECT_EQ(announcements, 0);

    // Once the receipt expires it no longer counts.
    h.clock.advance(std::chrono::seconds(61));
    // The receipts themselves are unchanged, but the clock is 61 s on and they were good for 60.
    // Expiry thus has to be judged anew on each pass and not once on arrival.
    c.pollOnce();
    EXPECT_TRUE(c.acknowledgedCompletions().isEmpty());
}

} // namespace
} // namespace velmora

#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

namespace velmora {
namespace {

// The answers carry the time 90, earlier than the threads' update time of 100. The cache is
// checked against the thread's time, so the two must not be mixed up.
CodexFinalResponse reply(const QString& id, const QString& text)
{
    return CodexFinalResponse{id, text, 90};
}

} // namespace

TEST_F(Board, FinalResponsesAreReadFromTheRolloutOncePerChangeOfAThread)
{
    const QByteArray finished = testing::taskEventLine("task_started") + '\n' + testing::finalAnswerLine("a1", "All done")
        + '\n' + testing::taskEventLine("task_complete") + '\n';
    addRollout("done", finished);
    addRollout("quiet", testing::taskEventLine("task_started") + '\n' + testing::taskEventLine("task_complete") + '\n');
    RelayViewModel& c = connected();

    // The rollout's answer replaces what the app-server listed; a log without one keeps the
    // app-server's answer.
    CodexRuntimeThread done = thread("done", 100, "notLoaded");
    done.latestFinalResponse = reply("app", "From the app-server");
    CodexRuntimeThread quiet = thread("quiet", 100, "notLoaded");
    quiet.latestFinalResponse = reply("q", "Quiet reply");
    fromWorker([&] { h.codex->onThreads({done, quiet}); });
    ASSERT_TRUE(runEventLoopUntil([&] { return c.tasks().size() == 2; }));
    ASSERT_TRUE(published(c, "done")->replyPreview);
    EXPECT_EQ(published(c, "done")->replyPreview->text, "All done");
    ASSERT_TRUE(published(c, "quiet")->replyPreview);
    EXPECT_EQ(published(c, "quiet")->replyPreview->text, "Quiet reply");
    ASSERT_TRUE(c.speechFinalResponseCache().contains("quiet"));
    // The entry exists but holds no response. It records that the log was read for this update
    // time and had no answer, so the log need not be read again, while the published task keeps
    // the app-server's reply.
    EXPECT_FALSE(c.speechFinalResponseCache().value("quiet").response);

    // The same list again is answered from the cache, not from the changed log.
    testing::writeBytes(h.codexHome() + "/sessions/rollout-done.jsonl", finished + testing::finalAnswerLine("a2", "Newer") + '\n');
    // (The running thread marks the moment this list was taken in; it is never read.)
    fromWorker([&] { h.codex->onThreads({done, quiet, thread("marker", 100, "active")}); });
    // The cached answer leaves "done" and "quiet" looking as they did, so nothing about them tells
    // when the list was taken in. Without the marker the checks below could pass on the earlier
    // state.
    ASSERT_TRUE(runEventLoopUntil([&] { return published(c, "marker") != nullptr; }));
    EXPECT_FALSE(c.speechFinalResponseCache().contains("marker"));
    ASSERT_TRUE(published(c, "done")->replyPreview);
    EXPECT_EQ(published(c, "done")->replyPreview->text, "All done");
    EXPECT_EQ(c.speechFinalResponseCache().value("done").response->id, "a1");

    // A changed thread is read again.
    CodexRuntimeThread changed = done;
    changed.updatedAtEpochSeconds = 101;
    fromWorker([&] { h.codex->onThreads({changed, quiet}); });
    // The update time is the cache key's second half: 100 no longer matches 101, so the log is
    // read again and the answer a2, in the file since the step before, comes into view.
    ASSERT_TRUE(runEventLoopUntil([&] { return c.speechFinalResponseCache().value("done").updatedAtEpochSeconds == 101; }));
    EXPECT_EQ(c.speechFinalResponseCache().value("done").response->id, "a2");

    // A list without them keeps no entry for them.
    fromWorker([&] { h.codex->onThreads({thread("other", 102, "active")}); });
    // Entries are kept just for threads in the latest list, which stops the cache from growing
    // with threads that have gone. The new thread is running and so gets no entry.
    ASSERT_TRUE(runEventLoopUntil([&] { return !c.speechFinalResponseCache().contains("done"); }));
    EXPECT_FALSE(c.speechFinalResponseCache().contains("quiet"));
    EXPECT_FALSE(c.speechFinalResponseCache().contains("other"));
}

TEST_F(Board, BoardListsArrivingDuringAnEnrichmentCollapseIntoTheNewest)
{
    RelayViewModel& c = connected();
    const QList<CodexRuntimeThread> first{thread("one", 100)};
    const QList<CodexRuntimeThread> second{thread("two", 101)};
    const QList<CodexRuntimeThread> third{thread("three", 102), thread("four", 103)};
    const int before = c.boardEnrichmentRevision();
    // All three lists are sent before any is delivered, so the second and third arrive while the
    // first is being enriched. The third has to displace the second as the pending one.
    fromWorker([&] {
        h.codex->onBoardThreads(first, false);
        h.codex->onBoardThreads(second, false);
        h.codex->onBoardThreads(third, true);
    });
    deliverQueued();
    ASSERT_TRUE(runEventLoopUntil([&] { return !c.isBoardEnrichmentRunning(); }));
    // The revision goes up with each listing received, including those that are never applied. A
    // result for an older revision can thereby be told from a current one.
    EXPECT_EQ(c.boardEnrichmentRevision(), before + 3);
    EXPECT_FALSE(c.pendingBoardEnrichment());
    // Only the newest list was applied.
    QStringList resolved = c.boardResolvedThreadCache().keys();
    // The key order of the cache carries no meaning, so it is sorted before comparing.
    resolved.sort();
    EXPECT_EQ(resolved, (QStringList{"four", "three"}));
    ASSERT_EQ(c.codexBoardTasks().size(), 2);
    EXPECT_TRUE(c.codexBoardWasTruncated());

    // An empty list is resolved and applied too.
    fromWorker([&] { h.codex->onBoardThreads({}, false); });
    deliverQueued();
    // The emptied cache is part of the condition because the enrichment flag alone could be clear
    // before the empty list has been applied.
    ASSERT_TRUE(runEventLoopUntil([&] { return !c.isBoardEnrichmentRunning() && c.boardResolvedThreadCache().isEmpty(); }));
    EXPECT_TRUE(c.codexBoardTasks().isEmpty());
    EXPECT_FALSE(c.codexBoardWasTruncated());
}

// Each listing comes twice, as listed and as enriched; a listing that repeats the last one in
// everything the tracker reads leaves the board tasks as they are, and any other change reaches them.
TEST_F(Board, ARepeatedBoardListingChangesTheBoardTasksWhereTheTrackerLooks)
{
    RelayViewModel& c = connected();
    QList<CodexRuntimeThread> listing{thread("run", 100, QStringLiteral("active")), thread("idle", 90)};
    const auto deliver = [&] {
        fromWorker([&] { h.codex->onBoardThreads(listing, false); });
        deliverQueued();
        // A failed assertion leaves this lambda, not the test; the step loop goes on and names the
        // step through its trace.
        ASSERT_TRUE(runEventLoopUntil([&] { return !c.isBoardEnrichmentRunning(); }));
        ASSERT_EQ(c.codexBoardTasks().size(), 2);
    };
    // Returns a copy, so the value stays good across later deliveries. For an unknown id it
    // records a failure and returns a default task, which lets the remaining checks run.
    const auto task = [&](const char* id) {
        for (const CodexTaskSnapshot& t : c.codexBoardTasks())
            if (t.id == QLatin1String(id))
                return t;
        ADD_FAILURE() << id;
        return CodexTaskSnapshot();
    };
    deliver();
    EXPECT_EQ(task("run").startedAtEpochSeconds, std::optional<std::int64_t>(90));
    EXPECT_EQ(task("run").phase, CodexTaskPhase::thinking);
    EXPECT_EQ(task("idle").startedAtEpochSeconds, std::nullopt);

    struct Step {
        const char* what;
        std::function<void(CodexRuntimeThread& run, CodexRuntimeThread& idle)> change;
        std::function<void()> expect;
    };
    const Step steps[] = {
        {"an idle thread's start time", [](auto&, auto& idle) { idle.startedAtEpochSeconds = 85; },
         [&] {
             // The listing now has a start time for the idle thread, but a start time is shown for
             // running tasks only. The running one must also keep its own and not pick up 85.
             EXPECT_EQ(task("idle").startedAtEpochSeconds, std::nullopt);
             EXPECT_EQ(task("run").startedAtEpochSeconds, std::optional<std::int64_t>(90));
         }},
        {"a running thread's start time", [](auto& run, auto&) { run.startedAtEpochSeconds = 95; },
         [&] { EXPECT_EQ(task("run").startedAtEpochSeconds, std::optional<std::int64_t>(95)); }},
        {"a running thread's flags", [](auto& run, auto&) { run.activeFlags = {QStringLiteral("waitingOnApproval")}; },
         [&] { EXPECT_EQ(task("run").phase, CodexTaskPhase::requiresInput); }},
        {"a title", [](auto&, auto& idle) { idle.title = QStringLiteral("Renamed"); },
         [&] { EXPECT_EQ(task("idle").title, QStringLiteral("Renamed")); }},
        {"a working folder", [](auto&, auto& idle) { idle.workingDirectory = QStringLiteral("/work/a"); },
         [&] { EXPECT_EQ(task("idle").workingDirectory, std::optional<QString>(QStringLiteral("/work/a"))); }},
        {"a finished run", [](auto& run, auto&) { run.statusType = QStringLiteral("idle"); },
         [&] {
             EXPECT_EQ(task("run").phase, CodexTaskPhase::complete);
             // The listing still carries the start time 95 set two steps of this thread earlier.
             // The task drops it because the run has ended, not because the value went away.
             EXPECT_EQ(task("run").startedAtEpochSeconds, std::nullopt);
         }},
    };
    // The steps build on one another in a single listing, so their order counts: the run has to
    // finish last, since the earlier steps need a running thread.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(listing[0], listing[1]);
        deliver();
        step.expect();
    }
}

// Every poll brings the board listing again, read afresh (equal threads in a list of its own). A
// listing equal to the last one leaves the board as it was, announcing nothing; a listing with a
// thread changed (also where its update time stays), added, removed, moved or named twice gives
// the board tasks that a tracker given every listing in full gives, and the board made of them.
TEST(BoardListing, AListingLikeTheLastKeepsTheBoardAndEveryChangeReachesIt)
{
    const auto base = [] {
        QList<CodexRuntimeThread> list;
        // Gives update times 100, 101, 102, 100, 101, 102 with t0 and t1 running. The repeated
        // times make the board fall back on ids, and both running and idle threads are there to be
        // changed.
        for (int i = 0; i < 6; ++i) {
            CodexRuntimeThread t = thread(QStringLiteral("t%1").arg(i), 100 + i % 3, i < 2 ? "active" : "idle");
            t.workingDirectory = QStringLiteral("/work/repo-%1").arg(i);
            list << t;
        }
        list[5].latestFinalResponse = CodexFinalResponse{QStringLiteral("a5"), QStringLiteral("Finished"), 101};
        return list;
    };
    // Moved threads and a second listing of one leave the board's cards as they were: it keeps its
    // own order and each thread's first listing.
    struct Case {
        const char* what;
        std::function<void(QList<CodexRuntimeThread>&)> change;
        // Says whether the cards should differ, not whether the listing does. Swapping t1 and t4
        // alters the listing, but both are at 101 and the id settles their order, so the cards
        // stay equal.
        bool boardChanges = true;
    };
    const QList<Case> cases{
        {"nothing", [](auto&) {}, false},
        {"a title, at the same update time", [](auto& l) { l[3].title = QStringLiteral("Renamed"); }},
        {"a thread starts, at the same update time", [](auto& l) { l[4].statusType = QStringLiteral("active"); }},
        {"a running thread finishes", [](auto& l) { l[0].statusType = QStringLiteral("idle"); }},
        {"a running thread waits for approval", [](auto& l) { l[1].activeFlags = {QStringLiteral("waitingOnApproval")}; }},
        {"a newer final response",
         [](auto& l) { l[5].latestFinalResponse = CodexFinalResponse{QStringLiteral("a6"), QStringLiteral("Again"), 101}; }},
        {"a thread updated", [](auto& l) { l[2].updatedAtEpochSeconds = 300; }},
        {"a thread added", [](auto& l) { l.insert(2, thread(QStringLiteral("new"), 200)); }},
        {"a thread removed", [](auto& l) { l.removeAt(3); }},
        {"two threads swapped", [](auto& l) { l.swapItemsAt(1, 4); }, false},
        {"a thread named twice",
         [](auto& l) {
             // The copy gets another title so that it would be noticed if the second listing won
             // over the first.
             CodexRuntimeThread again = l[2];
             again.title = QStringLiteral("Second listing");
             l.append(again);
         },
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        testing::CoordinatorHarness h;
        RelayViewModel& c = connectedCoordinator(h);
        // The tracker carries state from one listing to the next, so it has to live through the
        // whole case and be given the repeated listings as well.
        ThreadStatusTracker reference;
        QList<CodexTaskSnapshot> expected;
        const auto deliver = [&](const QList<CodexRuntimeThread>& listing) {
            // Copying a QList shares its storage, and a comparison could then succeed without
            // looking at the threads. Building it from iterators gives a list with storage of its
            // own, as a fresh answer from the app-server would have.
            const QList<CodexRuntimeThread> afresh(listing.cbegin(), listing.cend());
            fromWorker([&] { h.codex->onBoardThreads(afresh, false); });
            deliverQueued();
            ASSERT_TRUE(runEventLoopUntil([&] { return !c.isBoardEnrichmentRunning(); }));
            deliverQueued();
            // The reference sees each thread once, as its first listing has it.
            QList<CodexRuntimeThread> once;
            QHash<QString, bool> seen;
            // The lookup inserts false for a new id and exchange returns that old value while
            // storing true. The first listing of a thread is therefore taken and any later one
            // skipped.
            for (const CodexRuntimeThread& thread : listing)
                if (!std::exchange(seen[thread.id], true))
                    once << thread;
            expected = reference.update(once, h.clock.nowEpochSeconds());
        };
        const auto board = [&] {
            const QList<CodexTaskSnapshot> none;
            return testing::referenceBoard(
                {expected, none, none, c.agentActivity().tasks(), false, c.worktreeInventory(), {}, {}}, 0);
        };

        QList<CodexRuntimeThread> listing = base();
        deliver(listing);
        // The second delivery settles the state before the snapshot is taken, so that the listing
        // and its enrichment agree. What differs afterwards is due to the change of the case.
        deliver(listing);
        ASSERT_EQ(c.codexBoardTasks(), expected);
        const VelmoraBoardSnapshot before = c.boardSnapshot();
        ASSERT_EQ(before.tasks, board().tasks);

        int announcements = 0;
        QObject counter;
        QObject::connect(&c, &RelayViewModel::stateChanged, &counter, [&] { ++announcements; });
        test.change(listing);
        deliver(listing);
        // The assertions inside deliver end only the lambda. Without this check the case would go
        // on to compare a board that had not arrived.
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_EQ(c.codexBoardTasks(), expected);
        EXPECT_EQ(c.boardSnapshot().tasks, board().tasks);
        // Holds for the unchanged listing alone. A swap or a repeated thread makes the lists
        // unequal, so in those cases just the cards are compared and announcements are allowed.
        if (listing == base()) {
            EXPECT_EQ(c.boardSnapshot(), before);
            EXPECT_EQ(announcements, 0);
        }
        EXPECT_EQ(c.boardSnapshot().tasks != before.tasks, test.boardChanges);
    }
}

TEST_F(Board, AWorkingDirectoryNamesItsWorktreeByItsStandardizedPath)
{
    auto probe = std::make_shared<GitTidewardenProbe>();
    // Identifiers depend on this key, so the expected value has to be computed with the key of the
    // same probe. Any fixed key of this length would do for the comparison.
    probe->identifierKey = QByteArray(32, '\x5a');
    h.tidewardenProbe = probe;
    RelayViewModel& c = h.make();
    const QString expected = GitTidewardenProbe::identifier(u"/work/repo/feature", probe->identifierKey);
    struct Case {
        const char* path;
        std::optional<QString> identifier;
    };
    // The spellings of one folder come down to one path before it is turned into an identifier:
    // outer blanks, a closing slash, doubled slashes, "." and ".." are resolved, so
    // "/work/repo/other/../feature" becomes "/work/repo/feature". A relative or blank path names
    // no worktree.
    const QList<Case> cases{
        {"/work/repo/feature", expected},
        {"  /work/repo/feature/ \n", expected},
        {"/work/repo/other/../feature", expected},
        {"/work//repo/./feature", expected},
        {"work/repo/feature", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(c.worktreeIdentifier(QString::fromUtf8(test.path)), test.identifier);
    }

    // Without a probe nothing is named.
    testing::CoordinatorHarness other;
    EXPECT_EQ(other.make().worktreeIdentifier(QStringLiteral("/work/repo/feature")), std::nullopt);
}


// After every change the published list and board are what the whole inputs give, worked out the
// plain way, and the worktree of a working task's folder is active.
TEST_F(Board, EveryRefreshPublishesWhatItsInputsGive)
{
    auto probe = std::make_shared<GitTidewardenProbe>();
    probe->identifierKey = QByteArray(32, '\x5a');
    h.tidewardenProbe = probe;
    RelayViewModel& c = connected();

    const auto folder = [](int i) { return QStringLiteral("/work/repo-%1").arg(i); };
    // The worktree ids are made by the same probe that names a task's working folder, which is
    // what allows the coordinator to match the two. The details are present but empty, so that it
    // has a place to put the count of active tasks.
    const auto scanned = [&](int count) {
        VelmoraWorktreeInventory inventory;
        inventory.state = VelmoraWorktreeInventory::State::ready;
        for (int i = 0; i < count; ++i) {
            VelmoraWorktree w;
            w.id = probe->identifier(folder(i));
            w.details = VelmoraWorktreeDetails{};
            inventory.worktrees << w;
        }
        inventory.totalWorktreeCount = count;
        return inventory;
    };
    QList<CodexRuntimeThread> board;
    // Spreads 40 tasks over 5 folders with times from 100 to 106. Just b0, b1 and b2 run, in
    // folders 0, 1 and 2; idle tasks such as b5 share those folders and must not make them active.
    for (int i = 0; i < 40; ++i) {
        CodexRuntimeThread t = thread(QStringLiteral("b%1").arg(i), 100 + i % 7, i < 3 ? "active" : "idle");
        t.workingDirectory = folder(i % 5);
        board << t;
    }
    const auto deliverBoard = [&] {
        fromWorker([&] { h.codex->onBoardThreads(board, false); });
        ASSERT_TRUE(runEventLoopUntil([&] { return !c.isBoardEnrichmentRunning(); }));
        deliverQueued();
    };

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const QList<Step> steps{
        {"threads, inventory and board",
         [&] {
             fromWorker([&] { h.codex->onThreads(threads(20, 105)); });
             ASSERT_TRUE(runEventLoopUntil([&] { return c.tasks().size() == 16; }));
             c.setWorktreeInventory(scanned(4));
             deliverBoard();
         }},
        {"nothing", [&] { c.refreshPublishedState(); }},
        {"the same board again", [&] { deliverBoard(); }},
        {"one task",
         [&] {
             // Raises b10 from 103 to 200, which makes it the newest card and moves it across the
             // whole board: a small change of input with a wide effect on the order.
             board[10].updatedAtEpochSeconds = 200;
             deliverBoard();
         }},
        {"one worktree more", [&] { c.setWorktreeInventory(scanned(5)); }},
        {"a task leaves its worktree",
         [&] {
             // Folder 0 keeps its idle tasks, b5 and b10 among them, so its worktree becomes
             // inactive only if activity is judged by phase and not by the mere presence of tasks.
             board[0].statusType = "idle";
             deliverBoard();
         }},
        {"done marks", [&] { c.setBoardDoneRevisions({{"b12", 105}, {"b13", 1}}); }},
        {"a provider list switched off", [&] { c.setProviderEnabled(AgentProvider::codex, false); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        if (::testing::Test::HasFatalFailure())
            return;
        const QList<CodexTaskSnapshot> none;
        const bool codex = c.isCodexEnabled();
        const QList<CodexTaskSnapshot> activity = c.agentActivity().tasks();
        // The reference is worked out from the inputs the coordinator holds at this moment, with
        // the limit of 16 tasks. A result left over from an earlier step thus shows up as a
        // difference.
        EXPECT_EQ(c.tasks(), testing::referenceTasks({codex ? c.codexTasks() : none, none, none, activity, false}, 16));
        const VelmoraBoardSnapshot expected = testing::referenceBoard(
            {codex ? c.codexBoardTasks() : none, none, none, activity, c.codexBoardWasTruncated(), c.worktreeInventory(),
             c.boardDoneRevisions(), c.acknowledgedCompletions()},
            0);
        EXPECT_EQ(c.boardSnapshot().tasks, expected.tasks);
        EXPECT_EQ(c.boardSnapshot().isTruncated, expected.isTruncated);
        EXPECT_EQ(c.boardSnapshot().worktreeInventory, expected.worktreeInventory);
        if (!codex || c.worktreeInventory().worktrees.isEmpty())
            continue;
        // Worktrees 0 to 2 hold the working tasks b0 to b2 (b0 only until it fell idle).
        for (int i = 0; i < c.worktreeInventory().worktrees.size(); ++i) {
            const bool working = (i == 1 || i == 2) || (i == 0 && board[0].statusType == "active");
            // A count that is absent is read as zero, since an inactive worktree may leave it
            // unset.
            EXPECT_EQ(c.worktreeInventory().worktrees[i].details->activeTaskCount.value_or(0) > 0, working) << i;
        }
    }
    EXPECT_TRUE(c.boardSnapshot().tasks.isEmpty());
}

} // namespace velmora
