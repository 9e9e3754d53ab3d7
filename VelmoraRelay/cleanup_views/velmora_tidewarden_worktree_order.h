#pragma once

// The orders in which the clean-up page lists worktrees, and the plain-text lines that list them.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/worktrees/velmora_worktree_tool_name.h"

#include <QString>
#include <QStringList>

class QCollator;

#include <cstdint>

namespace velmora {

namespace velmora_tidewarden_worktree_order {

// Case-insensitive comparison in the application's language (English for the C locale), with
// digit runs compared by value when `numeric`: the order a file browser shows names in.
const QCollator& localizedCollator(bool numeric);

// A size present, not negative and below 2^53.
bool isMeasured(const std::optional<std::int64_t>& sizeBytes);

// Stage lists: the larger measured size first, measured before unmeasured, then the folder names
// as a file browser orders them (case-insensitive, digit runs by value), then the ids.
bool precedesBySize(const VelmoraWorktree& a, const VelmoraWorktree& b);
// Inside a repository: folder names, then ids, both in plain code-point order.
bool precedesByFolderName(const VelmoraWorktree& a, const VelmoraWorktree& b);

// The worktrees of a stage in the page's order.
QList<VelmoraWorktree> sortedBySize(QList<VelmoraWorktree> worktrees);
// The places of worktrees of `source` in [from, to) put in the page's order, equal ones keeping theirs.
void sortPlacesBySize(const QList<VelmoraWorktree>& source, qsizetype* from, qsizetype* to);

// "<used> used of <total> on startup disk" with both byte texts.
QString startupDiskLine(std::int64_t totalBytes, std::int64_t usedBytes);

// The two lines that list one worktree of a bucket: "<n>. <location> · <branch> · <size>" and
// "   Reason: <reason>", the reason in the tool's wording.
QStringList listingLines(qsizetype index, const VelmoraWorktree& worktree, VelmoraWorktreeToolName toolName);

// "<path> submodule: " and its non-zero counts followed by " inside", "no nested file changes
// reported" when every present count is 0, or "nested status unavailable" without counts.
QString submoduleLine(const VelmoraSubmoduleChange& change);

} // namespace velmora_tidewarden_worktree_order

} // namespace velmora
