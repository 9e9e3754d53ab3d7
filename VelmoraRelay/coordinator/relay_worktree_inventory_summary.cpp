/*
 * Picks what an inventory says before a scan has filled it: effective roots are looked at first,
 * and directories without access count only when there are none.
 */
#include "VelmoraRelay/coordinator/relay_worktree_inventory_summary.h"

#include "VelmoraRelay/model/localized_text.h"

#include <algorithm>

namespace velmora {

VelmoraWorktreeInventory RelayWorktreeInventorySummary::initial(
    qsizetype effectiveRoots, const QList<RelayWorktreeScanRoots::Directory>& directories)
{
    return placeholder(effectiveRoots, directories, localizedText(u"Waiting to scan configured worktree directories."));
}

VelmoraWorktreeInventory RelayWorktreeInventorySummary::placeholder(
    qsizetype effectiveRoots, const QList<RelayWorktreeScanRoots::Directory>& directories, const QString& waitingMessage)
{
    VelmoraWorktreeInventory summary;
    const auto unavailable = std::count_if(directories.cbegin(), directories.cend(),
                                           [](const RelayWorktreeScanRoots::Directory& d) { return !d.hasAccess; });
    // With 2 roots and 1 inaccessible directory the state is scanning and rootsCount is 2; with 0
    // roots and the same directory it is failed and rootsCount is 1. With neither, the state and
    // count keep their defaults.
    if (effectiveRoots > 0) {
        summary.state = State::scanning;
        summary.rootsCount = effectiveRoots;
        summary.message = waitingMessage;
    } else if (unavailable > 0) {
        summary.state = State::failed;
        summary.rootsCount = unavailable;
        summary.message = localizedText(u"A configured directory is unavailable. Re-add it to restore access, or remove it from scanning on the Mac.");
    } else {
        summary.message = localizedText(
            u"No available provider worktree directory was found. Add another worktree folder to start scanning.");
    }
    // The cut comes after the branches, so a caller's waiting message of any length is held to
    // kMessageLength too.
    summary.message = summary.message.left(kMessageLength);
    return summary;
}

} // namespace velmora
