#pragma once

// Disk usage of a group of worktrees without counting nested folders twice, and its texts.

#include "VelmoraRelay/board/velmora_worktree.h"

#include <QString>

#include <cstdint>

namespace velmora {

struct VelmoraWorktreeSizeTotal {
    // The counted worktrees' sizes; 0 whenever `isUnknown` is set.
    std::int64_t bytes = 0;
    // No worktree of a non-empty group has a usable size, or the sum does not fit in 64 bits.
    bool isUnknown = false;
    // Distinct worktrees without a usable size (absent, negative or 2^53 and more).
    std::int64_t unmeasuredCount = 0;
    // Measured worktrees left out because a measured worktree of the group encloses them.
    std::int64_t nestedCount = 0;

    friend bool operator==(const VelmoraWorktreeSizeTotal&, const VelmoraWorktreeSizeTotal&) = default;
};

// "1.5 MB": the count over the first decimal unit it reaches (TB, GB, MB, KB), one decimal, point as
// separator; "<n> B" below 1000 bytes, for 0 and for negative counts. The unit is chosen before
// rounding, so 999,999 bytes read as "1000.0 KB".
QString formattedByteCount(std::int64_t bytes);

// Localized "Size unknown", or the byte text, with "≥ " in front while some worktree is unmeasured.
QString worktreeSizeTotalText(const VelmoraWorktreeSizeTotal& total);

// One to three localized lines: what the total measures, how many nested worktrees were counted once
// and how many worktrees have no size.
QString worktreeSizeTotalHelp(const VelmoraWorktreeSizeTotal& total);

} // namespace velmora
