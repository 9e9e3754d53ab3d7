#include "VelmoraRelay/board/velmora_worktree_size_total.h"

#include "VelmoraRelay/board/velmora_worktree_bucket_section.h"

#include "VelmoraRelay/model/localized_text.h"

#include <QLocale>
#include <QHash>
#include <QStringList>

#include <limits>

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

// An id with its hash worked out once: the table's probes compare the hashes and read the texts
// (spread over the whole list) only when the hashes are equal.
struct HashedID {
    QStringView text;
    size_t hash = 0;

    explicit HashedID(QStringView id) : text(id), hash(qHash(id)) { }
    friend bool operator==(const HashedID& a, const HashedID& b) { return a.hash == b.hash && a.text == b.text; }
};

size_t qHash(const HashedID& id, size_t seed) noexcept { return id.hash ^ seed; }

// The ids' characters lie scattered over memory: the pass over the worktrees asks for a worktree's
// id a few places ahead (a prefetch never faults), so that hashing them does not wait on memory one
// worktree after the other.
constexpr qsizetype kIDFetchAhead = 8;

// Over any sequence of worktrees read in order: a list, or a section's places in its list.
template <class Worktrees>
VelmoraWorktreeSizeTotal sizeTotalOf(const Worktrees& worktrees)
{
    // Each id counts once, as its first worktree: one table tells the ids seen and whether that
    // worktree was measured (its keys are views of the list's own ids).
    QHash<HashedID, bool> isMeasured;
    isMeasured.reserve(worktrees.size());
    QList<const VelmoraWorktree*> measured;
    measured.reserve(worktrees.size());
    std::int64_t distinct = 0;
    const auto end = worktrees.end();
    for (auto it = worktrees.begin(); it != end; ++it) {
        if (end - it > kIDFetchAhead)
            __builtin_prefetch(it[kIDFetchAhead].id.constData());
        const VelmoraWorktree& w = *it;
        const qsizetype seen = isMeasured.size();
        bool& usable = isMeasured[HashedID(w.id)];
        if (isMeasured.size() == seen)
            continue;
        ++distinct;
        usable = isUsableSize(w.sizeBytes);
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
                if (ancestor != w->id && isMeasured.value(HashedID(ancestor), false)) {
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

VelmoraWorktreeSizeTotal VelmoraWorktreeBucketSection::sizeTotal() const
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
