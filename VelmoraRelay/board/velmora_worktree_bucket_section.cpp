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

// The folder name as a view of the worktree's own texts (see `folderName`).
QStringView folderNameView(const VelmoraWorktree& w)
{
    const qsizetype slash = w.location.indexOf(u'/');
    if (slash < 0)
        return w.name;
    const QStringView below = QStringView(w.location).mid(slash + 1);
    if (below.isEmpty() || below == u".")
        return w.name;
    return below;
}

// A worktree's place in its bucket section: its repository, folder name and id in their composed
// forms, each worked out once rather than per comparison. The forms are views of the worktree's
// own texts; only a text that composition changes is held here.
struct BucketKey {
    qsizetype index = 0;
    QStringView folder;
    QStringView id;
    QStringView repository;
    QString composedRepository;
    QString composedFolder;
    QString composedID;
    // The repository's place among the repositories (equal for equal repositories).
    int repositoryRank = 0;
};

// Over composed forms the scalar order is the canonical order (and for texts without surrogates
// it is the code-unit order).
bool keyPrecedes(const BucketKey& a, const BucketKey& b)
{
    if (a.repositoryRank != b.repositoryRank)
        return a.repositoryRank < b.repositoryRank;
    if (const int c = compareUnicodeScalars(a.folder, b.folder); c != 0)
        return c < 0;
    return compareUnicodeScalars(a.id, b.id) < 0;
}

} // namespace

bool VelmoraWorktree::precedesInBucket(const VelmoraWorktree& a, const VelmoraWorktree& b)
{
    return precedes(a, a.folderName(), b, b.folderName());
}

QList<VelmoraWorktreeBucketSection> VelmoraWorktreeInventory::bucketSections() const
{
    // The worktrees of each section are gathered in list order and each section is sorted stably
    // on its own; each worktree is copied once, into its section.
    constexpr std::size_t sectionCount = std::size(kSectionBuckets);
    std::vector<BucketKey> keys;
    keys.reserve(std::size_t(worktrees.size()));
    std::vector<int> sectionOf;
    sectionOf.reserve(std::size_t(worktrees.size()));
    std::array<std::size_t, sectionCount> sizes{};
    for (qsizetype i = 0; i < worktrees.size(); ++i) {
        const VelmoraWorktree& w = worktrees[i];
        if (!w.evidence)
            continue;
        const auto* bucket = std::find(std::begin(kSectionBuckets), std::end(kSectionBuckets), w.evidence->bucket);
        if (bucket == std::end(kSectionBuckets))
            continue;
        const int section = int(bucket - std::begin(kSectionBuckets));
        ++sizes[std::size_t(section)];
        sectionOf.push_back(section);
        // In place (the storage is reserved), so the views of the key's own texts stay valid.
        BucketKey& key = keys.emplace_back();
        key.index = i;
        key.repository = canonicalComposedView(w.repository, key.composedRepository);
        key.folder = canonicalComposedView(folderNameView(w), key.composedFolder);
        key.id = canonicalComposedView(w.id, key.composedID);
    }
    // Repositories are few and shared by many worktrees: each is ranked once, in the order of its
    // Unicode scalars.
    {
        QHash<QStringView, int> ranks;
        ranks.reserve(qsizetype(keys.size()));
        std::vector<QStringView> repositories;
        for (const BucketKey& key : keys) {
            const qsizetype known = ranks.size();
            ranks[key.repository];
            if (ranks.size() != known)
                repositories.push_back(key.repository);
        }
        std::sort(repositories.begin(), repositories.end(),
                  [](QStringView a, QStringView b) { return compareUnicodeScalars(a, b) < 0; });
        for (std::size_t r = 0; r < repositories.size(); ++r)
            ranks[repositories[r]] = int(r);
        for (BucketKey& key : keys)
            key.repositoryRank = ranks.value(key.repository);
    }
    // The keys stay where they are; their positions are placed by section and sorted per section.
    std::array<std::size_t, sectionCount + 1> starts{};
    for (std::size_t s = 0; s < sectionCount; ++s)
        starts[s + 1] = starts[s] + sizes[s];
    std::vector<const BucketKey*> order(keys.size());
    {
        std::array<std::size_t, sectionCount> next{};
        std::copy(starts.begin(), starts.begin() + sectionCount, next.begin());
        for (std::size_t k = 0; k < keys.size(); ++k)
            order[next[std::size_t(sectionOf[k])]++] = &keys[k];
    }
    QList<VelmoraWorktreeBucketSection> sections;
    sections.reserve(qsizetype(sectionCount));
    for (std::size_t s = 0; s < sectionCount; ++s) {
        const auto first = order.begin() + std::ptrdiff_t(starts[s]);
        const auto last = order.begin() + std::ptrdiff_t(starts[s + 1]);
        std::stable_sort(first, last, [](const BucketKey* a, const BucketKey* b) { return keyPrecedes(*a, *b); });
        sections.push_back({kSectionBuckets[s], {}});
        QList<VelmoraWorktree>& section = sections.back().worktrees;
        section.reserve(qsizetype(sizes[s]));
        for (auto at = first; at != last; ++at)
            section.push_back(worktrees[(*at)->index]);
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
