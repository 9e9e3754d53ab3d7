/*
 * Orders worktrees for the clean-up page and turns them into plain-text lines. Sorting works on
 * indexes: one comparison function decides the order, a stable sort arranges the places, and the
 * worktrees are then moved into a new list. One test of whether a size counts as measured serves
 * both the ordering and the listing text, so a size shown as a dash also sorts as unmeasured. The
 * only state kept between calls is a small per-thread cache of collators.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_worktree_order.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_style.h"

#include "VelmoraRelay/model/velmora_language.h"

#include <QCollator>

#include <algorithm>
#include <numeric>
#include <vector>

namespace velmora::velmora_tidewarden_worktree_order {

namespace {

const QString kSeparator = QStringLiteral(" · ");

} // namespace

const QCollator& localizedCollator(bool numeric)
{
    // Remade when the language changes; one per thread, as collators are not shared across threads.
    static thread_local std::optional<QCollator> collators[2];
    // Numeric and plain comparison have a slot each, so alternating between them does not rebuild
    // a collator every time.
    std::optional<QCollator>& collator = collators[numeric ? 1 : 0];
    QLocale locale = velmora_language::locale(velmora_language::current());
    // The C locale orders plain code units.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // The C locale was replaced above, before this test. Comparing the unreplaced locale would
    // never match the stored English one and would rebuild the collator on each call. Since a
    // language change rebuilds the collator in its slot, callers should fetch it for each use and
    // not keep the reference.
    if (!collator || collator->locale() != locale) {
        collator.emplace(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        collator->setNumericMode(numeric);
    }
    return *collator;
}

bool isMeasured(const std::optional<std::int64_t>& sizeBytes)
{
    return sizeBytes && *sizeBytes >= 0 && *sizeBytes <= VelmoraWorktree::maxSizeBytes;
}

bool precedesBySize(const VelmoraWorktree& a, const VelmoraWorktree& b)
{
    const bool aMeasured = isMeasured(a.sizeBytes);
    const bool bMeasured = isMeasured(b.sizeBytes);
    // Two equal sizes fall through to the names, as do two unmeasured ones.
    if (aMeasured && bMeasured && *a.sizeBytes != *b.sizeBytes)
        return *a.sizeBytes > *b.sizeBytes;
    // Exactly one is measured here and it goes first, so a worktree of 0 bytes still precedes one
    // whose size is absent or negative.
    if (aMeasured != bMeasured)
        return aMeasured;
    const QString aName = a.folderName();
    const QString bName = b.folderName();
    if (aName != bName) {
        // Numeric mode puts "wt2" before "wt10". Names that differ only in case, such as "Api" and
        // "api", compare as 0 and are settled by the ids below.
        const int order = localizedCollator(true).compare(aName, bName);
        if (order != 0)
            return order < 0;
    }
    return a.id < b.id;
}

bool precedesByFolderName(const VelmoraWorktree& a, const VelmoraWorktree& b)
{
    const QString aName = a.folderName();
    const QString bName = b.folderName();
    // QString's own operator is used here, not the collator, so "Zeta" precedes "api" and "wt10"
    // precedes "wt2", whatever the language.
    if (aName != bName)
        return aName < bName;
    return a.id < b.id;
}

QList<VelmoraWorktree> sortedBySize(QList<VelmoraWorktree> worktrees)
{
    // The places are sorted, not the worktrees: a merge sort moves its elements many times over,
    // and a worktree is large. Each worktree then moves once, into its place.
    std::vector<qsizetype> places(std::size_t(worktrees.size()));
    // Starts as 0, 1, 2 and so on, the incoming order, which the stable sort keeps for worktrees
    // that compare equal.
    std::iota(places.begin(), places.end(), qsizetype(0));
    sortPlacesBySize(worktrees, places.data(), places.data() + places.size());
    QList<VelmoraWorktree> sorted;
    sorted.reserve(worktrees.size());
    // Each index occurs once in places, so no worktree is moved from twice. The list is a by-value
    // parameter, and non-const access detaches it if its data is still shared, so the caller's
    // list keeps its contents.
    for (const qsizetype place : places)
        sorted.push_back(std::move(worktrees[place]));
    return sorted;
}

void sortPlacesBySize(const QList<VelmoraWorktree>& source, qsizetype* from, qsizetype* to)
{
    // Only the indexes move and the source is left as it is. Every index in the range must be
    // valid for it, since at() does no recovery from a bad one.
    std::stable_sort(from, to, [&](qsizetype a, qsizetype b) { return precedesBySize(source.at(a), source.at(b)); });
}

QString startupDiskLine(std::int64_t totalBytes, std::int64_t usedBytes)
{
    return formattedByteCount(usedBytes) + QStringLiteral(" used of ") + formattedByteCount(totalBytes)
           + QStringLiteral(" on startup disk");
}

QStringList listingLines(qsizetype index, const VelmoraWorktree& worktree, VelmoraWorktreeToolName toolName)
{
    const QString size = isMeasured(worktree.sizeBytes) ? formattedByteCount(*worktree.sizeBytes) : QStringLiteral("—");
    // The index counts from 0 and the text from 1. Index 0 at "/w/a" with no branch and no
    // measured size gives "1. /w/a · Detached HEAD · —".
    const QString first = QString::number(index + 1) + QStringLiteral(". ") + worktree.location + kSeparator
                          + worktree.branch.value_or(QStringLiteral("Detached HEAD")) + kSeparator + size;
    const QString second = QStringLiteral("   Reason: ") + renamingToolWord(toolName, worktree.reviewReason().sentence);
    return {first, second};
}

QString submoduleLine(const VelmoraSubmoduleChange& change)
{
    QString line = change.path + QStringLiteral(" submodule: ");
    // Tests whether the counts are present, not whether they are zero: three zeros pass on to the
    // later "no nested file changes reported".
    if (!change.stagedCount && !change.unstagedCount && !change.untrackedCount)
        return line + QStringLiteral("nested status unavailable");
    QStringList parts;
    // Skips absent and zero counts alike. For path "lib" with 2 staged, 0 unstaged and 3
    // untracked, the line reads "lib submodule: 2 staged · 3 untracked inside".
    const auto add = [&parts](const std::optional<std::int64_t>& count, const char* suffix) {
        if (count && *count >= 1)
            parts << QString::number(*count) + QLatin1String(suffix);
    };
    add(change.stagedCount, " staged");
    add(change.unstagedCount, " unstaged");
    add(change.untrackedCount, " untracked");
    if (parts.isEmpty())
        return line + QStringLiteral("no nested file changes reported");
    return line + parts.join(kSeparator) + QStringLiteral(" inside");
}

} // namespace velmora::velmora_tidewarden_worktree_order
