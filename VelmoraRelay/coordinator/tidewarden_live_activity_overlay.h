#pragma once

#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QDateTime>
#include <QHash>
#include <QList>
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
    QList<VelmoraWorktree> lastWorktrees;
    QHash<QString, qint64> lastActiveCounts;
    bool lastTasksTruncated = false;
    bool hasLast = false;

    using WorktreeID = std::function<std::optional<QString>(const QString& folderPath)>;

    // The inventory with the live Codex activity laid over it; unchanged when no worktree's
    // activity fields change.
    VelmoraWorktreeInventory apply(const VelmoraWorktreeInventory& inventory, const QList<CodexTaskSnapshot>& codexTasks,
                                   bool tasksTruncated, const QDateTime& now, const WorktreeID& worktreeID);

    bool operator==(const TidewardenLiveActivityOverlay&) const = default;
};

} // namespace velmora
