/*
 * Turns storage snapshots, source readings and worktree inventories into the strings the storage
 * views show, and keeps no state between calls. Two rules run through the size texts: a figure
 * that may be too low carries a leading "≥ ", and a missing snapshot or inventory shows as a dash,
 * not as zero. Build outputs go through stages: buildGroupKey names a source's group, sourcesByKey
 * collects the sources under those keys, and buildGroups makes and sorts the groups that
 * groupSummary and groupSizeText then describe.
 */
#include "VelmoraRelay/cleanup_views/velmora_storage_texts.h"

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_inventory_texts.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/checked_math.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace velmora::viduza_storage_texts {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");
const QString kEmDash = QStringLiteral("\u2014");
const QString kAtLeast = QStringLiteral("\u2265 ");

QString signedByteText(std::int64_t delta)
{
    // Negating INT64_MIN would overflow, so that one value is shown as INT64_MAX, a byte short.
    // The sign is written separately, so formattedByteCount gets a non-negative count here; a
    // delta of zero reads as a plus.
    const std::int64_t magnitude = delta >= 0 ? delta : (delta == INT64_MIN ? INT64_MAX : -delta);
    return (delta >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + formattedByteCount(magnitude);
}

} // namespace

QString sectionRawValue(const ViduzaStorageSection& section)
{
    switch (section.kind) {
    case ViduzaStorageSection::Kind::overview: return QStringLiteral("overview");
    case ViduzaStorageSection::Kind::worktrees: return QStringLiteral("worktrees");
    case ViduzaStorageSection::Kind::category: return rawValue(section.category);
    }
    return {};
}

// Reverses sectionRawValue. The two fixed names are tried first, so a category must not use either
// of them as its raw value, or it could not be restored.
std::optional<ViduzaStorageSection> sectionFromRawValue(QStringView text)
{
    if (text == u"overview")
        return ViduzaStorageSection{ViduzaStorageSection::Kind::overview};
    if (text == u"worktrees")
        return ViduzaStorageSection{ViduzaStorageSection::Kind::worktrees};
    // A category this system does not list cannot be opened (a selection stored by an older build).
    if (const auto category = fromRawValue(std::type_identity<ViduzaStorageCategory>{}, text);
        category && viduza_storage_category::isShown(*category))
        return ViduzaStorageSection::ofCategory(*category);
    return std::nullopt;
}

QString sectionTitle(const ViduzaStorageSection& section)
{
    if (section.kind == ViduzaStorageSection::Kind::category)
        return viduza_storage_category::title(section.category);
    return QStringLiteral("Storage overview");
}

QString deltaText(std::int64_t latest, std::int64_t previous)
{
    // The latest figure comes first, so growth reads as a plus: 500 bytes after 800 give a delta
    // of -300.
    return signedByteText(saturatingSub(latest, previous)) + QStringLiteral(" since previous scan");
}

std::optional<QString> diskDeltaText(const std::optional<ViduzaStorageSnapshot>& latest,
                                     const std::optional<ViduzaStorageSnapshot>& previous)
{
    // The snapshots and their disk figures are all optional, so all four are checked before any is
    // dereferenced. A missing one gives no text, since counting it as zero would show the whole
    // disk as a change.
    if (!latest || !previous || !latest->diskUsedBytes || !previous->diskUsedBytes)
        return std::nullopt;
    return deltaText(*latest->diskUsedBytes, *previous->diskUsedBytes);
}

QString categoryValueText(ViduzaStorageCategory category, const std::optional<ViduzaStorageSnapshot>& latest)
{
    // Answered before the snapshot is looked at, so a reading stored for this category would not
    // show.
    if (category == ViduzaStorageCategory::systemManaged)
        return QStringLiteral("Not measured");
    if (latest) {
        // A reading without sources falls through to the dash, which keeps "nothing found" apart
        // from a measured size of zero bytes.
        if (const auto reading = latest->reading(category); reading && !reading->sources.isEmpty())
            return (reading->isPartial ? kAtLeast : QString()) + formattedByteCount(reading->bytes);
    }
    return kEmDash;
}

QString categoryDetailText(ViduzaStorageCategory category, const std::optional<ViduzaStorageSnapshot>& latest,
                           const std::optional<ViduzaStorageSnapshot>& previous, bool isScanning)
{
    if (category == ViduzaStorageCategory::systemManaged)
        return QStringLiteral("Protected or OS-managed locations");
    const auto reading = latest ? latest->reading(category) : std::nullopt;
    // The scanning flag matters only while there is no reading; a rescan leaves the text of an
    // earlier reading in place.
    if (!reading)
        return isScanning ? QStringLiteral("Scanning known locations") : QStringLiteral("Not measured yet");
    if (reading->sources.isEmpty())
        return QStringLiteral("No known locations found");
    const QString count = QString::number(reading->sources.size());
    // A change is stated only between two complete readings, because a partial one would pass off
    // unmeasured bytes as growth or shrinkage. With 3 sources, 500 bytes now and 800 before, the
    // text is "3 locations · " and the change of -300; without a usable earlier reading it is "3
    // locations measured".
    if (const auto before = previous ? previous->reading(category) : std::nullopt;
        before && !reading->isPartial && !before->isPartial)
        return count + QStringLiteral(" locations \u00B7 ") + deltaText(reading->bytes, before->bytes);
    return (reading->isPartial ? QStringLiteral("partial \u00B7 ") : QString()) + count + QStringLiteral(" locations measured");
}

QString worktreeDetailText(const std::optional<VelmoraWorktreeInventory>& inventory)
{
    if (!inventory)
        return QStringLiteral("Worktree scan not available yet");
    // An attention text replaces the checkout count, so the count below is shown only when there
    // is none.
    if (const auto attention = velmora_tidewarden_inventory_texts::attentionText(inventory))
        return *attention + QStringLiteral(" \u00B7 Open Worktree groups");
    return QString::number(inventory->worktrees.size()) + QStringLiteral(" tracked checkouts \u00B7 live worktree inventory");
}

QString worktreeValueText(const std::optional<VelmoraWorktreeInventory>& inventory)
{
    if (!inventory)
        return kEmDash;
    const VelmoraWorktreeSizeTotal total = VelmoraWorktree::sizeTotal(inventory->worktrees);
    // With an attention text, an empty inventory gives a dash and a known total becomes a lower
    // bound. An unknown total leaves this block and is worded by worktreeSizeTotalText, as is the
    // total of an inventory without attention text.
    if (velmora_tidewarden_inventory_texts::attentionText(inventory)) {
        if (inventory->worktrees.isEmpty())
            return kEmDash;
        if (!total.isUnknown)
            return kAtLeast + formattedByteCount(total.bytes);
    }
    return worktreeSizeTotalText(total);
}

QString footnoteText(double scannedAt, const QLocale& locale, const QTimeZone& timeZone)
{
    const double epoch = scannedAt + ViduzaStorageSnapshot::referenceDateOffset;
    // Casting a double outside the integer's range is undefined, so the value is clamped first,
    // and NaN or an infinity becomes 0. Floor keeps fractional times before zero in their own
    // second: -0.5 becomes -1, where a plain cast would give 0.
    const std::int64_t seconds = std::isfinite(epoch) ? std::int64_t(std::floor(std::clamp(epoch, -1e15, 1e15))) : 0;
    return localizedFormat(u"Storage locations last scanned %@. Measurements may be stale and can overlap worktrees.",
                           {locale_format::dateText(seconds, u"yMMMdjmm", locale, timeZone)});
}

QString protectionLabel(ViduzaBuildOutputProtection protection)
{
    switch (protection) {
    case ViduzaBuildOutputProtection::runningApplication: return QStringLiteral("In use by the running app");
    case ViduzaBuildOutputProtection::trackedFiles: return QStringLiteral("Contains Git-tracked files");
    case ViduzaBuildOutputProtection::reviewContents: return QStringLiteral("Review contents");
    case ViduzaBuildOutputProtection::trackingUnknown: return QStringLiteral("Git tracking unverified");
    }
    return {};
}

QString protectionsText(const ViduzaStorageSourceReading& source)
{
    QStringList labels;
    // The labels follow the order of the source's list, and a protection listed twice is shown
    // twice.
    for (const auto protection : source.protections.value_or(QList<ViduzaBuildOutputProtection>{}))
        labels << protectionLabel(protection);
    return labels.join(kSeparator);
}

QString sourceHeadline(const ViduzaStorageSourceReading& source)
{
    return source.repository ? *source.repository + kSeparator + source.name : source.name;
}

// An error counts like a partial scan: either one makes the size a lower bound, for the source
// itself and for the group that holds it.
bool isInexact(const ViduzaStorageSourceReading& source) { return source.isPartial || source.hasError; }

QString sourceSizeText(const ViduzaStorageSourceReading& source)
{
    return (isInexact(source) ? kAtLeast : QString()) + formattedByteCount(source.bytes);
}

ViduzaStorageBuildGroup::Key buildGroupKey(const ViduzaStorageSourceReading& source)
{
    // The repository is part of the key, so "build" in two repositories gives two groups, while
    // the same checkout-relative path in two checkouts of one repository gives one.
    return {source.repository, source.checkoutRelativePath.value_or(source.relativePath)};
}

std::vector<std::pair<ViduzaStorageBuildGroup::Key, QList<ViduzaStorageSourceReading>>>
sourcesByKey(const QList<ViduzaStorageSourceReading>& sources)
{
    std::vector<std::pair<ViduzaStorageBuildGroup::Key, QList<ViduzaStorageSourceReading>>> entries;
    for (const auto& source : sources) {
        const auto key = buildGroupKey(source);
        // A linear search over a vector keeps the keys in first-seen order, which a hash map would
        // lose; the cost grows with sources times keys. Sources with keys A, B, A give A with two
        // sources, then B with one.
        auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == key; });
        if (found == entries.end())
            entries.push_back({key, {source}});
        else
            found->second << source;
    }
    return entries;
}

