#include "VelmoraRelay/board/velmora_worktree_bucket_section.h"

#include "VelmoraRelay/board/canonical_text_order.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"

#include <QSet>

#include <algorithm>
#include <numeric>
#include <vector>

namespace velmora {

namespace {

constexpr VelmoraBoardBucket kSectionBuckets[] = {
    VelmoraBoardBucket::blocked, VelmoraBoardBucket::pushFirst, VelmoraBoardBucket::checkFirst,
    VelmoraBoardBucket::review, VelmoraBoardBucket::readyIfUnused,
};

bool precedes(const VelmoraWorktree& a, QStringView folderA, const VelmoraWorktree& b, QStringView folderB)
{
    if (const int c = compareCanonicalText(a.repository, b.repository); c != 0)
        return c < 0;
    if (const int c = compareCanonicalText(folderA, folderB); c != 0)
        return c < 0;
    return compareCanonicalText(a.id, b.id) < 0;
}

// The worktrees in bucket order, with each folder name worked out once rather than per comparison.
QList<VelmoraWorktree> sortedForBucket(QList<VelmoraWorktree> worktrees)
{
    std::vector<QString> folderNames;
    folderNames.reserve(std::size_t(worktrees.size()));
    for (const VelmoraWorktree& w : std::as_const(worktrees))
        folderNames.push_back(w.folderName());
    std::vector<qsizetype> order(std::size_t(worktrees.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype i, qsizetype j) {
        return precedes(worktrees[i], folderNames[std::size_t(i)], worktrees[j], folderNames[std::size_t(j)]);
    });
    QList<VelmoraWorktree> out;
    out.reserve(worktrees.size());
    for (const qsizetype i : order)
        out << std::move(worktrees[i]);
    return out;
}

} // namespace

bool VelmoraWorktree::precedesInBucket(const VelmoraWorktree& a, const VelmoraWorktree& b)
{
    return precedes(a, a.folderName(), b, b.folderName());
}

QList<VelmoraWorktreeBucketSection> VelmoraWorktreeInventory::bucketSections() const
{
    QList<VelmoraWorktreeBucketSection> sections;
    for (const VelmoraBoardBucket bucket : kSectionBuckets) {
        QList<VelmoraWorktree> members;
        for (const VelmoraWorktree& w : worktrees) {
            if (w.evidence && w.evidence->bucket == bucket)
                members << w;
        }
        sections.push_back({bucket, sortedForBucket(std::move(members))});
    }
    return sections;
}

QStringList VelmoraWorktreeBucketSection::sharedFacts() const
{
    if (worktrees.isEmpty())
        return {};
    QStringList shared = worktrees.first().statusBadges();
    for (qsizetype i = 1; i < worktrees.size() && !shared.isEmpty(); ++i) {
        const QStringList badges = worktrees[i].statusBadges();
        shared.removeIf([&](const QString& fact) { return !badges.contains(fact); });
    }
    return shared;
}

QStringList VelmoraWorktreeBucketSection::distinctFacts(const VelmoraWorktree& worktree) const
{
    const QStringList shared = sharedFacts();
    QStringList badges = worktree.statusBadges();
    badges.removeIf([&](const QString& fact) { return shared.contains(fact); });
    return badges;
}

QList<VelmoraTidewardenEvidence> VelmoraWorktreeBucketSection::distinctEvidence() const
{
    QList<VelmoraTidewardenEvidence> kept;
    QSet<VelmoraTidewardenEvidence> seen;
    for (const VelmoraWorktree& w : worktrees) {
        if (!w.evidence || seen.contains(*w.evidence))
            continue;
        seen.insert(*w.evidence);
        kept << *w.evidence;
    }
    return kept;
}

QString VelmoraWorktreeBucketSection::helpText() const
{
    const QList<VelmoraTidewardenEvidence> records = distinctEvidence();
    QStringList parts{velmora_board_bucket::explanation(bucket)};
    const bool numbered = records.size() >= 2;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QString paragraph = records[i].label + u'\n' + records[i].note;
        parts << (numbered ? QString::number(i + 1) + QStringLiteral(". ") + paragraph : paragraph);
    }
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace velmora
