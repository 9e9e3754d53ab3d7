/*
 * Tests how a board snapshot sorts tasks into lanes and comes through limiting, revision maps and
 * JSON. A task is wrapped with its done flag, the constructor cuts the list to the card limit, the
 * applying functions return changed copies, and laneSections() places the tasks for a given time.
 * Time is passed in as epoch seconds or through a manual clock, so no result depends on the real
 * time. The tests index sections by lane order: 0 needsAttention, 1 working, 2 completedUnread, 3
 * openQuiet, 4 done.
 */
#include "VelmoraRelay/board/velmora_board_snapshot.h"
#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json_coding.h"

#include "board/board_fixtures.h"
#include "model/english_language_scope.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <limits>

using namespace velmora;
using test_support::boardTask;
using test_support::observedAt;

namespace {

using Phase = CodexTaskPhase;
using Lane = VelmoraBoardLane;

// A fixed present in epoch seconds, far from both zero and the 64-bit limit, so that adding or
// subtracting an hour reaches neither.
constexpr std::int64_t kNow = 1'800'000'000;
// Used to place observations where adding an hour would overflow.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Leaves the evidence empty; a test that needs evidence builds the VelmoraBoardTask itself.
VelmoraBoardTask onBoard(CodexTaskSnapshot task, bool done = false)
{
    return {std::move(task), done, std::nullopt};
}

// Keeps the list order, so comparing the result checks order as well as membership.
QStringList ids(const QList<VelmoraBoardTask>& tasks)
{
    QStringList out;
    for (const auto& t : tasks)
        out << t.task.id;
    return out;
}

// The lane each task of the snapshot lands in at `now`, or "-" when no lane shows it.
QMap<QString, QString> placement(const VelmoraBoardSnapshot& snapshot, std::int64_t now)
{
    // Every task starts as "-" and laneSections() overwrites those it shows, so a dropped task can
    // still be asserted on. The map is keyed by id: two tasks with the same id would share one
    // entry.
    QMap<QString, QString> out;
    for (const auto& t : snapshot.tasks)
        out.insert(t.task.id, QStringLiteral("-"));
    for (const auto& section : snapshot.laneSections(now)) {
        for (const auto& t : section.tasks)
            out.insert(t.task.id, rawValue(section.lane));
    }
    return out;
}

// Task i gets the id "t" plus four digits and the update time kNow - i, so t0007 is seven seconds
// older than t0000. The list is therefore already in board order, newest first.
QList<VelmoraBoardTask> numberedTasks(int count)
{
    QList<VelmoraBoardTask> tasks;
    // The pointer from constData() is valid until the end of the full expression, long enough for
    // boardTask() to copy the id.
    for (int i = 0; i < count; ++i)
        tasks << onBoard(boardTask(QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8().constData(),
                                   Phase::idle, kNow - i));
    return tasks;
}

} // namespace

TEST(VelmoraBoardLaneTest, CasesTitlesAndSubtitles)
{
    test_support::EnglishLanguageScope english;
    const char* rows[][3] = {
        {"needsAttention", "Needs You", "Approval, input, or recovery required"},
        {"working", "Working", "Agents actively processing"},
        {"completedUnread", "Completed · Unread", "Finished work waiting for review"},
        {"openQuiet", "Open / Quiet", "Idle sessions still in circulation"},
        {"done", "Done", "Closed in Velmora"},
    };
    // The rows above follow allCases(), which is also the order in which laneSections() returns
    // its sections.
    const auto& all = velmora_board_lane::allCases();
    ASSERT_EQ(all.size(), 5);
    for (qsizetype i = 0; i < 5; ++i) {
        EXPECT_EQ(rawValue(all[i]), QLatin1String(rows[i][0]));
        EXPECT_EQ(velmora_board_lane::fromRawValue(QString::fromLatin1(rows[i][0])), all[i]);
        EXPECT_EQ(velmora_board_lane::title(all[i]), QString::fromUtf8(rows[i][1]));
        EXPECT_EQ(velmora_board_lane::subtitle(all[i]), QString::fromUtf8(rows[i][2]));
        EXPECT_EQ(qHash(all[i], 8), qHash(QString::fromLatin1(rows[i][0]), 8));
    }
    EXPECT_FALSE(velmora_board_lane::fromRawValue(u"Done"));
    // A hyphenated spelling is refused and not mapped to the nearest lane.
    EXPECT_FALSE(json::decodeJson<VelmoraBoardLane>("\"open-quiet\""));
    EXPECT_EQ(json::decodeJson<VelmoraBoardLane>("\"openQuiet\"").value(), Lane::openQuiet);
}

