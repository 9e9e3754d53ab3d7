#include "VelmoraRelay/board/velmora_worktree_size_total.h"

#include "VelmoraRelay/board/velmora_worktree_bucket_section.h"

#include "VelmoraRelay/model/localized_text.h"

#include <QLocale>
#include <QHash>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <vector>

namespace velmora {

namespace {

bool isUsableSize(const std::optional<std::int64_t>& size)
{
    return size && *size >= 0 && *size <= VelmoraWorktree::maxSizeBytes;
}

struct ByteUnit {
    const char16_t* text;
    std::int64_t threshold;
};

constexpr ByteUnit kByteUnits[] = {
    {u"TB", 1'000'000'000'000},
    {u"GB", 1'000'000'000},
    {u"MB", 1'000'000},
    {u"KB", 1'000},
};

// The ids seen among a sequence of worktrees (a list, or a section's places in its list), each
// once, with whether its first worktree was measured. Open addressing over slots of 8 bytes (a part
// of the id's hash, the first worktree's place and whether it was measured) keeps the table of
// 10,000 ids within a core's cache, where a hash of nodes grew out of it; an id's characters
// (spread over the whole list) are read only when the stored part of the hash matches.
template <class Worktrees>
class IDTable {
public:
    explicit IDTable(const Worktrees& worktrees) : m_worktrees(worktrees.begin())
    {
        // At most three quarters full.
        std::size_t capacity = 16;
        while (capacity * 3 < std::size_t(worktrees.size()) * 4)
            capacity *= 2;
        m_slots.resize(capacity);
        m_mask = capacity - 1;
    }

    // Adds the id of the worktree at `place` with `measured` unless the id is there already; tells
    // whether it was added.
    bool add(qsizetype place, bool measured)
    {
        const QString& id = m_worktrees[place].id;
        const size_t hash = qHash(QStringView(id));
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            Slot& slot = m_slots[at];
            if (slot.tag == 0) {
                slot = {tag, std::uint32_t(place) << 1 | std::uint32_t(measured)};
                return true;
            }
            if (slot.tag == tag && idAt(slot) == id)
                return false;
        }
    }

    // Whether `id` is there and its first worktree was measured.
    bool isMeasured(const QString& id) const
    {
        const size_t hash = qHash(QStringView(id));
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            const Slot& slot = m_slots[at];
            if (slot.tag == 0)
                return false;
            if (slot.tag == tag && idAt(slot) == id)
                return (slot.entry & 1u) != 0;
        }
    }

private:
    struct Slot {
        // Never 0 for a used slot.
        std::uint32_t tag = 0;
        // The first worktree's place, shifted left by one, and whether it was measured.
        std::uint32_t entry = 0;
    };

    static std::uint32_t tagOf(size_t hash) { return std::uint32_t(std::uint64_t(hash) >> 32) | 1u; }
    const QString& idAt(const Slot& slot) const { return m_worktrees[qsizetype(slot.entry >> 1)].id; }

    typename Worktrees::const_iterator m_worktrees;
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

// The ids' characters lie scattered over memory: the pass over the worktrees asks for a worktree's
// id a few places ahead (a prefetch never faults), so that hashing them does not wait on memory one
// worktree after the other.
constexpr qsizetype kIDFetchAhead = 8;

// Over any sequence of worktrees read in order: a list, or a section's places in its list.
template <class Worktrees>
VelmoraWorktreeSizeTotal sizeTotalOf(const Worktrees& worktrees)
{
    // A group of one (each worktree of an undescribed repository is one) needs no table: its id
    // repeats nothing and no other worktree of the group can enclose it.
    if (worktrees.size() == 1) {
        VelmoraWorktreeSizeTotal total;
        const VelmoraWorktree& only = *worktrees.begin();
        if (isUsableSize(only.sizeBytes)) {
            total.bytes = *only.sizeBytes;
        } else {
            total.unmeasuredCount = 1;
            total.isUnknown = true;
        }
        return total;
    }
    // Each id counts once, as its first worktree: one table tells the ids seen and whether that
    // worktree was measured (it refers to the list's own ids).
    IDTable<Worktrees> ids(worktrees);
    QList<const VelmoraWorktree*> measured;
    measured.reserve(worktrees.size());
    std::int64_t distinct = 0;
    const auto end = worktrees.end();
    for (auto it = worktrees.begin(); it != end; ++it) {
        if (end - it > kIDFetchAhead)
            __builtin_prefetch(it[kIDFetchAhead].id.constData());
        const VelmoraWorktree& w = *it;
        const bool usable = isUsableSize(w.sizeBytes);
        if (!ids.add(it - worktrees.begin(), usable))
            continue;
        ++distinct;
        if (usable)
            measured << &w;
    }

    VelmoraWorktreeSizeTotal total;
    std::int64_t counted = 0;
    bool overflowed = false;
    for (const VelmoraWorktree* w : std::as_const(measured)) {
        bool nested = false;
        if (w->sizeAncestorIDs) {
            for (const QString& ancestor : *w->sizeAncestorIDs) {
                if (ancestor != w->id && ids.isMeasured(ancestor)) {
                    nested = true;
                    break;
                }
            }
        }
        if (nested)
            continue;
        ++counted;
        if (!overflowed && __builtin_add_overflow(total.bytes, *w->sizeBytes, &total.bytes))
            overflowed = true;
    }
    const std::int64_t measuredCount = measured.size();
    total.unmeasuredCount = distinct - measuredCount;
    total.nestedCount = measuredCount - counted;
    if (overflowed || (distinct > 0 && measuredCount == 0)) {
        total.bytes = 0;
        total.isUnknown = true;
    }
    return total;
}

} // namespace

VelmoraWorktreeSizeTotal VelmoraWorktree::sizeTotal(const QList<VelmoraWorktree>& worktrees)
{
    return sizeTotalOf(worktrees);
}

VelmoraWorktreeSizeTotal VelmoraWorktreePlaces::sizeTotal() const
{
    return sizeTotalOf(*this);
}

QString formattedByteCount(std::int64_t bytes)
{
    for (const ByteUnit& unit : kByteUnits) {
        if (bytes >= unit.threshold)
            return formatText(u"%.1f %@", {double(bytes) / double(unit.threshold), QString::fromUtf16(unit.text)},
                              QLocale::c());
    }
    return QString::number(bytes) + QStringLiteral(" B");
}

QString worktreeSizeTotalText(const VelmoraWorktreeSizeTotal& total)
{
    if (total.isUnknown)
        return localizedText(u"Size unknown");
    const QString text = formattedByteCount(total.bytes);
    return total.unmeasuredCount >= 1 ? QStringLiteral("≥ ") + text : text;
}

QString worktreeSizeTotalHelp(const VelmoraWorktreeSizeTotal& total)
{
    QStringList lines{
        localizedText(u"Disk usage of the worktrees included in this total, not guaranteed reclaimable space.")};
    // The English forms put the plural ending and verb in an argument; each language's table says
    // what stands there for it.
    if (total.nestedCount > 0)
        lines << localizedFormat(
            u"%@ nested worktree%@ already included in an enclosing worktree's size and counted only once.",
            {QString::number(total.nestedCount),
             total.nestedCount == 1 ? localizedText(u" is") : localizedText(u"s are")});
    if (total.unmeasuredCount > 0)
        lines << localizedFormat(u"%@ worktree%@ no size measurement; any displayed total is a lower bound.",
                                 {QString::number(total.unmeasuredCount),
                                  total.unmeasuredCount == 1 ? localizedText(u" has") : localizedText(u"s have")});
    return lines.join(u'\n');
}

} // namespace velmora
