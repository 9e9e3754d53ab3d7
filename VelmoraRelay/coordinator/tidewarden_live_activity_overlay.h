#pragma once

#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

// Corrects the last scan's worktree inventory with what the Codex tasks show right now: a worktree
// with a Codex task working or waiting for input in it is active at once, and one that just fell
// quiet keeps a pending quiet period for 30 s before it counts as idle. Quiet-period starts survive
// between refreshes, but not an inventory that is not ready nor an incomplete observation.
struct TidewardenLiveActivityOverlay {
    static constexpr qint64 kQuietPeriodSeconds = 30;
    // Complete observations further apart than this start every quiet period afresh.
    static constexpr qint64 kObservationGapSeconds = 10;

    QHash<QString, QDateTime> quietStartedAtByWorktreeID;
    std::optional<QDateTime> lastCompleteObservationAt;
    // What the last application gave, with the active task counts and truncation it gave them for:
    // that list again, with the same counts and no quiet period running, comes back unchanged.
    VelmoraWorktreeInventory lastResult;
    QHash<QString, qint64> lastActiveCounts;
    bool lastTasksTruncated = false;
    bool hasLast = false;
    // Set when the last result was a normalised inventory (made afresh by the last full pass): the
    // position of each of its worktrees by id, and the ids of the worktrees with details but no
    // live task whose two fields the next complete observation may still change (showing activity,
    // a pending quiet period or a count other than 0). The same result laid over again is then
    // worked out only for those, for the worktrees whose task count changed and for the running
    // quiet periods.
    bool lastIsIndexed = false;
    QHash<QString, qsizetype> lastPositionByID;
    QSet<QString> lastUnsettledIDs;

    using WorktreeID = std::function<std::optional<QString>(const QString& folderPath)>;

    // The inventory with the live Codex activity laid over it; unchanged when no worktree's
    // activity fields change.
    VelmoraWorktreeInventory apply(const VelmoraWorktreeInventory& inventory, const QList<CodexTaskSnapshot>& codexTasks,
                                   bool tasksTruncated, const QDateTime& now, const WorktreeID& worktreeID);

    bool operator==(const TidewardenLiveActivityOverlay&) const = default;
};

} // namespace velmora