TEST(VelmoraBoardSnapshotTest, EmptySnapshotHasFiveEmptySections)
{
    const VelmoraBoardSnapshot& empty = VelmoraBoardSnapshot::empty();
    EXPECT_TRUE(empty.tasks.isEmpty());
    EXPECT_EQ(empty.generatedAtEpochSeconds, 0);
    EXPECT_FALSE(empty.isTruncated);
    EXPECT_FALSE(empty.worktreeInventory);
    // Every lane gets a section even when it holds nothing, so callers can index the sections by
    // lane.
    const auto sections = empty.laneSections(kNow);
    ASSERT_EQ(sections.size(), 5);
    for (qsizetype i = 0; i < 5; ++i) {
        EXPECT_EQ(sections[i].lane, velmora_board_lane::allCases()[i]);
        EXPECT_TRUE(sections[i].tasks.isEmpty());
    }
}

// Each row places a single task and names the lane it must land in. The checks have an order of
// precedence: age drops a task first, then the done flag wins, then an expired or malformed
// observation sends it to openQuiet, and only after that does the phase decide.
TEST(VelmoraBoardSnapshotTest, LanesByPhaseDoneAndStatus)
{
    struct Row {
        const char* name;
        Phase phase;
        std::optional<AgentTaskObservation> observation;
        bool done;
        bool completionRead;
        const char* lane;
    };
    // Ten seconds old, so observedAt(fresh) runs from kNow - 10 to kNow + 50.
    const std::int64_t fresh = kNow - 10;
    // A window counts only when it is exactly 60 s long, so 59 and 61 both give openQuiet. Its end
    // is exclusive: observed at kNow - 60 it has just expired, at kNow - 59 one second is left.
    // The {-10, 50} row has a valid length but is over an hour old, so no lane shows it. Near kMax
    // an observation counts only if an hour can be added without overflow: kMax - 3600 passes,
    // kMax - 3599 does not. A completion already read stays in completedUnread.
    const Row rows[] = {
        {"idle", Phase::idle, std::nullopt, false, false, "openQuiet"},
        {"thinking", Phase::thinking, observedAt(fresh), false, false, "working"},
        {"complete", Phase::complete, std::nullopt, false, false, "completedUnread"},
        {"complete and read", Phase::complete, std::nullopt, false, true, "completedUnread"},
        {"requires input", Phase::requiresInput, observedAt(fresh), false, false, "needsAttention"},
        {"error", Phase::error, std::nullopt, false, false, "needsAttention"},
        {"unknown phase", Phase::unknown, std::nullopt, false, false, "openQuiet"},
        {"done while thinking", Phase::thinking, observedAt(fresh), true, false, "done"},
        {"done with stale status", Phase::error, observedAt(kNow - 600), true, false, "done"},
        {"window 59 s", Phase::thinking, AgentTaskObservation{fresh, fresh + 59}, false, false, "openQuiet"},
        {"window 61 s", Phase::requiresInput, AgentTaskObservation{fresh, fresh + 61}, false, false, "openQuiet"},
        {"now at fresh-until", Phase::thinking, observedAt(kNow - 60), false, false, "openQuiet"},
        {"now just before fresh-until", Phase::thinking, observedAt(kNow - 59), false, false, "working"},
        {"negative observation", Phase::thinking, AgentTaskObservation{-10, 50}, false, false, "-"},
        {"observation beyond the limit", Phase::error, AgentTaskObservation{kMax - 3599, kMax - 3539}, false, false,
         "openQuiet"},
        {"observation at the limit", Phase::complete, AgentTaskObservation{kMax - 3600, kMax - 3540}, false, false,
         "completedUnread"},
        {"observation at int64 max", Phase::idle, AgentTaskObservation{kMax, kMax}, false, false, "openQuiet"},
    };
    for (const Row& r : rows) {
        CodexTaskSnapshot t = boardTask("t", r.phase, kNow, AgentProvider::codex, r.observation);
        t.isCompletionRead = r.completionRead;
        // The observations near the limit are read at a `now` that makes them fresh.
        const bool nearLimit = r.observation && r.observation->observedAtEpochSeconds > kNow;
        const std::int64_t now = nearLimit ? r.observation->observedAtEpochSeconds : kNow;
        const VelmoraBoardSnapshot snapshot({onBoard(t, r.done)}, kNow, false, std::nullopt);
        EXPECT_EQ(placement(snapshot, now).value(QStringLiteral("t")), QLatin1String(r.lane)) << r.name;
    }
}