QString groupTitle(const ViduzaStorageBuildGroup::Key& key)
{
    return key.repository ? *key.repository + kSeparator + key.path : key.path;
}

QList<ViduzaStorageBuildGroup> buildGroups(const QList<ViduzaStorageSourceReading>& sources)
{
    QList<ViduzaStorageBuildGroup> groups = ViduzaStorageBuildGroup::groups(sourcesByKey(sources));
    // The title settles equal sizes, so their order does not hang on the order of the scan; groups
    // alike in both stay as they were, because the sort is stable.
    std::stable_sort(groups.begin(), groups.end(), [](const ViduzaStorageBuildGroup& a, const ViduzaStorageBuildGroup& b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return groupTitle(a.id) < groupTitle(b.id);
    });
    return groups;
}

QString groupSummary(const ViduzaStorageBuildGroup& group)
{
    // Counts the sources that carry a protection. A source with both protections adds to both
    // parts of the summary, and one without a protection list adds to neither.
    const auto counting = [&](ViduzaBuildOutputProtection protection) {
        return std::count_if(group.sources.cbegin(), group.sources.cend(), [&](const ViduzaStorageSourceReading& source) {
            return source.protections && source.protections->contains(protection);
        });
    };
    QString text = QString::number(group.sources.size()) + QStringLiteral(" checkouts");
    // The count doubles as the condition, so a part with a count of zero is left out.
    if (const auto inUse = counting(ViduzaBuildOutputProtection::runningApplication))
        text += kSeparator + QString::number(inUse) + QStringLiteral(" in use");
    if (const auto tracked = counting(ViduzaBuildOutputProtection::trackedFiles))
        text += kSeparator + QString::number(tracked) + QStringLiteral(" with tracked files");
    return text;
}

QString groupSizeText(const ViduzaStorageBuildGroup& group)
{
    // One inexact source is enough to turn the whole group's sum into a lower bound.
    const bool inexact = std::any_of(group.sources.cbegin(), group.sources.cend(), isInexact);
    return (inexact ? kAtLeast : QString()) + formattedByteCount(group.bytes);
}

} // namespace velmora::viduza_storage_texts
