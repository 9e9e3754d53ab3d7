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
        return inventory;
    }

    if (!tasksTruncated && inventory.scanIssueCount < 1) {
        if (lastCompleteObservationAt && lastCompleteObservationAt->msecsTo(now) > kObservationGapSeconds * 1000)
            quietStartedAtByWorktreeID.clear();
        lastCompleteObservationAt = now;
    } else {
        quietStartedAtByWorktreeID.clear();
        lastCompleteObservationAt.reset();
    }

    QSet<QString> ids;
    for (const VelmoraWorktree& worktree : inventory.worktrees)
        ids.insert(worktree.id);
    quietStartedAtByWorktreeID.removeIf([&ids](const auto& entry) { return !ids.contains(entry.key()); });

    QHash<QString, qint64> activeCounts;
    for (const CodexTaskSnapshot& task : codexTasks) {
        if (task.provider != AgentProvider::codex || task.id.isEmpty() || !task.workingDirectory)
            continue;
        if (task.phase != CodexTaskPhase::thinking && task.phase != CodexTaskPhase::requiresInput)
            continue;
        if (const std::optional<QString> id = worktreeID ? worktreeID(*task.workingDirectory) : std::nullopt)
            activeCounts[*id] += 1;
    }

    QList<VelmoraWorktree> worktrees;
    worktrees.reserve(inventory.worktrees.size());
    bool changed = false;
    for (const VelmoraWorktree& worktree : inventory.worktrees) {
        if (!worktree.details) {
            worktrees.append(worktree);
            continue;
        }
        VelmoraWorktreeDetails details = *worktree.details;
        const qint64 count = activeCounts.value(worktree.id);
        if (count >= 1) {
            quietStartedAtByWorktreeID.remove(worktree.id);
            details.activeTaskCount = count;
            details.codexQuietPeriodPending.reset();
        } else if (tasksTruncated) {
            worktrees.append(worktree);
            continue;
        } else if (details.activeTaskCount.value_or(0) < 1 && details.codexQuietPeriodPending != true) {
            quietStartedAtByWorktreeID.remove(worktree.id);
            details.activeTaskCount = 0;
            details.codexQuietPeriodPending.reset();
        } else {
            const QDateTime started = quietStartedAtByWorktreeID.value(worktree.id, now);
            details.activeTaskCount = 0;
            if (started.msecsTo(now) < kQuietPeriodSeconds * 1000) {
                quietStartedAtByWorktreeID.insert(worktree.id, started);
                details.codexQuietPeriodPending = true;
            } else {
                quietStartedAtByWorktreeID.remove(worktree.id);
                details.codexQuietPeriodPending.reset();
            }
        }
        if (details == *worktree.details) {
            worktrees.append(worktree);
            continue;
        }
        VelmoraWorktree fields = worktree;
        fields.details = std::move(details);
        worktrees.append(VelmoraWorktree::make(std::move(fields)));
        changed = true;
    }

    if (!changed)
        return inventory;
    VelmoraWorktreeInventory fields = inventory;
    fields.worktrees = std::move(worktrees);
    return VelmoraWorktreeInventory::make(std::move(fields));
}

} // namespace velmora