// An observed task leaves every lane at an age of 3600 s, while 3599 s is still shown, and the
// done flag does not keep it. A task with no observation has no age, so even an update time of 1
// leaves it on the board.
TEST(VelmoraBoardSnapshotTest, TasksLeaveTheBoardAnHourAfterTheirLastObservation)
{
    const VelmoraBoardSnapshot snapshot(
        {
            onBoard(boardTask("kept", Phase::idle, kNow, AgentProvider::codex, observedAt(kNow - 3599))),
            onBoard(boardTask("dropped", Phase::idle, kNow, AgentProvider::codex, observedAt(kNow - 3600))),
            onBoard(boardTask("done-dropped", Phase::thinking, kNow, AgentProvider::codex, observedAt(kNow - 3600)),
                    true),
            onBoard(boardTask("never-observed", Phase::error, 1)),
            onBoard(boardTask("never-observed-done", Phase::complete, 1), true),
        },
        kNow, false, std::nullopt);
    const auto lanes = placement(snapshot, kNow);
    EXPECT_EQ(lanes.value("kept"), u"openQuiet");
    EXPECT_EQ(lanes.value("dropped"), u"-");
    EXPECT_EQ(lanes.value("done-dropped"), u"-");
    EXPECT_EQ(lanes.value("never-observed"), u"needsAttention");
    EXPECT_EQ(lanes.value("never-observed-done"), u"done");
    // A task without observation stays even at the far end of time.
    EXPECT_EQ(placement(snapshot, kMax).value("never-observed"), u"needsAttention");

    // Near the 64-bit limit the age test must not overflow: such observations are never "old" and
    // the task waits in openQuiet; the earliest times drop every observed task.
    const VelmoraBoardSnapshot edge(
        {onBoard(boardTask("late", Phase::idle, kNow, AgentProvider::codex, AgentTaskObservation{kMax, kMax})),
         onBoard(boardTask("late2", Phase::idle, kNow, AgentProvider::codex, AgentTaskObservation{kMax - 100, kMax - 40})),
         onBoard(boardTask("early", Phase::idle, kNow, AgentProvider::codex,
                           AgentTaskObservation{std::numeric_limits<std::int64_t>::min(), 0}))},
        kNow, false, std::nullopt);
    // At kNow the "late" observation lies in the future, and a future observation is not old. For
    // "early" the age, now minus the smallest int64, does not fit 64 bits; a wrapped negative age
    // would keep the task, yet it must be dropped.
    for (const std::int64_t now : {kMax, kMax - 1, kNow}) {
        const auto edgeLanes = placement(edge, now);
        EXPECT_EQ(edgeLanes.value("late"), u"openQuiet") << now;
        EXPECT_EQ(edgeLanes.value("late2"), u"openQuiet") << now;
        EXPECT_EQ(edgeLanes.value("early"), u"-") << now;
    }
    // Here now equals the observation time, so the age is zero and the task is shown.
    EXPECT_EQ(placement(edge, std::numeric_limits<std::int64_t>::min()).value("early"), u"openQuiet");
}

// The order is newest update first, then provider, then id. At time 100 codex comes before grok
// and grok before claude, so providers do not sort by the alphabet; within claude a1 precedes b0.
TEST(VelmoraBoardSnapshotTest, SectionsOrderByUpdateProviderAndID)
{
    const VelmoraBoardSnapshot snapshot(
        {
            onBoard(boardTask("b0", Phase::idle, 100, AgentProvider::claude)),
            onBoard(boardTask("a1", Phase::idle, 100, AgentProvider::claude)),
            onBoard(boardTask("z", Phase::idle, 100, AgentProvider::grok)),
            onBoard(boardTask("y", Phase::idle, 100, AgentProvider::codex)),
            onBoard(boardTask("newest", Phase::idle, 200, AgentProvider::qoder)),
            onBoard(boardTask("old", Phase::idle, 50, AgentProvider::codex)),
            // Same id from two providers: two entries; equal keys keep snapshot order.
            onBoard(boardTask("same", Phase::idle, 10, AgentProvider::kimi)),
            onBoard(boardTask("same", Phase::complete, 10, AgentProvider::kimi)),
            onBoard(boardTask("same", Phase::error, 10, AgentProvider::kimi)),
            onBoard(boardTask("same", Phase::requiresInput, 10, AgentProvider::kimi)),
            onBoard(boardTask("B", Phase::idle, 5, AgentProvider::trae)),
            onBoard(boardTask("a", Phase::idle, 5, AgentProvider::trae)),
        },
        kNow, false, std::nullopt);
    const auto sections = snapshot.laneSections(kNow);
    // Only the idle one of the four tasks called "same" belongs in this lane. "B" comes before "a"
    // because ids compare by code point, U+0042 before U+0061.
    EXPECT_EQ(ids(sections[3].tasks), (QStringList{"newest", "y", "z", "a1", "b0", "old", "same", "B", "a"}));
    ASSERT_EQ(sections[0].tasks.size(), 2);
    // With all sort keys equal, error stays ahead of requiresInput because it was given first, so
    // the sort must be stable.
    EXPECT_EQ(sections[0].tasks[0].task.phase, Phase::error);
    EXPECT_EQ(sections[0].tasks[1].task.phase, Phase::requiresInput);

    // The newer update wins although its id sorts later; the next check shows the provider
    // overriding the id in the same way.
    EXPECT_TRUE(boardTaskPrecedes(boardTask("x", Phase::idle, 2), boardTask("a", Phase::idle, 1)));
    EXPECT_TRUE(boardTaskPrecedes(boardTask("z", Phase::idle, 1, AgentProvider::codex),
                                  boardTask("a", Phase::idle, 1, AgentProvider::grok)));
    // Phase is not a sort key. Tasks with equal keys give false both ways, as std::stable_sort
    // requires of its ordering.
    EXPECT_FALSE(boardTaskPrecedes(boardTask("a", Phase::idle, 1), boardTask("a", Phase::error, 1)));
    // Canonically equal ids are not ordered either way.
    EXPECT_FALSE(boardTaskPrecedes(boardTask("caf\u00e9", Phase::idle, 1), boardTask("cafe\u0301", Phase::idle, 1)));
    // Checking the swapped pair too tells equivalent ids from an id that merely comes later.
    EXPECT_FALSE(boardTaskPrecedes(boardTask("cafe\u0301", Phase::idle, 1), boardTask("caf\u00e9", Phase::idle, 1)));
    // Scalar order: U+FFFD comes before an emoji (a surrogate pair) though its UTF-16 unit is larger.
    EXPECT_TRUE(boardTaskPrecedes(boardTask("\uFFFD", Phase::idle, 1), boardTask("\U0001F600", Phase::idle, 1)));
}

