#include "VelmoraRelay/coordinator/tidewarden_live_activity_overlay.h"

#include <algorithm>
#include <vector>

namespace velmora {
namespace {

// The two activity fields of a worktree with details, when they are to be written.
struct ActivityFields {
    std::optional<std::int64_t> activeTaskCount;
    std::optional<bool> quietPeriodPending;
};

// A worktree's activity fields for `count` live tasks, starting, keeping or ending its quiet period;
// none when the worktree is kept as scanned (no live task in a truncated listing).
std::optional<ActivityFields> activityFields(const QString& id, const VelmoraWorktreeDetails& current, qint64 count,
                                             bool tasksTruncated, const QDateTime& now,
                                             QHash<QString, QDateTime>& quietStartedAt)
{
    if (count >= 1) {
        quietStartedAt.remove(id);
        return ActivityFields{count, std::nullopt};
    }
    if (tasksTruncated)
        return std::nullopt;
    if (current.activeTaskCount.value_or(0) < 1 && current.codexQuietPeriodPending != true) {
        quietStartedAt.remove(id);
        return ActivityFields{0, std::nullopt};
    }
    const QDateTime started = quietStartedAt.value(id, now);
    if (started.msecsTo(now) < TidewardenLiveActivityOverlay::kQuietPeriodSeconds * 1000) {
        quietStartedAt.insert(id, started);
        return ActivityFields{0, true};
    }
    quietStartedAt.remove(id);
    return ActivityFields{0, std::nullopt};
}

// Whether a worktree without a live task still has fields a complete observation may change.
bool isUnsettled(const VelmoraWorktreeDetails& details)
{
    return details.activeTaskCount != std::int64_t(0) || details.codexQuietPeriodPending.has_value();
}

// The worktree at `index` with its activity fields worked out; true when it changed.
bool overlayWorktree(QList<VelmoraWorktree>& worktrees, qsizetype index, qint64 count, bool tasksTruncated,
                     const QDateTime& now, QHash<QString, QDateTime>& quietStartedAt)
{
    const VelmoraWorktree& worktree = worktrees.at(index);
    if (!worktree.details)
        return false;
    const VelmoraWorktreeDetails& current = *worktree.details;
    const std::optional<ActivityFields> next =
        activityFields(worktree.id, current, count, tasksTruncated, now, quietStartedAt);
    if (!next || (current.activeTaskCount == next->activeTaskCount && current.codexQuietPeriodPending == next->quietPeriodPending))
        return false;
    VelmoraWorktree fields = worktree;
    VelmoraWorktreeDetails& details = fields.details.edit();
    details.activeTaskCount = next->activeTaskCount;
    details.codexQuietPeriodPending = next->quietPeriodPending;
    // Only the two activity fields change: the list itself is shared until the first of them.
    worktrees[index] = VelmoraWorktree::make(std::move(fields));
    return true;
}

} // namespace

VelmoraWorktreeInventory TidewardenLiveActivityOverlay::apply(const VelmoraWorktreeInventory& inventory,
                                                              const QList<CodexTaskSnapshot>& codexTasks,
                                                              bool tasksTruncated, const QDateTime& now,
                                                              const WorktreeID& worktreeID)
{
    if (inventory.state != VelmoraWorktreeInventory::State::ready) {
        quietStartedAtByWorktreeID.clear();
        lastCompleteObservationAt.reset();
        hasLast = false;
        lastIsIndexed = false;
        lastResult = {};
        lastPositionByID.clear();
        lastUnsettledIDs.clear();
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

    // The list the last application gave (still shared with it, so unchanged since).
    const bool sameList = hasLast && inventory.worktrees.size() == lastResult.worktrees.size()
                          && inventory.worktrees.constData() == lastResult.worktrees.constData();
    // The last result itself, normalised and indexed: only what can change is worked out again.
    const bool incremental = sameList && lastIsIndexed && inventory == lastResult;

    if (!quietStartedAtByWorktreeID.isEmpty()) {
        if (incremental) {
            quietStartedAtByWorktreeID.removeIf(
                [this](const auto& entry) { return !lastPositionByID.contains(entry.key()); });
        } else {
            QSet<QString> ids;
            ids.reserve(inventory.worktrees.size());
            for (const VelmoraWorktree& worktree : inventory.worktrees)
                ids.insert(worktree.id);
            quietStartedAtByWorktreeID.removeIf([&ids](const auto& entry) { return !ids.contains(entry.key()); });
        }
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

    if (incremental) {
        // A worktree keeps its two fields unless its task count changed, its quiet period runs or
        // (on a complete listing) its fields still show activity without a live task.
        std::vector<qsizetype> positions;
        const auto consider = [&](const QString& id) {
            const auto found = lastPositionByID.constFind(id);
            if (found != lastPositionByID.cend())
                positions.push_back(*found);
        };
        for (auto it = activeCounts.cbegin(); it != activeCounts.cend(); ++it)
            if (lastActiveCounts.value(it.key()) != it.value())
                consider(it.key());
        for (auto it = lastActiveCounts.cbegin(); it != lastActiveCounts.cend(); ++it)
            if (!activeCounts.contains(it.key()))
                consider(it.key());
        if (!tasksTruncated) {
            for (const QString& id : std::as_const(lastUnsettledIDs))
                consider(id);
            for (auto it = quietStartedAtByWorktreeID.cbegin(); it != quietStartedAtByWorktreeID.cend(); ++it)
                consider(it.key());
        }
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

        QList<VelmoraWorktree> worktrees = inventory.worktrees;
        bool changed = false;
        for (const qsizetype index : positions) {
            const qint64 count = activeCounts.value(worktrees.at(index).id);
            changed |= overlayWorktree(worktrees, index, count, tasksTruncated, now, quietStartedAtByWorktreeID);
            const VelmoraWorktree& worktree = worktrees.at(index);
            if (worktree.details && count < 1 && isUnsettled(*worktree.details))
                lastUnsettledIDs.insert(worktree.id);
            else
                lastUnsettledIDs.remove(worktree.id);
        }
        lastActiveCounts = std::move(activeCounts);
        lastTasksTruncated = tasksTruncated;
        if (!changed)
            return inventory;
        // Ids, buckets and every other field are those of a normalised inventory: laid out again
        // they would come back as they are.
        lastResult.worktrees = std::move(worktrees);
        return lastResult;
    }

    // The worktrees the last application gave, the same counts, no quiet period running: every
    // worktree would keep its two fields.
    if (sameList && noQuietPeriod && tasksTruncated == lastTasksTruncated && activeCounts == lastActiveCounts)
        return inventory;
    lastTasksTruncated = tasksTruncated;
    hasLast = true;

    QList<VelmoraWorktree> worktrees = inventory.worktrees;
    bool changed = false;
    for (qsizetype i = 0; i < worktrees.size(); ++i)
        changed |= overlayWorktree(worktrees, i, activeCounts.value(worktrees.at(i).id), tasksTruncated, now,
                                   quietStartedAtByWorktreeID);

    lastPositionByID.clear();
    lastUnsettledIDs.clear();
    if (!changed) {
        lastActiveCounts = std::move(activeCounts);
        lastIsIndexed = false;
        lastResult = inventory;
        return inventory;
    }
    VelmoraWorktreeInventory fields = inventory;
    fields.worktrees = std::move(worktrees);
    lastResult = VelmoraWorktreeInventory::make(std::move(fields));
    lastPositionByID.reserve(lastResult.worktrees.size());
    for (qsizetype i = 0; i < lastResult.worktrees.size(); ++i) {
        const VelmoraWorktree& worktree = lastResult.worktrees.at(i);
        lastPositionByID.insert(worktree.id, i);
        if (worktree.details && activeCounts.value(worktree.id) < 1 && isUnsettled(*worktree.details))
            lastUnsettledIDs.insert(worktree.id);
    }
    lastActiveCounts = std::move(activeCounts);
    lastIsIndexed = true;
    return lastResult;
}

} // namespace velmora
