#pragma once

// Short texts the clean-up page makes from the worktree inventory: stage sizes, the plain-text copy
// of a bucket, a worktree's changes, what a scan left uncovered, and removed worktrees.

#include "VelmoraRelay/board/velmora_board_bucket.h"
#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/board/velmora_worktree_places.h"
#include "VelmoraRelay/worktrees/tidewarden_removal_ledger.h"
#include "VelmoraRelay/worktrees/velmora_worktree_tool_name.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

struct VelmoraWorktreeSizeTotal;

namespace velmora_tidewarden_inventory_texts {

// The disk size of a stage in gigabytes: "— GB" when unknown, "0 GB" below 0.05 GB, one decimal
// below 100 GB and none from there, "≥ " in front while some worktree is unmeasured.
// The second form takes the stage's size total, worked out already.
QString sizeSummary(const QList<VelmoraWorktree>& worktrees);
QString sizeSummary(const VelmoraWorktreeSizeTotal& total);

// The sentence that replaces the removal guidance while the scan has issues.
QString incompleteScanSentence();
// The five lines of read-only guidance for removing a finished linked worktree, joined by line feeds.
QString removalGuidance();

// A whole bucket as plain text for pasting into an agent chat: title, count and size, the read-only
// notice, two lines per worktree, and for the retire stage the removal guidance (or the
// incomplete-scan sentence while the scan has issues).
QString bucketCopyText(VelmoraWorktreeToolName toolName, VelmoraTidewardenStage stage,
                       const VelmoraWorktreePlaces& worktrees, bool scanHasIssues);

// "2 staged · 0 unstaged" from the present counts, or "Dirty · counts unavailable" / "No reported
// changes", then one line per changed submodule.
QString changeSummary(const VelmoraWorktree& worktree);

// For a ready inventory: the folder-access or scan-issue sentence.
std::optional<QString> issueNotice(const std::optional<VelmoraWorktreeInventory>& inventory);
// For a ready inventory: "Needs folder access" or "Scan incomplete".
std::optional<QString> attentionText(const std::optional<VelmoraWorktreeInventory>& inventory);
// The issue notice, the checkouts left outside the scan folders and the inventory limit, those
// that apply, joined by spaces; empty without an inventory.
QString coverageNotice(const std::optional<VelmoraWorktreeInventory>& inventory);

// "≈ 1.2 GB recovered", or "Recovery unknown" without a usable last size.
QString recoveredSpaceText(const TidewardenRemovedWorktree& removed);
// "Just now", "<m> min ago", "<h> hr ago" or "<d> d ago".
QString relativeAge(std::int64_t eventEpochSeconds, std::int64_t nowEpochSeconds);
// The path with "~" for the user's home folder; any other path unchanged.
QString abbreviatingHomeDirectory(const QString& path);
QString abbreviatingHomeDirectory(const QString& path, const QString& home);

} // namespace velmora_tidewarden_inventory_texts

} // namespace velmora