// The constructor keeps the first 500 tasks in the order given and does not sort them, so a caller
// who wants the newest ones must sort first.
TEST(VelmoraBoardSnapshotTest, ConstructorKeepsAtMostTheCardLimit)
{
    struct Row {
        int count;
        bool given;
        qsizetype kept;
        bool truncated;
    };
    // The flag ends up true if the caller passed true or if tasks were cut: 501 tasks lose one and
    // set it, while 3 tasks with a true flag lose none and keep it.
    const Row rows[] = {{0, false, 0, false}, {500, false, 500, false}, {501, false, 500, true},
                        {3, true, 3, true},   {700, true, 500, true}};
    for (const Row& r : rows) {
        const QList<VelmoraBoardTask> tasks = numberedTasks(r.count);
        const VelmoraBoardSnapshot s(tasks, kNow, r.given, std::nullopt);
        EXPECT_EQ(s.tasks.size(), r.kept) << r.count;
        EXPECT_EQ(s.isTruncated, r.truncated) << r.count;
        EXPECT_EQ(s.tasks, tasks.mid(0, r.kept)) << r.count;
        // Applying the maps keeps the flag.
        EXPECT_EQ(s.applyingDoneRevisions({}).isTruncated, r.truncated);
        EXPECT_EQ(s.applyingAcknowledgedCompletions({}).isTruncated, r.truncated);
    }
}

// A task is done only if the map holds its id with exactly its current update time. The map
// replaces the old flags rather than adding to them.
TEST(VelmoraBoardSnapshotTest, DoneRevisionsFollowTheUpdateTime)
{
    const auto inventory = VelmoraWorktreeInventory::make({.message = QStringLiteral("inv")});
    const VelmoraBoardSnapshot snapshot(
        {onBoard(boardTask("a", Phase::thinking, 100)), onBoard(boardTask("b", Phase::idle, 200), true),
         onBoard(boardTask("c", Phase::complete, 300))},
        kNow, true, inventory);
    // a and c match with 100 and 300. b was done before, but 201 is not its time of 200, so its
    // flag is cleared. The id "gone" matches no task and is ignored.
    const auto done = snapshot.applyingDoneRevisions({{"a", 100}, {"b", 201}, {"c", 300}, {"gone", 5}});
    EXPECT_TRUE(done.tasks[0].isDone);
    EXPECT_FALSE(done.tasks[1].isDone);
    EXPECT_TRUE(done.tasks[2].isDone);
    // The copy carries over the generation time, the truncation flag and the inventory; only done
    // flags change.
    EXPECT_EQ(done.generatedAtEpochSeconds, kNow);
    EXPECT_TRUE(done.isTruncated);
    EXPECT_EQ(done.worktreeInventory, inventory);
    EXPECT_EQ(placement(done, kNow).value("a"), u"done");

    // The provider reports a newer update: the same map leaves the task not done, back in its lane.
    VelmoraBoardSnapshot newer = done;
    // One second past the 100 in the map is enough to void the mark. The task is thinking and has
    // no observation that could expire, so it lands in working.
    newer.tasks[0].task.updatedAtEpochSeconds = 101;
    const auto reapplied = newer.applyingDoneRevisions({{"a", 100}});
    EXPECT_FALSE(reapplied.tasks[0].isDone);
    EXPECT_EQ(placement(reapplied, kNow).value("a"), u"working");

    // An empty map clears every flag, also flags read from JSON.
    const auto read = json::decodeJson<VelmoraBoardSnapshot>(json::encodeJson(done).value()).value();
    // Confirms that the flag came through JSON; otherwise the loop below would prove nothing.
    ASSERT_TRUE(read.tasks[0].isDone);
    for (const auto& t : read.applyingDoneRevisions({}).tasks)
        EXPECT_FALSE(t.isDone);
}

