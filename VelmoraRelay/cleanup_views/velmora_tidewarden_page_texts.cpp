/*
 * Turns a worktree inventory, its live scan progress, disk figures and removal records into the
 * strings, colours and fractions the clean-up views show. Each make() starts from a default struct
 * and fills in just what its inputs support, so an untouched field means there is nothing to show.
 * An absent inventory is a normal input with its own wording, not an error. Nothing is kept
 * between calls: a caller whose inventory, progress, language or clock has moved on has to build
 * the texts again. Sizes are worked out apart from the text built on them, so that a total already
 * at hand can be passed in.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_page_texts.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_inventory_texts.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_style.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_worktree_order.h"
#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"

#include <algorithm>
#include <cmath>

namespace velmora::velmora_tidewarden_page_texts {

namespace {

using State = VelmoraWorktreeInventory::State;

// Joins the number and an English word as they are, without the language lookup that countLine()
// makes; 0 takes the plural form.
QString plural(std::int64_t count, const QString& one, const QString& many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

// A count line of the inventory status, its phrase in the chosen language: the number, a space and
// the singular phrase for 1, the plural one otherwise.
QString countLine(std::int64_t count, QStringView one, QStringView many)
{
    // The count is passed for the singular phrase too, since that phrase also holds a %lld
    // placeholder.
    return localizedFormat(count == 1 ? one : many, {count});
}

// Asks for the current language at each call rather than keeping a locale, so texts built after a
// language change follow it.
QLocale appLocale() { return velmora_language::locale(velmora_language::current()); }

// Issues count in the ready state alone: an inventory that is still scanning or has failed reports
// none here, whatever its counts say.
bool inventoryHasIssues(const std::optional<VelmoraWorktreeInventory>& inventory)
{
    return inventory && inventory->state == State::ready
           && (inventory->outsideRootCount > 0 || inventory->isTruncated || inventory->scanIssueCount > 0
               || inventory->folderAccessRequiredCount > 0);
}

} // namespace

// In the inventory status, blue marks a running scan, orange missing access or an issue, and red a
// failed scan.
QColor accentBlue() { return QColor::fromRgbF(0.184f, 0.549f, 1.0f); }
QColor statusOrange() { return QColor::fromRgbF(1.0f, 0.624f, 0.039f); }
QColor statusRed() { return QColor::fromRgbF(1.0f, 0.271f, 0.227f); }
QColor roseTint() { return QColor::fromRgbF(0.98f, 0.47f, 0.63f); }

// Builds the status in steps: title and symbol from the state, then message and help, then
// counters and the notes on coverage. The later blocks test the inventory again because an absent
// one is treated as notConfigured.
InventoryStatus InventoryStatus::make(const std::optional<VelmoraWorktreeInventory>& inventory,
                                      const std::optional<TidewardenScanProgress>& progress,
                                      VelmoraWorktreeToolName toolName, const QString& home)
{
    InventoryStatus status;
    // Set before the switch, because the ready case and the help text both read it.
    status.hasIssues = inventoryHasIssues(inventory);
    const State state = inventory ? inventory->state : State::notConfigured;
    switch (state) {
    case State::notConfigured:
        status.title = localizedText(u"Repository access required");
        status.symbol = QStringLiteral("folder.badge.questionmark");
        status.symbolColor = statusOrange();
        break;
    case State::scanning:
        status.title = localizedText(u"Inventory");
        status.symbol = QStringLiteral("arrow.triangle.2.circlepath");
        status.symbolColor = accentBlue();
        break;
    case State::ready:
        // Folder access outranks scan issues: with 2 worktrees needing access and 3 scan issues
        // the title is "Needs folder access". Truncation or outside roots alone keep the plain
        // "Inventory" title and show through the orange symbol. The inventory can be dereferenced
        // here, as the ready state can come from a present one only.
        status.title = inventory->folderAccessRequiredCount > 0 ? localizedText(u"Needs folder access")
                       : inventory->scanIssueCount > 0          ? localizedText(u"Scan incomplete")
                                                                : localizedText(u"Inventory");
        if (status.hasIssues) {
            status.symbol = QStringLiteral("exclamationmark.circle");
            status.symbolColor = statusOrange();
        }
        break;
    case State::failed:
        status.title = localizedText(u"Latest scan failed");
        status.symbol = QStringLiteral("exclamationmark.triangle.fill");
        status.symbolColor = statusRed();
        break;
    }
    status.message = inventory ? renamingToolWord(toolName, inventory->message)
                               : localizedFormat(u"%@ has not produced an inventory yet.", {displayName(toolName)});
    status.help = status.hasIssues ? velmora_tidewarden_inventory_texts::coverageNotice(inventory) : status.message;

    // While scanning, each counter falls back on its own: progress that holds just 4 roots gives 4
    // roots beside the inventory's repository and worktree counts. A reported 0 is a value and
    // still wins over the inventory.
    if (inventory && state == State::scanning) {
        status.counters = Counters{
            progress && progress->inventoryRoots ? *progress->inventoryRoots : inventory->rootsCount,
            progress && progress->inventoryRepositories ? *progress->inventoryRepositories
                                                        : static_cast<std::int64_t>(inventory->repositories.size()),
            progress && progress->inventoryWorktrees ? *progress->inventoryWorktrees : inventory->totalWorktreeCount};
    } else if (inventory && state == State::ready) {
        // Once ready, the inventory's figures stand alone, and leftover progress is ignored.
        status.counters = Counters{inventory->rootsCount, static_cast<std::int64_t>(inventory->repositories.size()),
                                   inventory->totalWorktreeCount};
    } else if (!inventory && progress) {
        // Before the first inventory, progress is the sole source, so a figure it lacks reads 0.
        // An inventory that is notConfigured or failed gets no counters, and therefore no count
        // lines.
        status.counters = Counters{progress->inventoryRoots.value_or(0), progress->inventoryRepositories.value_or(0),
                                   progress->inventoryWorktrees.value_or(0)};
    }
    if (status.counters) {
        status.countLines = {
            countLine(status.counters->roots, u"%lld directory scanned", u"%lld directories scanned"),
            countLine(status.counters->repositories, u"%lld repository found", u"%lld repositories found"),
            countLine(status.counters->worktrees, u"%lld non-primary worktree found",
                      u"%lld non-primary worktrees found")};
    }
    // Not tied to a state: a scanning or failed inventory with outside roots gets the sentence
    // too.
    if (inventory && inventory->outsideRootCount > 0) {
        const std::int64_t count = inventory->outsideRootCount;
        status.outsideRootsSentence = QString::number(count)
                                      + (count == 1 ? QStringLiteral(" checkout") : QStringLiteral(" checkouts"))
                                      + QStringLiteral(" outside authorized roots and not shown.");
    }
    if (inventory && state == State::ready) {
        const std::int64_t count = inventory->folderAccessRequiredCount;
        if (count >= 1)
            status.accessSentence =
                QString::number(count) + u' '
                + (count == 1 ? QStringLiteral("linked worktree needs access to its Git metadata")
                              : QStringLiteral("linked worktrees need access to their Git metadata"));
        // The full paths are kept beside the shortened ones, which are added in the same order, so
        // an index means the same folder in both lists.
        status.folderPaths = inventory->localAuthorizationDirectoryPaths;
        for (const QString& path : status.folderPaths)
            status.shownFolderPaths << velmora_tidewarden_inventory_texts::abbreviatingHomeDirectory(path, home);
    }
    status.showsTruncatedNote = inventory && inventory->isTruncated;
    return status;
}

// Returns no text for a failed scan, so the caller has to handle an empty result.
std::optional<QString> sidebarEmptyText(const std::optional<VelmoraWorktreeInventory>& inventory)
{
    if (!inventory || inventory->state == State::notConfigured)
        return localizedText(u"Add a repository folder to begin a local scan.");
    switch (inventory->state) {
    case State::scanning:
        return localizedText(u"Results will appear here when ready.");
    case State::ready:
        if (const auto notice = velmora_tidewarden_inventory_texts::issueNotice(inventory))
            return *notice;
        return localizedText(u"No linked worktrees were found in the configured scope.");
    case State::failed:
    case State::notConfigured:
        break;
    }
    // Reached by the failed state; notConfigured has already returned above and is listed to keep
    // the switch complete.
    return std::nullopt;
}

// A group with exactly one worktree is represented by that worktree's location; an empty group or
// one with several uses the primary path.
std::optional<QString> repositoryPath(const VelmoraTidewardenRepository& repository)
{
    if (repository.worktrees.size() == 1)
        return repository.worktrees.first().location;
    return repository.localPrimaryPath;
}

// Looks for the trimmed text anywhere in the name, remote identity or path, ignoring case; blank
// text matches every group. The path is the one from repositoryPath(), so in a group of several
// worktrees their separate locations are not searched.
bool matchesSearch(const VelmoraTidewardenRepository& repository, const QString& searchText)
{
    const QString query = searchText.trimmed();
    if (query.isEmpty())
        return true;
    const auto contains = [&](const QString& text) { return text.contains(query, Qt::CaseInsensitive); };
    const std::optional<QString> path = repositoryPath(repository);
    return contains(repository.displayName) || contains(repository.remoteIdentity) || (path && contains(*path));
}

QString repositoryCountAndSize(const VelmoraTidewardenRepository& repository)
{
    return repositoryCountAndSize(repository, repository.worktrees.sizeTotal());
}

// Takes a total worked out beforehand, for callers that use it more than once; it has to belong to
// the same repository, because the count is still read from there.
QString repositoryCountAndSize(const VelmoraTidewardenRepository& repository, const VelmoraWorktreeSizeTotal& total)
{
    return QString::number(repository.worktrees.size()) + QStringLiteral(" · ") + worktreeSizeTotalText(total);
}

QString repositoryAccessibleLabel(const VelmoraTidewardenRepository& repository, const std::optional<QString>& caption)
{
    return repositoryAccessibleLabel(repository, caption, repository.worktrees.sizeTotal());
}

QString repositoryAccessibleLabel(const VelmoraTidewardenRepository& repository, const std::optional<QString>& caption,
                                  const VelmoraWorktreeSizeTotal& total)
{
    QStringList parts{repository.displayName, repository.remoteIdentity};
    if (caption)
        parts << *caption;
    parts << plural(repository.worktrees.size(), QStringLiteral("worktree"), QStringLiteral("worktrees"))
          << worktreeSizeTotalText(total);
    return parts.join(QStringLiteral(", "));
}

bool scanIsRunning(const std::optional<VelmoraWorktreeInventory>& inventory)
{
    return inventory && inventory->state == State::scanning;
}

HeroSize HeroSize::make(const std::optional<VelmoraWorktreeInventory>& inventory,
                        const std::optional<VelmoraTidewardenRepository>& selected,
                        const std::optional<VelmoraTidewardenDiskUsage>& diskUsage, const QTimeZone& zone)
{
    return ofTotal(sourceTotal(inventory, selected), inventory, diskUsage, zone);
}

// The selected group wins over the whole inventory. An inventory without worktrees still gives a
// total, so the result is empty only when there is neither a selection nor an inventory.
std::optional<VelmoraWorktreeSizeTotal> HeroSize::sourceTotal(const std::optional<VelmoraWorktreeInventory>& inventory,
                                                              const std::optional<VelmoraTidewardenRepository>& selected)
{
    if (selected)
        return selected->worktrees.sizeTotal();
    if (inventory)
        return VelmoraWorktree::sizeTotal(inventory->worktrees);
    return std::nullopt;
}

// The figure and its help come from the source total; the inventory is read just for its scan
// time.
HeroSize HeroSize::ofTotal(const std::optional<VelmoraWorktreeSizeTotal>& source,
                           const std::optional<VelmoraWorktreeInventory>& inventory,
                           const std::optional<VelmoraTidewardenDiskUsage>& diskUsage, const QTimeZone& zone)
{
    HeroSize hero;
    if (source) {
        const VelmoraWorktreeSizeTotal total = *source;
        hero.hasSource = true;
        hero.figure = worktreeSizeTotalText(total);
        hero.help = worktreeSizeTotalHelp(total);
    } else {
        // hasSource is left as it was, and the page model picks the figure's size by it: 124 with
        // a source, 42 for this dash.
        hero.figure = QStringLiteral("—");
        hero.help = localizedText(u"Worktree disk usage is not available yet.");
    }
    if (diskUsage)
        hero.diskLine = velmora_tidewarden_worktree_order::startupDiskLine(diskUsage->totalBytes, diskUsage->usedBytes);
    // A time of zero or less counts as unknown; formatting it would show a date around 1970.
    if (inventory && inventory->generatedAtEpochSeconds > 0)
        hero.updatedText = localizedFormat(
            u"Updated %@",
            {locale_format::dateText(inventory->generatedAtEpochSeconds, u"MMMdHHmmss", appLocale(), zone)});
    return hero;
}

HeroProgress HeroProgress::make(const std::optional<TidewardenScanProgress>& progress, std::int64_t rootsCount)
{
    const TidewardenScanProgress p = progress ? *progress : TidewardenScanProgress::preparing(rootsCount);
    HeroProgress hero;
    hero.title = p.title;
    // Needs both numbers and a total above zero, which also keeps the division below from dividing
    // by zero.
    hero.isDeterminate = p.completed && p.total && *p.total > 0;
    if (hero.isDeterminate) {
        const double quotient = static_cast<double>(*p.completed) / static_cast<double>(*p.total);
        // Pins the fraction to 0 to 1: 70 of 60 becomes 1.0 and reads 100%. The percentage is
        // rounded, so 1 of 8 gives 12.5 and reads 13%.
        hero.fraction = std::isfinite(quotient) ? std::clamp(quotient, 0.0, 1.0) : 0.0;
        hero.figure = appLocale().toString(static_cast<int>(std::lround(hero.fraction * 100))) + u'%';
    }
    // Looser than the test for a determinate bar: 0 of 0 still reads as a count while the bar
    // stays indeterminate.
    if (p.completed && p.total)
        hero.detail = localizedFormat(u"%lld of %lld", {*p.completed, *p.total});
    else
        hero.detail = p.detail;
    return hero;
}

EmptyState EmptyState::make(const std::optional<VelmoraWorktreeInventory>& inventory, VelmoraWorktreeToolName toolName)
{
    EmptyState empty;
    if (!inventory) {
        empty.title = localizedText(u"Add a repository");
        empty.message = localizedText(u"Authorize a repository folder to begin a local scan.");
        return empty;
    }
    switch (inventory->state) {
    case State::notConfigured:
        empty.title = localizedText(u"Add a repository");
        break;
    case State::scanning:
        empty.title = localizedText(u"Scanning repositories");
        break;
    case State::ready:
        // A coverage problem replaces the plain title, so an incomplete scan is not presented as
        // an empty scope.
        empty.title = velmora_tidewarden_inventory_texts::attentionText(inventory).value_or(
            localizedText(u"No linked worktrees in scope"));
        break;
    case State::failed:
        empty.title = localizedText(u"Evidence unavailable");
        break;
    }
    empty.message = inventory->state == State::ready
                        ? velmora_tidewarden_inventory_texts::issueNotice(inventory).value_or(inventory->message)
                        : inventory->message;
    // Applied last, so that an issue notice and the inventory's own message both carry the chosen
    // tool name.
    empty.message = renamingToolWord(toolName, empty.message);
    return empty;
}

// The padding is 18 plus a share of the height above 800, capped at 54; an open card keeps a fifth
// of that extra. At height 1000 the extra is 200 * 0.15 = 30, giving 48 closed and 24 open. Up to
// 800 it stays 18, and from 1160 it stays 72 closed or 28.8 open.
double mastheadTopPadding(double pageHeight, bool stageCardOpen)
{
    const double f = stageCardOpen ? 0.2 : 1.0;
    return 18 + f * std::min(std::max((pageHeight - 800) * 0.15, 0.0), 54.0);
}

// The age is fixed against the time passed in, so rows have to be made again for it to advance.
RemovedRow RemovedRow::make(const TidewardenRemovedWorktree& removed, std::int64_t nowEpochSeconds)
{
    RemovedRow row;
    const VelmoraWorktree& worktree = removed.worktree;
    row.id = worktree.id;
    row.folderName = worktree.folderName();
    // Without a branch, the repository takes its place.
    row.subtitle = worktree.branch.value_or(worktree.repository);
    row.recoveredText = velmora_tidewarden_inventory_texts::recoveredSpaceText(removed);
    row.ageText = velmora_tidewarden_inventory_texts::relativeAge(removed.detectedAtEpochSeconds, nowEpochSeconds);
    row.accessibleLabel = row.folderName + QStringLiteral(", ") + row.subtitle + QStringLiteral(", ") + row.recoveredText
                          + QStringLiteral(", removed ") + row.ageText;
    return row;
}

// Keeps the given order. Without a selection the whole list is visible; with one, an entry that
// has no repository id is left out, as it cannot be matched to a group.
QList<TidewardenRemovedWorktree> visibleRemovedWorktrees(const QList<TidewardenRemovedWorktree>& removed,
                                                         const std::optional<QString>& selectedRepositoryID)
{
    if (!selectedRepositoryID)
        return removed;
    QList<TidewardenRemovedWorktree> visible;
    for (const TidewardenRemovedWorktree& entry : removed) {
        if (entry.worktree.repositoryID && *entry.worktree.repositoryID == *selectedRepositoryID)
            visible << entry;
    }
    return visible;
}

} // namespace velmora::velmora_tidewarden_page_texts
