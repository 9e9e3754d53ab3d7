#include "VelmoraRelay/board/velmora_worktree_bucket_section.h"

#include "VelmoraRelay/board/canonical_text_order.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <iterator>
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

// A worktree's place in a bucket section: its section, then its repository, folder name and id in
// their composed forms, each worked out once rather than per comparison.
struct BucketKey {
    qsizetype index = 0;
    int section = 0;
    QString repository;
    QString folder;
    QString id;
    // No surrogates in the three texts: their code-unit order is their scalar order.
    bool isBasic = true;
    // The repository's place among the section's repositories (equal for equal repositories).
    int repositoryRank = 0;
};

bool hasSurrogate(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

int compareKeyText(const QString& a, const QString& b, bool basic)
{
    return basic ? QStringView(a).compare(QStringView(b), Qt::CaseSensitive) : compareUnicodeScalars(a, b);
}

bool keyPrecedes(const BucketKey& a, const BucketKey& b)
{
    if (a.section != b.section)
        return a.section < b.section;
    if (a.repositoryRank != b.repositoryRank)
        return a.repositoryRank < b.repositoryRank;
    const bool basic = a.isBasic && b.isBasic;
    if (const int c = compareKeyText(a.folder, b.folder, basic); c != 0)
        return c < 0;
    return compareKeyText(a.id, b.id, basic) < 0;
}

} // namespace

bool VelmoraWorktree::precedesInBucket(const VelmoraWorktree& a, const VelmoraWorktree& b)
{
    return precedes(a, a.folderName(), b, b.folderName());
}

QList<VelmoraWorktreeBucketSection> VelmoraWorktreeInventory::bucketSections() const
{
    // One pass sorts the worktrees of every section by section and then in bucket order; each
    // worktree is copied once, into its section.
    constexpr qsizetype sectionCount = qsizetype(std::size(kSectionBuckets));
    std::vector<BucketKey> keys;
    keys.reserve(std::size_t(worktrees.size()));
    std::array<qsizetype, std::size(kSectionBuckets)> sizes{};
    for (qsizetype i = 0; i < worktrees.size(); ++i) {
        const VelmoraWorktree& w = worktrees[i];
        if (!w.evidence)
            continue;
        const auto* bucket = std::find(std::begin(kSectionBuckets), std::end(kSectionBuckets), w.evidence->bucket);
        if (bucket == std::end(kSectionBuckets))
            continue;
        const int section = int(bucket - std::begin(kSectionBuckets));
        ++sizes[std::size_t(section)];
        BucketKey key{i, section, canonicalComposedText(w.repository), canonicalComposedText(w.folderName()),
                      canonicalComposedText(w.id)};
        key.isBasic = !hasSurrogate(key.repository) && !hasSurrogate(key.folder) && !hasSurrogate(key.id);
        keys.push_back(std::move(key));
    }
    // Repositories are few and shared by many worktrees: each is ranked once, in the order of its
    // Unicode scalars (which is also the code-unit order of texts without surrogates).
    {
        QHash<QStringView, int> ranks;
        ranks.reserve(qsizetype(keys.size()));
        std::vector<QStringView> repositories;
        for (const BucketKey& key : keys) {
            const qsizetype known = ranks.size();
            ranks[QStringView(key.repository)];
            if (ranks.size() != known)
                repositories.push_back(QStringView(key.repository));
        }
        std::sort(repositories.begin(), repositories.end(),
                  [](QStringView a, QStringView b) { return compareUnicodeScalars(a, b) < 0; });
        for (std::size_t r = 0; r < repositories.size(); ++r)
            ranks[repositories[r]] = int(r);
        for (BucketKey& key : keys)
            key.repositoryRank = ranks.value(QStringView(key.repository));
    }
    // The keys stay where they are; their positions are sorted.
    std::vector<const BucketKey*> order;
    order.reserve(keys.size());
    for (const BucketKey& key : keys)
        order.push_back(&key);
    std::stable_sort(order.begin(), order.end(), [](const BucketKey* a, const BucketKey* b) { return keyPrecedes(*a, *b); });

    QList<VelmoraWorktreeBucketSection> sections;
    sections.reserve(sectionCount);
    for (qsizetype s = 0; s < sectionCount; ++s) {
        sections.push_back({kSectionBuckets[s], {}});
        sections.back().worktrees.reserve(sizes[std::size_t(s)]);
    }
    for (const BucketKey* key : order)
        sections[key->section].worktrees.push_back(worktrees[key->index]);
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