// Acknowledging turns a complete task into an idle, read one if the map holds its exact update
// time, and clears its start time and reply preview. The observation, working directory, done flag
// and evidence stay.
TEST(VelmoraBoardSnapshotTest, AcknowledgedCompletionsBecomeIdleAndRead)
{
    // The observation is five seconds old at kNow, so it is fresh and the new idle phase decides
    // the lane afterwards.
    CodexTaskSnapshot complete = boardTask("c", Phase::complete, 300, AgentProvider::claude, observedAt(kNow - 5));
    complete.startedAtEpochSeconds = 250;
    complete.replyPreview = VelmoraTaskReplyPreview{QStringLiteral("All tests pass."), kNow + 1000, 300};
    complete.workingDirectory = QStringLiteral("/home/dev/relay");
    const VelmoraTidewardenEvidence evidence{VelmoraBoardBucket::review, QStringLiteral("l"), QStringLiteral("n")};
    const VelmoraBoardSnapshot snapshot(
        {VelmoraBoardTask{complete, true, evidence}, onBoard(boardTask("i", Phase::idle, 300)),
         onBoard(complete)},
        kNow, false, std::nullopt);

    const auto acknowledged = snapshot.applyingAcknowledgedCompletions({{"c", 300}, {"i", 300}});
    CodexTaskSnapshot expected = complete;
    // These four changes are the whole effect; starting from a copy of the original catches a
    // change to anything else.
    expected.phase = Phase::idle;
    expected.isCompletionRead = true;
    expected.startedAtEpochSeconds.reset();
    expected.replyPreview.reset();
    EXPECT_EQ(acknowledged.tasks[0], (VelmoraBoardTask{expected, true, evidence}));
    // The idle task is in the map with its matching time and still stays untouched, as only
    // complete tasks are affected.
    EXPECT_EQ(acknowledged.tasks[1], snapshot.tasks[1]);
    EXPECT_EQ(acknowledged.tasks[2], onBoard(expected));
    const auto sections = acknowledged.laneSections(kNow);
    // Both were updated at 300, so the provider decides: "i" is from codex and comes before "c"
    // from claude.
    EXPECT_EQ(sections[3].tasks, (QList<VelmoraBoardTask>{acknowledged.tasks[1], acknowledged.tasks[2]}));
    EXPECT_EQ(sections[4].tasks, (QList<VelmoraBoardTask>{acknowledged.tasks[0]}));
    EXPECT_TRUE(sections[2].tasks.isEmpty());
    EXPECT_TRUE(acknowledged.tasks[2].canMarkDoneAt(kNow));

    // A revision one second off in either direction leaves the snapshot unchanged, and so does an
    // empty map.
    EXPECT_EQ(snapshot.applyingAcknowledgedCompletions({{"c", 299}}), snapshot);
    EXPECT_EQ(snapshot.applyingAcknowledgedCompletions({{"c", 301}}), snapshot);
    EXPECT_EQ(snapshot.applyingAcknowledgedCompletions({}), snapshot);
}

// Marking done is offered only when the task is not done yet, is idle or complete, and its
// observation is absent or fresh. An expired idle task still sits in openQuiet but gets no offer.
TEST(VelmoraBoardSnapshotTest, MarkDoneIsOfferedForDeterminableIdleOrCompleteTasks)
{
    struct Row {
        const char* name;
        Phase phase;
        std::optional<AgentTaskObservation> observation;
        bool done;
        bool expected;
    };
    const Row rows[] = {
        {"idle", Phase::idle, std::nullopt, false, true},
        {"complete, fresh", Phase::complete, observedAt(kNow - 30), false, true},
        {"thinking", Phase::thinking, std::nullopt, false, false},
        {"requires input", Phase::requiresInput, std::nullopt, false, false},
        {"error", Phase::error, std::nullopt, false, false},
        {"unknown", Phase::unknown, std::nullopt, false, false},
        {"already done", Phase::idle, std::nullopt, true, false},
        {"idle, expired", Phase::idle, observedAt(kNow - 60), false, false},
        {"complete, malformed window", Phase::complete, AgentTaskObservation{kNow, kNow + 59}, false, false},
    };
    // The clock counts milliseconds. 999 ms past kNow is still kNow in whole seconds, so the clock
    // and the plain time must give the same answer in each row.
    ManualClock clock(kNow * 1000 + 999);
    for (const Row& r : rows) {
        const VelmoraBoardTask t = onBoard(boardTask("t", r.phase, kNow, AgentProvider::codex, r.observation), r.done);
        EXPECT_EQ(t.canMarkDone(clock), r.expected) << r.name;
        EXPECT_EQ(t.canMarkDoneAt(kNow), r.expected) << r.name;
    }
    // The clock's whole seconds decide: the task expires as the clock reaches fresh-until.
    const VelmoraBoardTask fresh = onBoard(boardTask("t", Phase::idle, kNow, AgentProvider::codex, observedAt(kNow - 59)));
    // Observed at kNow - 59, the task is fresh until kNow + 1, and the clock stands 1 ms before
    // that second.
    EXPECT_TRUE(fresh.canMarkDone(clock));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(fresh.canMarkDone(clock));
}

