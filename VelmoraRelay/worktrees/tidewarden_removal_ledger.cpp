/*
 * Finds worktrees that disappeared from disk by comparing each new inventory with the entries
 * watched since earlier ones. An entry missing from the inventory counts as removed only when its
 * folder is gone too. Changing the roots empties the watch list but keeps the recorded removals.
 * The whole state passes through JSON between runs, so the key names in each fromJson and toJson
 * pair must stay equal.
 */
#include "VelmoraRelay/worktrees/tidewarden_removal_ledger.h"

#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace velmora {

TidewardenRemovedWorktree TidewardenRemovedWorktree::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    return {object.required<VelmoraWorktree>("worktree"), object.required<std::int64_t>("detectedAtEpochSeconds")};
}

boost::json::value TidewardenRemovedWorktree::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo).put("worktree", worktree).put("detectedAtEpochSeconds", detectedAtEpochSeconds).take();
}

TidewardenRemovalLedger::Watched TidewardenRemovalLedger::Watched::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    return {object.required<VelmoraWorktree>("worktree"), object.required<QString>("absolutePath")};
}

boost::json::value TidewardenRemovalLedger::Watched::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo).put("worktree", worktree).put("absolutePath", absolutePath).take();
}

TidewardenRemovalLedger TidewardenRemovalLedger::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    TidewardenRemovalLedger ledger;
    ledger.rootPaths = object.required<QList<QString>>("rootPaths");
    ledger.watched = object.required<QList<Watched>>("watched");
    ledger.removed = object.required<QList<TidewardenRemovedWorktree>>("removed");
    return ledger;
}

boost::json::value TidewardenRemovalLedger::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo)
        .put("rootPaths", QList<QString>(rootPaths))
        .put("watched", watched)
        .put("removed", removed)
        .take();
}

// Data that does not decode gives an empty ledger instead of an error. The next reconcile then has
// nothing to compare with, so it records no removal and only starts watching.
TidewardenRemovalLedger TidewardenRemovalLedger::decodeStored(const QByteArray& data)
{
    auto decoded = json::decodeJson<TidewardenRemovalLedger>(data);
    return decoded ? *decoded : TidewardenRemovalLedger{};
}

// Order and repeats do not matter: "/b", "/a", "/b" equals a stored "/a", "/b" and leaves the
// watch list alone.
void TidewardenRemovalLedger::setRootPaths(const QStringList& paths)
{
    QStringList sorted = paths;
    sorted.removeDuplicates();
    std::sort(sorted.begin(), sorted.end());
    if (sorted == rootPaths)
        return;
    rootPaths = sorted;
    // Entries found under the former roots may lie outside the next scan, so they must not be
    // judged by it.
    watched.clear();
}

void TidewardenRemovalLedger::reconcile(const VelmoraWorktreeInventory& inventory, std::int64_t nowEpochSeconds, const QStringList& roots,
                                        const GitTidewardenProbe& probe)
{
    // An incomplete inventory can lack worktrees that still exist, so it leaves the ledger
    // unchanged.
    if (inventory.state != VelmoraWorktreeInventory::State::ready || inventory.scanIssueCount != 0 || inventory.isTruncated)
        return;
    QSet<QString> current;
    for (const VelmoraWorktree& worktree : inventory.worktrees)
        current.insert(worktree.id);
    const auto isRemoved = [&](const QString& id) {
        return std::any_of(removed.begin(), removed.end(), [&](const TidewardenRemovedWorktree& entry) { return entry.worktree.id == id; });
    };

    // Sorted by id on the way out.
    QMap<QString, Watched> next;
    for (const Watched& entry : watched) {
        // Worktrees still reported are left to the second loop, which stores their newest record.
        if (current.contains(entry.worktree.id))
            continue;
        if (QFileInfo(entry.absolutePath).isDir()) {
            // Out of this scan's view but still on disk.
            next.insert(entry.worktree.id, entry);
            continue;
        }
        // A removal already listed keeps its first detection time. New ones go to the front, so
        // the list runs from newest to oldest.
        if (!isRemoved(entry.worktree.id))
            removed.prepend(TidewardenRemovedWorktree{entry.worktree, nowEpochSeconds});
    }
    for (const VelmoraWorktree& worktree : inventory.worktrees) {
        if (const auto path = probe.worktreeDirectory(worktree, roots)) {
            next.insert(worktree.id, Watched{worktree, *path});
            continue;
        }
        // Reported without a folder to confirm: the earlier entry stays watched while its folder is
        // there. A worktree git still lists after its folder went (a locked one) is not watched, so
        // that its gone folder does not ask for a rediscovery at every watch check.
        const auto earlier = std::find_if(watched.begin(), watched.end(), [&](const Watched& entry) { return entry.worktree.id == worktree.id; });
        if (earlier != watched.end() && QFileInfo(earlier->absolutePath).isDir())
            next.insert(worktree.id, *earlier);
    }
    // A worktree that is reported again is no longer removed. This runs before the cut below, so
    // returned entries do not push out real removals.
    removed.erase(std::remove_if(removed.begin(), removed.end(), [&](const TidewardenRemovedWorktree& entry) { return current.contains(entry.worktree.id); }),
                  removed.end());
    // Cutting the tail drops the oldest removals.
    if (removed.size() > maxRemoved)
        removed.resize(maxRemoved);
    // Replaced only now, because both loops read the previous list.
    watched = next.values();
}

} // namespace velmora
