#include "VelmoraRelay/board/velmora_worktree_bucket_section.h"

#include "VelmoraRelay/board/canonical_text_order.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <iterator>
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

// A worktree's place in its bucket section: its repository's rank, and its folder name and id in
// their composed forms, worked out once rather than per comparison. The two texts are copied one
// after the other into one buffer for all keys, so that the comparisons of a sort read a few
// hundred kilobytes in a row instead of texts spread over the whole inventory.
struct BucketKey {
    // The repository's place among the repositories (equal for equal repositories).
    int repositoryRank = 0;
    // The worktree's place in the inventory.
    int index = 0;
    // The folder name at `text` in the buffer, the id right after it.
    qsizetype text = 0;
    int folderLength = 0;
    int idLength = 0;
};

// Over composed forms the scalar order is the canonical order (and for texts without surrogates
// it is the code-unit order).
struct KeyPrecedes {
    const char16_t* texts;

    bool operator()(const BucketKey& a, const BucketKey& b) const
    {
        if (a.repositoryRank != b.repositoryRank)
            return a.repositoryRank < b.repositoryRank;
        const char16_t* ta = texts + a.text;
        const char16_t* tb = texts + b.text;
        if (const int c = compareUnicodeScalars(QStringView(ta, a.folderLength), QStringView(tb, b.folderLength)); c != 0)
            return c < 0;
        return compareUnicodeScalars(QStringView(ta + a.folderLength, a.idLength),
                                     QStringView(tb + b.folderLength, b.idLength)) < 0;
    }
};

// The worktrees' texts lie scattered over memory while their records lie in a row: the pass over
// the inventory asks for the characters of a worktree a few places ahead (a prefetch never faults,
// so the empty text's address is harmless), so that reading them does not wait on memory one
// worktree after the other.
constexpr qsizetype kKeyTextsAhead = 8;

void fetchKeyTexts(const VelmoraWorktree& w)
{
    __builtin_prefetch(w.id.constData());
    __builtin_prefetch(w.repository.constData());
    __builtin_prefetch(w.location.constData());
}

// Appends the composed form of `text` to `buffer` and returns its length.
int appendComposed(QStringView text, std::vector<char16_t>& buffer)
{
    QString storage;
    const QStringView composed = canonicalComposedView(text, storage);
    buffer.insert(buffer.end(), composed.utf16(), composed.utf16() + composed.size());
    return int(composed.size());
}

} // namespace

bool VelmoraWorktree::precedesInBucket(const VelmoraWorktree& a, const VelmoraWorktree& b)
{
    return precedes(a, a.folderName(), b, b.folderName());
}

