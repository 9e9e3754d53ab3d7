#pragma once

#include "VelmoraRelay/board/velmora_worktree.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

// One clean-up bucket of the board with its worktrees, in display order.
struct VelmoraWorktreeBucketSection {
    VelmoraBoardBucket bucket = VelmoraBoardBucket::blocked;
    QList<VelmoraWorktree> worktrees;

    // The status badges of the first worktree that every worktree of the section has, in the first
    // worktree's order; empty for an empty section.
    QStringList sharedFacts() const;
    // The worktree's badges that are not shared facts, in badge order.
    QStringList distinctFacts(const VelmoraWorktree& worktree) const;
    // The evidence records of the worktrees in order, each distinct record once.
    QList<VelmoraTidewardenEvidence> distinctEvidence() const;
    // The bucket's localized explanation, then one paragraph (label, line break, note) per distinct
    // evidence record, numbered "1. ", "2. " ... when there are two or more; joined by blank lines.
    QString helpText() const;

    friend bool operator==(const VelmoraWorktreeBucketSection&, const VelmoraWorktreeBucketSection&) = default;
};

} // namespace velmora
