#include "VelmoraRelay/coordinator/tidewarden_live_activity_overlay.h"

#include <QSet>

namespace velmora {

VelmoraWorktreeInventory TidewardenLiveActivityOverlay::apply(const VelmoraWorktreeInventory& inventory,
                                                              const QList<CodexTaskSnapshot>& codexTasks,
                                                              bool tasksTruncated, const QDateTime& now,
                                                              const WorktreeID& worktreeID)
{
    if (inventory.state != VelmoraWorktreeInventory::State::ready) {
        quietStartedAtByWorktreeID.clear();
        lastCompleteObservationAt.reset();
        hasLast = false;
        return inventory;
    }
    const bool noQuietPeriod = quietStartedAtByWorktreeID.isEmpty();

    if (!tasksTruncated && inventory.scanIssueCount < 1) {
        if (lastCompleteObservationAt && lastCompleteObservationAt->msecsTo(now) > kObservationGapSeconds * 1000)
            quietStartedAtByWorktreeID.clear();
        lastCompleteObservationAt = now;
    } else {
        quietStartedAtByWorktreeID.clear();
        lastCompleteObservationAt.reset();
    }

    if (!quietStartedAtByWorktreeID.isEmpty()) {
        QSet<QString> ids;
        ids.reserve(inventory.worktrees.size());
        for (const VelmoraWorktree& worktree : inventory.worktrees)
            ids.insert(worktree.id);
        quietStartedAtByWorktreeID.removeIf([&ids](const auto& entry) { return !ids.contains(entry.key()); });
    }

    QHash<QString, qint64> activeCounts;
    for (const CodexTaskSnapshot& task : codexTasks) {
        if (task.provider != AgentProvider::codex || task.id.isEmpty() || !task.workingDirectory)
            continue;
        if (task.phase != CodexTaskPhase::thinking && task.phase != CodexTaskPhase::requiresInput)
            continue;
        if (const std::optional<QString> id = worktreeID ? worktreeID(*task.workingDirectory) : std::nullopt)
            activeCounts[*id] += 1;
    }

    // The worktrees the last application gave, the same counts, no quiet period running: every
    // worktree would keep its two fields.
    if (hasLast && noQuietPeriod && tasksTruncated == lastTasksTruncated && activeCounts == lastActiveCounts
        && inventory.worktrees.size() == lastWorktrees.size() && inventory.worktrees.constData() == lastWorktrees.constData())
        return inventory;
    lastActiveCounts = activeCounts;
    lastTasksTruncated = tasksTruncated;
    hasLast = true;

    // Only the two activity fields can change: they are worked out first, and a worktree is copied
    // only when one of them differs (the list itself is shared until then).
    QList<VelmoraWorktree> worktrees = inventory.worktrees;
    bool changed = false;
    for (qsizetype i = 0; i < inventory.worktrees.size(); ++i) {
        const VelmoraWorktree& worktree = inventory.worktrees[i];
        if (!worktree.details)
            continue;
        const VelmoraWorktreeDetails& current = *worktree.details;
        std::optional<std::int64_t> activeTaskCount = 0;
        std::optional<bool> quietPeriodPending;
        const qint64 count = activeCounts.value(worktree.id);
        if (count >= 1) {
            quietStartedAtByWorktreeID.remove(worktree.id);
            activeTaskCount = count;
        } else if (tasksTruncated) {
            continue;
        } else if (current.activeTaskCount.value_or(0) < 1 && current.codexQuietPeriodPending != true) {
            quietStartedAtByWorktreeID.remove(worktree.id);
        } else {
            const QDateTime started = quietStartedAtByWorktreeID.value(worktree.id, now);
            if (started.msecsTo(now) < kQuietPeriodSeconds * 1000) {
                quietStartedAtByWorktreeID.insert(worktree.id, started);
                quietPeriodPending = true;
            } else {
                quietStartedAtByWorktreeID.remove(worktree.id);
            }
        }
        if (current.activeTaskCount == activeTaskCount && current.codexQuietPeriodPending == quietPeriodPending)
            continue;
        VelmoraWorktree fields = worktree;
        fields.details->activeTaskCount = activeTaskCount;
        fields.details->codexQuietPeriodPending = quietPeriodPending;
        worktrees[i] = VelmoraWorktree::make(std::move(fields));
        changed = true;
    }

    if (!changed) {
        lastWorktrees = inventory.worktrees;
        return inventory;
    }
    VelmoraWorktreeInventory fields = inventory;
    fields.worktrees = std::move(worktrees);
    VelmoraWorktreeInventory result = VelmoraWorktreeInventory::make(std::move(fields));
    lastWorktrees = result.worktrees;
    return result;
}

} // namespace velmora
