#pragma once

// The probe's entry points: a full scan of the scan roots, a refresh of some repositories of the
// inventory shown, and the merge of a new inventory into the previous one. A scan and a refresh
// both end in the same pipeline: the scanner's report, live default-branch verification of the
// worktrees that need it (at most 60 s per scan), the activity of the worktrees, then the
// inventory builder. Everything blocks the calling thread.

#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"
#include "VelmoraRelay/worktrees/tidewarden_inventory.h"
#include "VelmoraRelay/worktrees/tidewarden_scanner_process.h"
#include "VelmoraRelay/worktrees/worktree_activity.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::tidewarden_scan {

inline constexpr double verificationBudgetSeconds = 60;
inline constexpr double verificationRunSeconds = 30;
inline constexpr const char* notConfiguredMessage = "Add directories where you store worktrees to start scanning.";

using ProbeError = GitTidewardenProbe::ProbeError;
using InventoryResult = Expected<VelmoraWorktreeInventory, ProbeError>;

// What a scan reads besides the scanner: the Codex tasks, the process listing and the clock.
struct Sources {
    WorktreeTaskTitleReader taskTitles;
    worktree_activity::Lister activityLister = worktree_activity::procListing;
    // None: the system clock.
    const Clock* clock = nullptr;
};

// No roots: a notConfigured inventory and nothing started. Otherwise the roots canonical, unique
// and sorted, each an existing readable folder (else scanFailed naming it), then one scanner run
// over them and the pipeline.
InventoryResult scan(const GitTidewardenProbe& probe, const QStringList& roots, bool includeSizes, TidewardenScanCancellation* cancellation,
                     const Sources& sources, const TidewardenProgressHandler& progress);

// The pipeline after the scanner run: verification, activity, inventory.
InventoryResult inventoryFromReport(const GitTidewardenProbe& probe, const QByteArray& report, const QStringList& roots,
                                    TidewardenScanCancellation* cancellation, const Sources& sources);

// Rescans the folders of the asked repositories (depth 1) and merges them into the inventory;
// scopeChanged when refreshing in place is not possible (nothing is changed then).
InventoryResult refresh(const GitTidewardenProbe& probe, const VelmoraWorktreeInventory& inventory, const QSet<QString>& repositoryIDs,
                        const QStringList& roots, bool includeSizes, TidewardenScanCancellation* cancellation, const Sources& sources);

// The new inventory merged with the previous one: earlier sizes kept when asked, ancestor ids
// joined, and with refreshed ids the worktrees and repositories of the other repositories kept.
VelmoraWorktreeInventory mergedInventory(const VelmoraWorktreeInventory& fresh, const VelmoraWorktreeInventory& previous,
                                         const std::optional<QSet<QString>>& refreshedRepositoryIDs, bool keepPreviousSizes);

// The primary checkouts of the repositories that have a worktree inside the roots needing a live
// default-branch check; unique and sorted.
QStringList verificationTargets(const QByteArray& report, const QStringList& roots);
// The canonical paths of the non-primary worktrees inside the roots.
QSet<QString> activityCandidatePaths(const QByteArray& report, const QStringList& roots);

} // namespace velmora::tidewarden_scan
