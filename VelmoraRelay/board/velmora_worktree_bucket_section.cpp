#include "VelmoraRelay/board/velmora_worktree_bucket_section.h"

#include "VelmoraRelay/board/canonical_text_order.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstdint>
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

// A worktree's sort texts, its folder name and then its id in their composed forms, read as one
// string of 64-bit digits in the texts' order by Unicode scalars: a digit holds three code units
// in its high bits (mapped so that a surrogate, which stands for a scalar beyond the BMP, comes
// after every other unit) and their number in its low bits, so that a text ending within a digit
// comes before every longer one; each text ends with a 0 digit, which no other digit is. Keys
// whose digits are equal up to a place have the same texts up to there, ended at the same places.
constexpr qsizetype kUnitsPerDigit = 3;

constexpr std::uint64_t scalarOrderUnit(char16_t unit)
{
    if (unit < 0xD800)
        return unit;
    return unit >= 0xE000 ? unit - 0x800u : unit + 0x2000u;
}

qsizetype digitCount(QStringView text) { return (text.size() + kUnitsPerDigit - 1) / kUnitsPerDigit; }

// The digit at `place` of the texts (0 past their end).
std::uint64_t keyDigit(QStringView folder, QStringView id, qsizetype place)
{
    const qsizetype folderDigits = digitCount(folder);
    QStringView text = folder;
    if (place >= folderDigits) {
        place -= folderDigits + 1;
        text = id;
        if (place < 0 || place >= digitCount(id))
            return 0;
    }
    const qsizetype at = place * kUnitsPerDigit;
    const qsizetype count = std::min(kUnitsPerDigit, text.size() - at);
    std::uint64_t digit = 0;
    for (qsizetype i = 0; i < kUnitsPerDigit; ++i)
        digit = (digit << 16) | (i < count ? scalarOrderUnit(text[at + i].unicode()) : 0u);
    return (digit << 16) | std::uint64_t(count);
}

qsizetype keyDigitCount(QStringView folder, QStringView id) { return digitCount(folder) + digitCount(id) + 2; }

// A worktree's place in its bucket section: its repository's rank, the two digits of its texts
// after those that every key of the section shares (the folder names of a board often begin
// alike), then its texts, then its place in the inventory. Most comparisons of a sort read the keys
// alone (24 bytes each); the texts, copied one after the other into one buffer for all keys,
// decide the rest.
struct BucketKey {
    // The repository's place among the repositories (equal for equal repositories).
    std::uint32_t repositoryRank = 0;
    // The worktree's place in the inventory.
    std::uint32_t index = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
};

// Where a worktree's texts lie in the buffer: its folder name at `text`, its id right after it.
struct KeyTexts {
    std::uint32_t text = 0;
    std::uint32_t folderLength = 0;
    std::uint32_t idLength = 0;

    QStringView folder(const char16_t* texts) const { return {texts + text, qsizetype(folderLength)}; }
    QStringView id(const char16_t* texts) const { return {texts + text + folderLength, qsizetype(idLength)}; }
};

// The gathered keys' texts: the buffer and each worktree's place in it, by inventory place.
struct GatheredTexts {
    std::vector<char16_t> units;
    std::vector<KeyTexts> of;
};

// Over composed forms the scalar order is the canonical order (and for texts without surrogates
// it is the code-unit order).
struct KeyPrecedes {
    const GatheredTexts& texts;

    bool operator()(const BucketKey& a, const BucketKey& b) const
    {
        if (a.repositoryRank != b.repositoryRank)
            return a.repositoryRank < b.repositoryRank;
        if (a.first != b.first)
            return a.first < b.first;
        if (a.second != b.second)
            return a.second < b.second;
        const KeyTexts& ta = texts.of[a.index];
        const KeyTexts& tb = texts.of[b.index];
        const char16_t* units = texts.units.data();
        if (const int c = compareUnicodeScalars(ta.folder(units), tb.folder(units)); c != 0)
            return c < 0;
        if (const int c = compareUnicodeScalars(ta.id(units), tb.id(units)); c != 0)
            return c < 0;
        // Equal texts keep the inventory's order.
        return a.index < b.index;
    }
};

// The keys of one section as they are gathered: the digits the keys so far share with the first
// one, and how many keys have their two digits taken at a place that is no longer the first
// unshared one (they are worked out again before the sort). A long section is sorted by counting
// the bytes of the keys' repositories and digits, which costs the same per key however long the
// section is; the texts decide between keys equal in those.
class SectionKeys {
public:
    std::vector<BucketKey> keys;
    std::vector<std::uint64_t> firstDigits;
    qsizetype shared = 0;
    std::size_t stale = 0;

    void add(BucketKey key, QStringView folder, QStringView id)
    {
        const qsizetype length = keyDigitCount(folder, id);
        if (keys.empty()) {
            for (qsizetype place = 0; place < length; ++place)
                firstDigits.push_back(keyDigit(folder, id, place));
            shared = length;
        } else {
            const qsizetype limit = std::min(shared, length);
            qsizetype place = 0;
            while (place < limit && keyDigit(folder, id, place) == firstDigits[std::size_t(place)])
                ++place;
            if (place < shared) {
                shared = place;
                stale = keys.size();
            }
        }
        key.first = keyDigit(folder, id, shared);
        key.second = keyDigit(folder, id, shared + 1);
        keys.push_back(key);
    }

