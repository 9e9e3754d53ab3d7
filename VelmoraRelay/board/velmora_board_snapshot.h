#pragma once

// The kanban board's data: the agent tasks with their done state, sorted into five workflow lanes,
// and the worktree inventory of the last scan.

#include "VelmoraRelay/board/velmora_board_bucket.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/platform/clock.h"

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace velmora {

// A workflow lane. Declaration order is the order of all cases and of the lane sections.
enum class VelmoraBoardLane { needsAttention, working, completedUnread, openQuiet, done };

QString rawValue(VelmoraBoardLane lane);
// Exact, case-sensitive.
std::optional<VelmoraBoardLane> fromRawValue(std::type_identity<VelmoraBoardLane>, QStringView text);
size_t qHash(VelmoraBoardLane lane, size_t seed = 0) noexcept;

namespace velmora_board_lane {
const QList<VelmoraBoardLane>& allCases();
std::optional<VelmoraBoardLane> fromRawValue(QStringView text);
// Localized: "Needs You", "Working", "Completed · Unread", "Open / Quiet", "Done".
QString title(VelmoraBoardLane lane);
// Localized one-line description of the lane.
QString subtitle(VelmoraBoardLane lane);
} // namespace velmora_board_lane

// The board's order of tasks: most recently updated first, then by provider in declaration order,
// then by id (canonical text order). The coordinator sorts with it before building a snapshot, so the
// card limit keeps the most recent tasks.
bool boardTaskPrecedes(const CodexTaskSnapshot& a, const CodexTaskSnapshot& b);

// One agent task on the board.
struct VelmoraBoardTask {
    CodexTaskSnapshot task;
    // Marked done in this application for the task's current update time.
    bool isDone = false;
    std::optional<VelmoraTidewardenEvidence> tidewarden;

    const QString& id() const { return task.id; }

    // The lane of the task at `now`: done when marked done; open and quiet while its status cannot
    // be determined; otherwise by phase.
    VelmoraBoardLane lane(std::int64_t nowEpochSeconds) const;
    // Whether "Mark Done" is offered: not done yet, status determinable now, idle or complete.
    // Reads the clock's whole seconds.
    bool canMarkDone(const Clock& clock = SystemClock::shared()) const;
    bool canMarkDoneAt(std::int64_t nowEpochSeconds) const;

    // {"task", "isDone", "tidewarden" (when present)}; "task" and "isDone" are required.
    static VelmoraBoardTask fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    friend bool operator==(const VelmoraBoardTask&, const VelmoraBoardTask&) = default;
};

size_t qHash(const VelmoraBoardTask& task, size_t seed = 0) noexcept;

// One lane with its tasks in display order.
struct VelmoraBoardSection {
    VelmoraBoardLane lane = VelmoraBoardLane::needsAttention;
    QList<VelmoraBoardTask> tasks;

    VelmoraBoardLane id() const { return lane; }

    friend bool operator==(const VelmoraBoardSection&, const VelmoraBoardSection&) = default;
};

struct VelmoraBoardSnapshot {
    QList<VelmoraBoardTask> tasks;
    std::int64_t generatedAtEpochSeconds = 0;
    bool isTruncated = false;
    std::optional<VelmoraWorktreeInventory> worktreeInventory;

    static constexpr qsizetype cardLimit = 500;

    // The empty snapshot: no tasks, generated at 0, not truncated, no inventory.
    VelmoraBoardSnapshot() = default;
    // Keeps the first 500 tasks in their order; truncated when the flag is given or more were given.
    VelmoraBoardSnapshot(QList<VelmoraBoardTask> tasks, std::int64_t generatedAtEpochSeconds, bool isTruncated,
                         std::optional<VelmoraWorktreeInventory> worktreeInventory);

    static const VelmoraBoardSnapshot& empty();

    // Exactly five sections in lane order, each with the tasks of its lane at `now` that were
    // observed less than an hour before `now` (tasks without an observation always stay), sorted
    // by boardTaskPrecedes (a stable sort).
    QList<VelmoraBoardSection> laneSections(std::int64_t nowEpochSeconds) const;

    // Each task is done exactly when the map holds its id with its current update time. Called on
    // a snapshot about to go away, the tasks are changed in place instead of copied.
    VelmoraBoardSnapshot applyingDoneRevisions(const QHash<QString, std::int64_t>& revisions) const&;
    VelmoraBoardSnapshot applyingDoneRevisions(const QHash<QString, std::int64_t>& revisions) &&;
    // Each complete task whose id the map holds with its current update time becomes idle and
    // read, without start time and reply preview (in place on a snapshot about to go away).
    VelmoraBoardSnapshot applyingAcknowledgedCompletions(const QHash<QString, std::int64_t>& completions) const&;
    VelmoraBoardSnapshot applyingAcknowledgedCompletions(const QHash<QString, std::int64_t>& completions) &&;

    // {"tasks", "generatedAtEpochSeconds", "isTruncated", "worktreeInventory" (when present)}. The
    // first three are required; reading keeps every task (no card limit).
    static VelmoraBoardSnapshot fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    friend bool operator==(const VelmoraBoardSnapshot&, const VelmoraBoardSnapshot&) = default;
};

size_t qHash(const VelmoraBoardSnapshot& snapshot, size_t seed = 0) noexcept;

} // namespace velmora
