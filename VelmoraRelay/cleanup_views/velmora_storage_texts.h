#pragma once

// What the storage page, its sidebar and a category's detail show of the latest storage snapshot:
// the cards' values and details, the change since the previous scan, the worktree card, the build
// groups with their titles, summaries and sizes, and the source cards. Every figure is read from the
// snapshots as they stand; nothing is measured again here.

#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/worktrees/viduza_storage_snapshot.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

class QLocale;
class QTimeZone;

namespace velmora {

namespace viduza_storage_texts {

// "overview", "worktrees" or the raw value of a category this system lists; anything else is nothing.
QString sectionRawValue(const ViduzaStorageSection& section);
std::optional<ViduzaStorageSection> sectionFromRawValue(QStringView text);

// The category's title for a category section, "Storage overview" otherwise.
QString sectionTitle(const ViduzaStorageSection& section);

// "+1.5 GB since previous scan" / "−1.5 GB since previous scan" (U+2212) when both snapshots carry
// the used bytes of the start-up disk.
QString deltaText(std::int64_t latest, std::int64_t previous);
std::optional<QString> diskDeltaText(const std::optional<ViduzaStorageSnapshot>& latest,
                                     const std::optional<ViduzaStorageSnapshot>& previous);

QString categoryValueText(ViduzaStorageCategory category, const std::optional<ViduzaStorageSnapshot>& latest);
QString categoryDetailText(ViduzaStorageCategory category, const std::optional<ViduzaStorageSnapshot>& latest,
                           const std::optional<ViduzaStorageSnapshot>& previous, bool isScanning);

QString worktreeDetailText(const std::optional<VelmoraWorktreeInventory>& inventory);
QString worktreeValueText(const std::optional<VelmoraWorktreeInventory>& inventory);

// "Storage locations last scanned <abbreviated date and short time>. Measurements may …", localized.
QString footnoteText(double scannedAt, const QLocale& locale, const QTimeZone& timeZone);

// ---- a category's detail ----

QString protectionLabel(ViduzaBuildOutputProtection protection);
// The labels of the source's protections joined with " · "; empty without any.
QString protectionsText(const ViduzaStorageSourceReading& source);
// The repository (when present) and the name joined with " · ".
QString sourceHeadline(const ViduzaStorageSourceReading& source);
bool isInexact(const ViduzaStorageSourceReading& source);
// "≥ " for a partial or erroneous source, then the byte text.
QString sourceSizeText(const ViduzaStorageSourceReading& source);

// The group key of a source: its repository and its checkout-relative path (else its path).
ViduzaStorageBuildGroup::Key buildGroupKey(const ViduzaStorageSourceReading& source);
// The sources by key, each list in input order, the keys in order of their first source.
std::vector<std::pair<ViduzaStorageBuildGroup::Key, QList<ViduzaStorageSourceReading>>>
sourcesByKey(const QList<ViduzaStorageSourceReading>& sources);
// The groups of the sources, largest first, equal sizes by title in plain string order.
QList<ViduzaStorageBuildGroup> buildGroups(const QList<ViduzaStorageSourceReading>& sources);
QString groupTitle(const ViduzaStorageBuildGroup::Key& key);
// "3 checkouts · 1 in use · 2 with tracked files".
QString groupSummary(const ViduzaStorageBuildGroup& group);
QString groupSizeText(const ViduzaStorageBuildGroup& group);

} // namespace viduza_storage_texts

} // namespace velmora