    void sort(const GatheredTexts& texts)
    {
        for (std::size_t k = 0; k < stale; ++k) {
            BucketKey& key = keys[k];
            const KeyTexts& at = texts.of[key.index];
            const QStringView folder = at.folder(texts.units.data());
            const QStringView id = at.id(texts.units.data());
            key.first = keyDigit(folder, id, shared);
            key.second = keyDigit(folder, id, shared + 1);
        }
        if (keys.size() < kRadixSortFrom) {
            std::sort(keys.begin(), keys.end(), KeyPrecedes{texts});
            return;
        }
        radixSort();
        // Keys with equal repositories and digits lie together, in inventory order: their texts
        // decide between them.
        const KeyPrecedes precedes{texts};
        for (auto run = keys.begin(); run != keys.end();) {
            auto next = run + 1;
            while (next != keys.end() && next->repositoryRank == run->repositoryRank && next->first == run->first
                   && next->second == run->second)
                ++next;
            if (next - run > 1)
                std::sort(run, next, precedes);
            run = next;
        }
    }

private:
    // Below this many keys a comparison sort is faster than counting bytes.
    static constexpr std::size_t kRadixSortFrom = 64;
    // The bytes of `second`, then of `first`, then of the repository's rank, least significant
    // first.
    static constexpr int kRadixBytes = 8 + 8 + 4;

    // Orders the keys by repository, `first` and `second`, keys equal in all three in the order
    // they were in: one pass counts every byte of every key, then one stable pass per byte that not
    // all keys share.
    void radixSort()
    {
        std::array<std::array<std::uint32_t, 256>, kRadixBytes> counts{};
        for (const BucketKey& key : keys) {
            for (int byte = 0; byte < 8; ++byte) {
                ++counts[std::size_t(byte)][(key.second >> (8 * byte)) & 0xFFu];
                ++counts[std::size_t(8 + byte)][(key.first >> (8 * byte)) & 0xFFu];
            }
            for (int byte = 0; byte < 4; ++byte)
                ++counts[std::size_t(16 + byte)][(key.repositoryRank >> (8 * byte)) & 0xFFu];
        }
        std::vector<BucketKey> other(keys.size());
        const auto pass = [&](std::array<std::uint32_t, 256>& count, auto byteOf) {
            if (count[byteOf(keys.front())] == keys.size())
                return;
            std::uint32_t start = 0;
            for (std::uint32_t& c : count) {
                const std::uint32_t n = c;
                c = start;
                start += n;
            }
            for (const BucketKey& key : keys)
                other[count[byteOf(key)]++] = key;
            keys.swap(other);
        };
        for (int byte = 0; byte < 8; ++byte) {
            const int shift = 8 * byte;
            pass(counts[std::size_t(byte)], [shift](const BucketKey& key) { return (key.second >> shift) & 0xFFu; });
        }
        for (int byte = 0; byte < 8; ++byte) {
            const int shift = 8 * byte;
            pass(counts[std::size_t(8 + byte)], [shift](const BucketKey& key) { return (key.first >> shift) & 0xFFu; });
        }
        for (int byte = 0; byte < 4; ++byte) {
            const int shift = 8 * byte;
            pass(counts[std::size_t(16 + byte)],
                 [shift](const BucketKey& key) { return (key.repositoryRank >> shift) & 0xFFu; });
        }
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

// Appends `text` to `buffer`.
void append(QStringView text, std::vector<char16_t>& buffer)
{
    buffer.insert(buffer.end(), text.utf16(), text.utf16() + text.size());
}

} // namespace

bool VelmoraWorktree::precedesInBucket(const VelmoraWorktree& a, const VelmoraWorktree& b)
{
    return precedes(a, a.folderName(), b, b.folderName());
}

QList<VelmoraWorktreeBucketSection> VelmoraWorktreeInventory::bucketSections() const
{
    // One pass over the inventory gathers each section's keys; each section is sorted on its own
    // (equal texts in inventory order) and keeps its worktrees' places in the inventory's list,
    // which it shares.
    constexpr std::size_t sectionCount = std::size(kSectionBuckets);
    const qsizetype count = worktrees.size();
    std::array<SectionKeys, sectionCount> keys;
    GatheredTexts texts;
    texts.of.resize(std::size_t(count));
    // Room for a folder name and an id of a dozen characters each.
    texts.units.reserve(std::size_t(count) * 24);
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
        BucketKey key;
        QString storage;
        const QStringView repository = canonicalComposedView(w.repository, storage);
        if (const auto known = seen.constFind(repository); known != seen.cend()) {
            key.repositoryRank = std::uint32_t(*known);
        } else {
            // Moving a QString keeps its characters where they are: the view stays valid.
            if (!storage.isNull())
                composedRepositories.push_back(std::move(storage));
            key.repositoryRank = std::uint32_t(repositories.size());
            seen.insert(repository, int(key.repositoryRank));
            repositories.push_back(repository);
        }
        key.index = std::uint32_t(i);
        QString folderStorage;
        QString idStorage;
        const QStringView folder = canonicalComposedView(folderNameView(w), folderStorage);
        const QStringView id = canonicalComposedView(w.id, idStorage);
        texts.of[std::size_t(i)] = {std::uint32_t(texts.units.size()), std::uint32_t(folder.size()), std::uint32_t(id.size())};
        append(folder, texts.units);
        append(id, texts.units);
        keys[section].add(key, folder, id);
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
        SectionKeys& section = keys[s];
        for (BucketKey& key : section.keys)
            key.repositoryRank = std::uint32_t(rankOf[key.repositoryRank]);
        section.sort(texts);
        QList<qsizetype> places;
        places.reserve(qsizetype(section.keys.size()));
        for (const BucketKey& key : section.keys)
            places.push_back(key.index);
        sections.push_back({kSectionBuckets[s], worktrees, std::move(places)});
    }
    return sections;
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
