// The published task list and board against the plain way of working them out (every provider
// list concatenated and sorted stably, then cut), over a run of changes, with an unchanged input
// giving no new board and a folder identified once.

#include "VelmoraRelay/coordinator/relay_published_lists.h"
#include "VelmoraRelay/board/velmora_board_snapshot.h"

#include "published_lists_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace velmora {
namespace {

using Tasks = QList<CodexTaskSnapshot>;
using testing::referenceBoard;
using testing::referenceTasks;

CodexTaskSnapshot task(const QString& id, std::int64_t updatedAt, AgentProvider provider,
                       CodexTaskPhase phase = CodexTaskPhase::idle)
{
    CodexTaskSnapshot t;
    t.id = id;
    t.title = QStringLiteral("Task ") + id;
    t.updatedAtEpochSeconds = updatedAt;
    t.provider = provider;
    t.phase = phase;
    return t;
}

// A provider's list in no particular order, with equal update times and, for ties on every key,
// twins told apart by their titles only.
Tasks list(const QString& prefix, AgentProvider provider, int count, int seed)
{
    Tasks out;
    for (int i = 0; i < count; ++i) {
        // None of the counts used here is a multiple of 7, so each step gets its own id, while the
        // times repeat within 100 to 108. For count 12 and seed 2 the first ids end in 2, 9 and 4,
        // with times 102, 106 and 101.
        CodexTaskSnapshot t = task(prefix + QString::number((i * 7 + seed) % count), 100 + (i * 13 + seed) % 9, provider,
                                   i % 3 ? CodexTaskPhase::complete : CodexTaskPhase::thinking);
        out << t;
        // The twin keeps id, time, provider and phase, so only a stable merge puts the pair in the
        // reference's order. A count of 30 gives 36 entries.
        if (i % 5 == 0) {
            t.title += QStringLiteral(" (twin)");
            out << t;
        }
    }
    return out;
}

VelmoraWorktreeInventory inventory(int worktrees)
{
    VelmoraWorktreeInventory fields;
    fields.state = VelmoraWorktreeInventory::State::ready;
    for (int i = 0; i < worktrees; ++i) {
        VelmoraWorktree w;
        w.id = QStringLiteral("w%1").arg(i);
        fields.worktrees << VelmoraWorktree::make(w);
    }
    fields.totalWorktreeCount = worktrees;
    return VelmoraWorktreeInventory::make(std::move(fields));
}

TEST(RelayPublishedLists, EveryChangeGivesWhatTheWholeSortGives)
{
    struct Change {
        const char* name;
        std::function<void(RelayPublishedLists::TaskInputs&, RelayPublishedLists::BoardInputs&)> apply;
        // Says whether the row alters the board's inputs; rows that touch only the task inputs
        // expect no new board.
        bool boardChanges;
    };
    // The rows build on each other, since each one edits the inputs the previous one left.
    // Pinning, for example, stays on for all later rows, so moving a row changes what the others
    // test.
    const std::vector<Change> changes = {
        {"nothing", [](auto&, auto&) {}, false},
        {"one task's update time",
         [](auto& t, auto& b) {
             // Both new times lie outside the generated range. In the task list c15 goes from 100
             // to 500; on the board the twin of c38 drops from 105 to 50 while its original stays
             // at 105.
             t.codex[3].updatedAtEpochSeconds = 500;
             b.codex[7].updatedAtEpochSeconds = 50;
         },
         true},
        {"one task's title, equal list otherwise", [](auto& t, auto&) { t.grok[0].title = "renamed"; }, false},
        {"the same lists again, copied", [](auto& t, auto& b) {
             // Building from iterators gives equal elements in separate storage, so the inputs
             // have to be compared by value: shared list data cannot be what marks them as
             // unchanged.
             t.claude = Tasks(t.claude.cbegin(), t.claude.cend());
             b.codex = Tasks(b.codex.cbegin(), b.codex.cend());
         }, false},
        {"a provider's list", [](auto& t, auto& b) { t.activity = b.activity = list("act", AgentProvider::cursor, 9, 4); }, true},
        {"a provider switched off", [](auto& t, auto& b) { t.grok = b.grok = {}; }, true},
        {"pinned threads", [](auto& t, auto&) { t.pinned = true; }, false},
        {"one worktree", [](auto&, auto& b) { b.inventory = inventory(4); }, true},
        {"done revisions and acknowledgements",
         [](auto&, auto& b) {
             // The revision is the task's current update time, here 103 for c3.
             b.doneRevisions.insert(b.codex[0].id, b.codex[0].updatedAtEpochSeconds);
             for (const CodexTaskSnapshot& t : b.codex)
                 if (t.phase == CodexTaskPhase::complete)
                     b.acknowledgedCompletions.insert(t.id, t.updatedAtEpochSeconds);
         },
         true},
        {"more tasks than the board holds",
         [](auto&, auto& b) {
             b.codex = list("many", AgentProvider::codex, 480, 5);
             b.codexTruncated = false;
         },
         true},
        {"Codex's listing truncated", [](auto&, auto& b) { b.codexTruncated = true; }, true},
        {"the listing back to a short one", [](auto&, auto& b) { b.codex = list("c", AgentProvider::codex, 20, 2); }, true},
    };

    RelayPublishedLists lists(&boardTaskPrecedes);
    RelayPublishedLists::TaskInputs tasks{list("c", AgentProvider::codex, 30, 1), list("g", AgentProvider::grok, 12, 2),
                                          list("cl", AgentProvider::claude, 11, 3), list("a", AgentProvider::cursor, 6, 1),
                                          false};
    // The board has its own Codex list, 40 tasks and 8 twins, while the other three providers
    // start out the same as in the task inputs.
    RelayPublishedLists::BoardInputs board{list("c", AgentProvider::codex, 40, 3), tasks.grok, tasks.claude, tasks.activity,
                                           false, inventory(3), {}, {}};
    ASSERT_EQ(lists.tasks(tasks, 16), referenceTasks(tasks, 16));
    std::optional<VelmoraBoardSnapshot> first = lists.board(board, 1000);
    ASSERT_TRUE(first);
    ASSERT_EQ(*first, referenceBoard(board, 1000));

    std::int64_t now = 1000;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(tasks, board);
        // The second pass changes only the limit, so a result kept from the first must still be
        // cut to 6, and the next row has to grow back to 16.
        for (qsizetype limit : {qsizetype(16), qsizetype(6)}) {
            EXPECT_EQ(lists.tasks(tasks, limit), referenceTasks(tasks, limit)) << limit;
            // The legacy list beside the roster merges the same lists without the activity tasks.
            RelayPublishedLists::TaskInputs legacy = tasks;
            legacy.activity.clear();
            // `legacyTasks` takes no arguments and answers for the latest `tasks` call, inputs and
            // limit alike, so it must directly follow that call.
            EXPECT_EQ(lists.legacyTasks(), referenceTasks(legacy, limit)) << limit;
        }
        // Time moves on for every row, yet "nothing" at 1001 must still give no board: the clock
        // alone is not a change. A new board has to carry the current time to equal the reference.
        ++now;
        const std::optional<VelmoraBoardSnapshot> next = lists.board(board, now);
        EXPECT_EQ(next.has_value(), change.boardChanges);
        if (next) {
            EXPECT_EQ(*next, referenceBoard(board, now));
        }
    }
}

TEST(RelayPublishedLists, EachFolderIsIdentifiedOnce)
{
    RelayPublishedLists lists(&boardTaskPrecedes);
    QStringList asked;
    // Records each call, so the test can tell a remembered answer from one worked out again.
    const auto identify = [&asked](const QString& folder) -> std::optional<QString> {
        asked << folder;
        if (!folder.startsWith(u'/'))
            return std::nullopt;
        return QStringLiteral("id of ") + folder;
    };
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(lists.worktreeID(QStringLiteral("/work/a"), identify), QStringLiteral("id of /work/a"));
        EXPECT_EQ(lists.worktreeID(QStringLiteral("relative"), identify), std::nullopt);
    }
    // Three passes ask for each folder three times but reach `identify` once for each. That holds
    // for "relative" too, so a result of nullopt is remembered like an id.
    EXPECT_EQ(asked, (QStringList{"/work/a", "relative"}));
}

} // namespace
} // namespace velmora
