/*
 * Builds worktrees, details and inventories with fixed values, so a clean-up test sets only the
 * fields it is about; the functions share no changing state and return new objects.
 */
#pragma once

// Small worktree records for the clean-up view tests.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmora::cleanup_test {

inline constexpr std::int64_t kGB = 1'000'000'000;

// The location is derived from the folder name; passing nullopt as the branch gives a worktree
// without one, while leaving it out gives main.
inline VelmoraWorktree worktree(const QString& id, const QString& folder, std::optional<std::int64_t> sizeBytes = std::nullopt,
                                std::optional<QString> branch = QStringLiteral("main"))
{
    VelmoraWorktree made;
    made.id = id;
    made.name = folder;
    made.repository = QStringLiteral("acme/app");
    made.location = QStringLiteral("work/") + folder;
    made.branch = std::move(branch);
    made.sizeBytes = sizeBytes;
    return made;
}

// Two different values, so a test can notice if head and default-branch head are mixed up.
inline const QString kHead = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
inline const QString kTip = QStringLiteral("89abcdef0123456789abcdef0123456789abcdef");

// Details whose live default-branch check verified the tip against origin/main.
inline VelmoraWorktreeDetails verifiedDetails(VelmoraDefaultBranchContainment containment)
{
    VelmoraWorktreeDetails details;
    details.head = kHead;
    details.defaultBranchHead = kTip;
    details.defaultBranchRef = QStringLiteral("origin/main");
    // Stays checked whichever containment is passed.
    details.defaultBranchStatus = VelmoraDefaultBranchStatus::checked;
    details.defaultBranchContainment = containment;
    details.defaultBranchCheckedAt = QStringLiteral("2026-12-17T10:00:00Z");
    return details;
}

// Sets no generation time; a test that depends on scan age must fill in generatedAtEpochSeconds
// itself.
inline VelmoraWorktreeInventory readyInventory(QList<VelmoraWorktree> worktrees = {})
{
    VelmoraWorktreeInventory inventory;
    inventory.state = VelmoraWorktreeInventory::State::ready;
    inventory.worktrees = std::move(worktrees);
    return inventory;
}

} // namespace velmora::cleanup_test
