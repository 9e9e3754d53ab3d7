#pragma once

#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/coordinator/relay_coordinator_collaborators.h"

#include <QList>
#include <QString>

namespace velmora {

// What the worktree inventory says before the first scan.
struct RelayWorktreeInventorySummary {
    using State = VelmoraWorktreeInventory::State;
    static constexpr qsizetype kMessageLength = 320;
    // From the effective scan roots and the chosen directories.
    static VelmoraWorktreeInventory initial(qsizetype effectiveRoots,
                                            const QList<RelayWorktreeScanRoots::Directory>& directories);
    // The same with `waitingMessage` while there are roots to scan.
    static VelmoraWorktreeInventory placeholder(qsizetype effectiveRoots,
                                                const QList<RelayWorktreeScanRoots::Directory>& directories,
                                                const QString& waitingMessage);
};

} // namespace velmora
