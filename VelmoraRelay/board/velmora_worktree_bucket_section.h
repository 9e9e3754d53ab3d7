#pragma once

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_places.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace velmora {

// One clean-up bucket of the board with its worktrees, in display order: the worktrees' places in
// the list they come from, not copies of them. Sections are plain values.
class VelmoraWorktreeBucketSection : public VelmoraWorktreePlaces {
public:
    VelmoraBoardBucket bucket = VelmoraBoardBucket::blocked;

    VelmoraWorktreeBucketSection() = default;
    // A section of exactly these worktrees, in this order.
    VelmoraWorktreeBucketSection(VelmoraBoardBucket bucket, QList<VelmoraWorktree> worktrees)
        : VelmoraWorktreePlaces(std::move(worktrees)), bucket(bucket)
    {
    }
    // A section of the worktrees of `source` at `places`, in that order; every place lies within
    // `source`.
    VelmoraWorktreeBucketSection(VelmoraBoardBucket bucket, QList<VelmoraWorktree> source, QList<qsizetype> places)
        : VelmoraWorktreePlaces(std::move(source), std::move(places)), bucket(bucket)
    {
    }

    // A copy of the section's worktrees in display order.
    QList<VelmoraWorktree> worktrees() const { return toList(); }

    // The status badges of the first worktree that every worktree of the section has, in the first
    // worktree's order; empty for an empty section.
    QStringList sharedFacts() const;
    // The worktree's badges that are not shared facts, in badge order. Each call works out the
    // shared facts anew: the cards of a whole section take them from one `VelmoraWorktreeSectionFacts`.
    QStringList distinctFacts(const VelmoraWorktree& worktree) const;
    // The evidence records of the worktrees in order, each distinct record once.
    QList<VelmoraTidewardenEvidence> distinctEvidence() const;
    // The bucket's localized explanation, then one paragraph (label, line break, note) per distinct
    // evidence record, numbered "1. ", "2. " ... when there are two or more; joined by blank lines.
    QString helpText() const;

    // Equal buckets and equal worktrees in the same order, wherever they are held.
    friend bool operator==(const VelmoraWorktreeBucketSection& a, const VelmoraWorktreeBucketSection& b)
    {
        return a.bucket == b.bucket && static_cast<const VelmoraWorktreePlaces&>(a) == static_cast<const VelmoraWorktreePlaces&>(b);
    }
};

// A section's shared facts, worked out once for all of its cards (reading every worktree's badges
// per card would make a section's cards cost the square of its size).
class VelmoraWorktreeSectionFacts {
public:
    VelmoraWorktreeSectionFacts() = default;
    explicit VelmoraWorktreeSectionFacts(const VelmoraWorktreeBucketSection& section) : m_shared(section.sharedFacts()) {}

    // See `VelmoraWorktreeBucketSection::sharedFacts`.
    const QStringList& shared() const { return m_shared; }
    // See `VelmoraWorktreeBucketSection::distinctFacts`.
    QStringList distinct(const VelmoraWorktree& worktree) const;

private:
    QStringList m_shared;
};

} // namespace velmora