TEST(VelmoraBoardSnapshotTest, JsonFormAndRefusals)
{
    CodexTaskSnapshot t = boardTask("t1", Phase::thinking, 500, AgentProvider::grok, observedAt(490));
    t.workingDirectory = QStringLiteral("/home/dev/relay");
    VelmoraWorktree w = test_support::worktree("w1", VelmoraBoardBucket::review);
    const auto inventory = VelmoraWorktreeInventory::make({
        .state = VelmoraWorktreeInventory::State::ready,
        .worktrees = {w},
        .localAuthorizationDirectoryPaths = {"/home/dev/private-root"},
        .totalWorktreeCount = 1,
        .message = QStringLiteral("Found 1 worktree."),
    });
    const VelmoraBoardSnapshot snapshot(
        {VelmoraBoardTask{t, true, VelmoraTidewardenEvidence{VelmoraBoardBucket::blocked, "l", "n"}},
         onBoard(boardTask("t2", Phase::idle, 400))},
        kNow, true, inventory);
    const QByteArray written = json::encodeJson(snapshot).value();
    // Searches the whole text, so a local path would be found whichever member carried it.
    for (const char* local : {"/home/dev/relay", "private-root"})
        EXPECT_FALSE(written.contains(local)) << local;

    const auto object = test_support::encodedObject(snapshot);
    // All four members are present because this snapshot has an inventory. An absent optional
    // value, such as the evidence of t2 or the inventory of the empty snapshot, leaves its key out
    // rather than writing null.
    EXPECT_EQ(object.size(), 4u);
    EXPECT_EQ(object.at("tasks").as_array().at(0).as_object().size(), 3u);
    EXPECT_FALSE(object.at("tasks").as_array().at(1).as_object().contains("tidewarden"));
    EXPECT_FALSE(test_support::encodedObject(VelmoraBoardSnapshot::empty()).contains("worktreeInventory"));

    // The local fields do not come back: equal once they are left out.
    VelmoraBoardSnapshot expected = snapshot;
    expected.tasks[0].task.workingDirectory.reset();
    expected.worktreeInventory->localAuthorizationDirectoryPaths.clear();
    const auto read = json::decodeJson<VelmoraBoardSnapshot>(written).value();
    EXPECT_EQ(read, expected);
    EXPECT_EQ(qHash(read, 3), qHash(expected, 3));

    // Null optional members read as absent; unknown members are ignored.
    const auto nulls = json::decodeJson<VelmoraBoardSnapshot>(
        R"({"tasks":[{"task":{"id":"x","title":"t","phase":"idle","updatedAtEpochSeconds":1},"isDone":false,)"
        R"("tidewarden":null}],"generatedAtEpochSeconds":2,"isTruncated":false,"worktreeInventory":null,"extra":1})");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->worktreeInventory);
    EXPECT_FALSE(nulls->tasks[0].tidewarden);

    // Reading applies no card limit.
    const VelmoraBoardSnapshot big = [] {
        VelmoraBoardSnapshot s;
        // Assigning the list directly goes around the constructor, which would have cut the 520
        // tasks to 500.
        s.tasks = numberedTasks(520);
        return s;
    }();
    EXPECT_EQ(json::decodeJson<VelmoraBoardSnapshot>(json::encodeJson(big).value()).value().tasks.size(), 520);

    struct Bad {
        const char* name;
        std::function<void(boost::json::object&)> change;
        const char* path;
    };
    // Each row damages one place. The expected path runs from the root, with dots between members
    // and zero-based array indexes, and names the innermost member at fault; for a missing member
    // that is the missing key, not its container.
    const Bad bad[] = {
        {"no tasks", [](auto& o) { o.erase("tasks"); }, "tasks"},
        {"no generation time", [](auto& o) { o.erase("generatedAtEpochSeconds"); }, "generatedAtEpochSeconds"},
        {"no truncation flag", [](auto& o) { o.erase("isTruncated"); }, "isTruncated"},
        {"flag of the wrong type", [](auto& o) { o["isTruncated"] = "yes"; }, "isTruncated"},
        {"task without isDone", [](auto& o) { o["tasks"].as_array()[1].as_object().erase("isDone"); }, "tasks[1].isDone"},
        {"task without task", [](auto& o) { o["tasks"].as_array()[1].as_object().erase("task"); }, "tasks[1].task"},
        {"bad evidence",
         [](auto& o) { o["tasks"].as_array()[0].as_object()["tidewarden"].as_object()["bucket"] = "Blocked"; },
         "tasks[0].tidewarden.bucket"},
        {"bad inventory", [](auto& o) { o["worktreeInventory"].as_object().erase("worktrees"); },
         "worktreeInventory.worktrees"},
    };
    for (const Bad& b : bad) {
        // Works on a fresh copy, so the damage of one row does not reach the next.
        auto o = object;
        b.change(o);
        const auto result = json::decodeValue<VelmoraBoardSnapshot>(o);
        ASSERT_FALSE(result) << b.name;
        EXPECT_EQ(result.error().path(), QLatin1String(b.path)) << b.name;
    }
}

