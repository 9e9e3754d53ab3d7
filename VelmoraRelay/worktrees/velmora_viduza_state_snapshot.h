#pragma once

// The clean-up state as one JSON file in the app-group container ("viduza-state-v1/
// current-state.json"), for readers outside the application: the inventory shown, the removed
// worktrees, the scan progress, the selection, and each worktree's stage and category. Only ever
// written; each write replaces the whole file atomically.

#include "VelmoraRelay/board/velmora_board_bucket.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"
#include "VelmoraRelay/worktrees/tidewarden_removal_ledger.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

struct VelmoraViduzaStateSnapshot {
    std::int64_t schemaVersion = 1;
    std::int64_t capturedAtEpochSeconds = 0;
    std::int32_t producerProcessID = 0;
    bool pageIsVisible = false;
    std::optional<VelmoraWorktreeInventory> inventory;
    QList<TidewardenRemovedWorktree> removedWorktrees;
    std::optional<TidewardenScanProgress> scanProgress;
    std::optional<QString> selectedRepositoryID;
    std::optional<VelmoraTidewardenStage> expandedBucket;
    std::optional<QString> selectedWorktreeID;
    std::optional<VelmoraWorktree> selectedWorktree;
    QMap<QString, VelmoraTidewardenStage> bucketByWorktreeID;
    QMap<QString, VelmoraWorktreeCategory> categoryByWorktreeID;

    // A snapshot of what a writer holds: the stage and the category (uncategorized when none is
    // stored) of every worktree of the inventory, the first of a repeated identifier winning, and
    // the selected worktree when the inventory holds it. The process identifier is this process's.
    static VelmoraViduzaStateSnapshot capture(std::int64_t capturedAtEpochSeconds, bool pageIsVisible,
                                              const std::optional<VelmoraWorktreeInventory>& inventory,
                                              const QList<TidewardenRemovedWorktree>& removedWorktrees,
                                              const std::optional<TidewardenScanProgress>& scanProgress,
                                              const QHash<QString, VelmoraWorktreeCategory>& categories);

    // Keys equal to the field names; absent values are left out.
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    friend bool operator==(const VelmoraViduzaStateSnapshot&, const VelmoraViduzaStateSnapshot&) = default;
};

struct VelmoraViduzaStatePublisher {
    static constexpr char folderName[] = "viduza-state-v1";
    static constexpr char fileName[] = "current-state.json";

    // None: there is nowhere to write.
    std::optional<QString> directory;

    // "<app-group container>/viduza-state-v1".
    static VelmoraViduzaStatePublisher standard();

    // Makes the folder (0700, also narrowing an existing one; a folder that is a link or belongs
    // to another user is refused), encodes the snapshot pretty-printed with sorted keys and
    // replaces "current-state.json" atomically with a 0600 file. Without a directory: ENOENT.
    Expected<void> publish(const VelmoraViduzaStateSnapshot& snapshot) const;
};

} // namespace velmora