QList<VelmoraWorktreeBucketSection> VelmoraWorktreeInventory::bucketSections() const
{
    // One pass over the inventory gathers each section's keys; each section is sorted stably on
    // its own and keeps its worktrees' places in the inventory's list, which it shares.
    constexpr std::size_t sectionCount = std::size(kSectionBuckets);
    const qsizetype count = worktrees.size();
    std::array<std::vector<BucketKey>, sectionCount> keys;
    std::vector<char16_t> texts;
    // Repositories are few and shared by many worktrees: each is numbered when first seen and
    // ranked once, in the order of its Unicode scalars (its composed form kept for that).
    QHash<QStringView, int> seen;
    std::vector<QStringView> repositories;
    std::vector<QString> composedRepositories;
    for (qsizetype i = 0; i < count; ++i) {
        if (i + kKeyTextsAhead < count)
            fetchKeyTexts(worktrees[i + kKeyTextsAhead]);
        const VelmoraWorktree& w = worktrees[i];
        if (!w.evidence)
            continue;
        const auto* bucket = std::find(std::begin(kSectionBuckets), std::end(kSectionBuckets), w.evidence->bucket);
        if (bucket == std::end(kSectionBuckets))
            continue;
        const auto section = std::size_t(bucket - std::begin(kSectionBuckets));
        BucketKey& key = keys[section].emplace_back();
        QString storage;
        const QStringView repository = canonicalComposedView(w.repository, storage);
        if (const auto known = seen.constFind(repository); known != seen.cend()) {
            key.repositoryRank = *known;
        } else {
            // Moving a QString keeps its characters where they are: the view stays valid.
            if (!storage.isNull())
                composedRepositories.push_back(std::move(storage));
            key.repositoryRank = int(repositories.size());
            seen.insert(repository, key.repositoryRank);
            repositories.push_back(repository);
        }
        key.index = int(i);
        key.text = qsizetype(texts.size());
        key.folderLength = appendComposed(folderNameView(w), texts);
        key.idLength = appendComposed(w.id, texts);
    }
    // First-seen numbers to ranks in scalar order.
    std::vector<int> order(repositories.size());
    for (std::size_t r = 0; r < order.size(); ++r)
        order[r] = int(r);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return compareUnicodeScalars(repositories[std::size_t(a)], repositories[std::size_t(b)]) < 0;
    });
    std::vector<int> rankOf(order.size());
    for (std::size_t r = 0; r < order.size(); ++r)
        rankOf[std::size_t(order[r])] = int(r);

    QList<VelmoraWorktreeBucketSection> sections;
    sections.reserve(qsizetype(sectionCount));
    for (std::size_t s = 0; s < sectionCount; ++s) {
        std::vector<BucketKey>& section = keys[s];
        for (BucketKey& key : section)
            key.repositoryRank = rankOf[std::size_t(key.repositoryRank)];
        std::stable_sort(section.begin(), section.end(), KeyPrecedes{texts.data()});
        QList<qsizetype> places;
        places.reserve(qsizetype(section.size()));
        for (const BucketKey& key : section)
            places.push_back(key.index);
        sections.push_back({kSectionBuckets[s], worktrees, std::move(places)});
    }
    return sections;
}

VelmoraWorktreeBucketSection::VelmoraWorktreeBucketSection(VelmoraBoardBucket bucket, QList<VelmoraWorktree> worktrees)
    : bucket(bucket), m_source(std::move(worktrees))
{
    m_places.resize(m_source.size());
    std::iota(m_places.begin(), m_places.end(), qsizetype(0));
}

VelmoraWorktreeBucketSection::VelmoraWorktreeBucketSection(VelmoraBoardBucket bucket, QList<VelmoraWorktree> source,
                                                           QList<qsizetype> places)
    : bucket(bucket), m_source(std::move(source)), m_places(std::move(places))
{
    Q_ASSERT(std::all_of(m_places.cbegin(), m_places.cend(),
                         [&](qsizetype place) { return place >= 0 && place < m_source.size(); }));
}

QList<VelmoraWorktree> VelmoraWorktreeBucketSection::worktrees() const
{
    return QList<VelmoraWorktree>(begin(), end());
}

bool operator==(const VelmoraWorktreeBucketSection& a, const VelmoraWorktreeBucketSection& b)
{
    if (a.bucket != b.bucket || a.size() != b.size())
        return false;
    if (a.m_source.constData() == b.m_source.constData() && a.m_places == b.m_places)
        return true;
    return std::equal(a.begin(), a.end(), b.begin());
}

QStringList VelmoraWorktreeBucketSection::sharedFacts() const
{
    if (isEmpty())
        return {};
    QStringList shared = at(0).statusBadges();
    for (qsizetype i = 1; i < size() && !shared.isEmpty(); ++i) {
        const QStringList badges = at(i).statusBadges();
        shared.removeIf([&](const QString& fact) { return !badges.contains(fact); });
    }
    return shared;
}

QStringList VelmoraWorktreeBucketSection::distinctFacts(const VelmoraWorktree& worktree) const
{
    return VelmoraWorktreeSectionFacts(*this).distinct(worktree);
}

QStringList VelmoraWorktreeSectionFacts::distinct(const VelmoraWorktree& worktree) const
{
    QStringList badges = worktree.statusBadges();
    badges.removeIf([&](const QString& fact) { return m_shared.contains(fact); });
    return badges;
}

QList<VelmoraTidewardenEvidence> VelmoraWorktreeBucketSection::distinctEvidence() const
{
    QList<VelmoraTidewardenEvidence> kept;
    QSet<VelmoraTidewardenEvidence> seen;
    for (const VelmoraWorktree& w : *this) {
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