TEST(VelmoraBoardSnapshotTest, EqualityAndHashCoverEveryField)
{
    // The inventory is present, so that both removing it and editing it count as changes.
    const VelmoraBoardSnapshot base({onBoard(boardTask("a", Phase::idle, 1))}, kNow, false,
                                    VelmoraWorktreeInventory::make({}));
    using Change = std::function<void(VelmoraBoardSnapshot&)>;
    // Every change touches one place. The working directory counts for equality although it is not
    // written to JSON.
    const Change changes[] = {
        [](auto& s) { s.generatedAtEpochSeconds += 1; },
        [](auto& s) { s.isTruncated = true; },
        [](auto& s) { s.worktreeInventory.reset(); },
        [](auto& s) { s.worktreeInventory->message = QStringLiteral("changed"); },
        [](auto& s) { s.tasks[0].isDone = true; },
        [](auto& s) { s.tasks[0].task.workingDirectory = QStringLiteral("/x"); },
        [](auto& s) { s.tasks[0].tidewarden = VelmoraTidewardenEvidence{VelmoraBoardBucket::review, "l", "n"}; },
        [](auto& s) { s.tasks << s.tasks[0]; },
    };
    // Starts with the hash of base. The eight changes must bring the set to nine, so the changed
    // values have to differ from each other and not only from base.
    QSet<size_t> hashes{qHash(base, 7)};
    for (const Change& change : changes) {
        VelmoraBoardSnapshot other = base;
        change(other);
        EXPECT_NE(other, base);
        hashes.insert(qHash(other, 7));
    }
    EXPECT_EQ(hashes.size(), qsizetype(std::size(changes)) + 1);
    // A section's lane is part of its identity: the same tasks under another lane compare unequal.
    const VelmoraBoardSection a{Lane::done, base.tasks};
    EXPECT_EQ(a, (VelmoraBoardSection{Lane::done, base.tasks}));
    EXPECT_NE(a, (VelmoraBoardSection{Lane::working, base.tasks}));
}

// A full board: 600 offered tasks of every provider and phase, and an inventory of 600 worktrees,
// built the way the coordinator builds it (sorted, limited, done revisions, acknowledged completions),
// then read into lanes, bucket sections and size totals.
TEST(VelmoraBoardSnapshotTest, FullBoardOfSixHundredTasksAndWorktrees)
{
    const auto& providers = agent_provider::allCases();
    const auto& phases = codex_task_phase::allCases();
    QList<CodexTaskSnapshot> offered;
    // Three tasks in a row share an update time, so ties reach the provider and the id. Every
    // fourth task has no observation; of the rest, multiples of five were observed 4000 s ago,
    // beyond the hour, and the others 20 s ago. For example, task 8 has none, task 5 is old and
    // task 6 is fresh.
    for (int i = 0; i < 600; ++i) {
        CodexTaskSnapshot t = boardTask(QStringLiteral("task-%1").arg(i).toUtf8().constData(),
                                        phases[i % phases.size()], kNow - (i / 3) * 7,
                                        providers[i % providers.size()]);
        if (i % 4 != 0)
            t.observation = observedAt(kNow - (i % 5 == 0 ? 4000 : 20));
        offered << t;
    }
    // Sorting comes before the snapshot is built, because the constructor keeps the first 500 and
    // could drop newer tasks from an unsorted list.
    std::stable_sort(offered.begin(), offered.end(), boardTaskPrecedes);
    QList<VelmoraBoardTask> wrapped;
    for (const auto& t : std::as_const(offered))
        wrapped << onBoard(t);

    QList<VelmoraWorktree> worktrees;
    const auto& buckets = velmora_board_bucket::allCases();
    // The six buckets are dealt out in turn, which gives each of them 100 worktrees.
    for (int i = 0; i < 600; ++i) {
        VelmoraWorktree w = test_support::worktree(QStringLiteral("wt-%1").arg(i).toUtf8().constData(),
                                                   buckets[i % buckets.size()]);
        w.repository = QStringLiteral("repo-%1").arg(i % 7);
        w.sizeBytes = 1000 + i;
        // Sixty worktrees name an enclosing one, as wt-11 names wt-10. Since 11 % 6 is 5, wt-11 is
        // itself a primary checkout. A multiple of ten leaves an even remainder and never is one,
        // so the enclosing worktrees stay listed.
        if (i % 10 == 1)
            w.sizeAncestorIDs = QStringList{QStringLiteral("wt-%1").arg(i - 1)};
        w.isDirty = i % 3 == 0;
        worktrees << VelmoraWorktree::make(w);
    }
    const auto inventory = VelmoraWorktreeInventory::make({
        .state = VelmoraWorktreeInventory::State::ready,
        .worktrees = worktrees,
        .totalWorktreeCount = 600,
        .message = QStringLiteral("Scanned."),
    });

    // Uses the first task's current update time, so exactly this revision counts as done.
    const QHash<QString, std::int64_t> doneRevisions{{offered[0].id, offered[0].updatedAtEpochSeconds}};
    // This also collects complete tasks that fall beyond the card limit; ids that are not on the
    // board have no effect.
    QHash<QString, std::int64_t> completions;
    for (const auto& t : std::as_const(offered)) {
        if (t.phase == Phase::complete)
            completions.insert(t.id, t.updatedAtEpochSeconds);
    }
    // False is passed as the flag, so the true value checked below comes only from cutting 600
    // tasks to 500.
    const VelmoraBoardSnapshot snapshot = VelmoraBoardSnapshot(wrapped, kNow, false, inventory)
                                              .applyingDoneRevisions(doneRevisions)
                                              .applyingAcknowledgedCompletions(completions);

    ASSERT_EQ(snapshot.tasks.size(), 500);
    EXPECT_TRUE(snapshot.isTruncated);
    EXPECT_EQ(ids(snapshot.tasks), ids(wrapped.mid(0, 500)));
    EXPECT_TRUE(snapshot.tasks[0].isDone);
    for (const auto& t : snapshot.tasks)
        EXPECT_NE(t.task.phase, Phase::complete);

    const auto sections = snapshot.laneSections(kNow);
    ASSERT_EQ(sections.size(), 5);
    qsizetype shown = 0;
    // Neighbours are checked by asserting that the later one does not precede the earlier one,
    // which allows ties.
    for (const auto& section : sections) {
        shown += section.tasks.size();
        for (qsizetype i = 1; i < section.tasks.size(); ++i)
            EXPECT_FALSE(boardTaskPrecedes(section.tasks[i].task, section.tasks[i - 1].task));
        for (const auto& t : section.tasks)
            EXPECT_EQ(t.lane(kNow), section.lane);
    }
    // Recounts from the tasks themselves: shown are those without an observation and those
    // observed less than an hour ago. The ones observed 4000 s ago fall out, which is why fewer
    // than 500 are shown.
    qsizetype expectedShown = 0;
    for (const auto& t : snapshot.tasks)
        expectedShown += !t.task.observation || t.task.observation->observedAtEpochSeconds > kNow - 3600;
    EXPECT_EQ(shown, expectedShown);
    EXPECT_LT(shown, 500);
    EXPECT_TRUE(sections[2].tasks.isEmpty()); // every completion was acknowledged

    // Of the 600 worktrees the 100 primary checkouts are taken out and only counted, which leaves
    // 500.
    ASSERT_EQ(snapshot.worktreeInventory->worktrees.size(), 500);
    EXPECT_EQ(snapshot.worktreeInventory->excludedPrimaryCount, 100);
    // Sections of 100 that add up to 500 mean five sections, with none for primary checkouts.
    qsizetype sectioned = 0;
    for (const auto& section : snapshot.worktreeInventory->bucketSections()) {
        sectioned += section.size();
        EXPECT_EQ(section.size(), 100);
        for (qsizetype i = 1; i < section.size(); ++i)
            EXPECT_FALSE(VelmoraWorktree::precedesInBucket(section.at(i), section.at(i - 1)));
    }
    EXPECT_EQ(sectioned, 500);
    const auto total = VelmoraWorktree::sizeTotal(snapshot.worktreeInventory->worktrees);
    // Every worktree was given a size, so the total is known and nothing is unmeasured.
    EXPECT_FALSE(total.isUnknown);
    EXPECT_EQ(total.unmeasuredCount, 0);
    // The nested ones whose enclosing worktree is still listed (not a primary checkout).
    std::int64_t nested = 0, bytes = 0;
    QSet<QString> listed;
    for (const auto& w : snapshot.worktreeInventory->worktrees)
        listed.insert(w.id);
    // A nested worktree raises the count but its bytes stay out of the sum, because the enclosing
    // worktree's size stands for both. Looking at the first ancestor is enough here, as the setup
    // gives at most one.
    for (const auto& w : snapshot.worktreeInventory->worktrees) {
        if (w.sizeAncestorIDs && listed.contains(w.sizeAncestorIDs->first()))
            ++nested;
        else
            bytes += *w.sizeBytes;
    }
    EXPECT_EQ(total.nestedCount, nested);
    EXPECT_EQ(total.bytes, bytes);

    // Equal without clearing any field first, because no task or inventory here was given a local
    // path.
    const auto read = json::decodeJson<VelmoraBoardSnapshot>(json::encodeJson(snapshot).value()).value();
    EXPECT_EQ(read, snapshot);
}
