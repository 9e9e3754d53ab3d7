/*
 * Turns the worktree inventory and the scan folders into the texts, symbols and colours that the
 * board shows for them. The status block first settles on one inventory, real or placeholder, then
 * takes title, symbol and note from its state and builds the detail entries from its counts. The
 * folder part makes one row per scan folder or agent tool folder and decides whether a scan can
 * start. Apart from the home folder lookup, results depend on the arguments, and the caller passes
 * in the time.
 */
#include "VelmoraRelay/board_views/velmora_board_inventory_status.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/board_views/velmora_board_cards.h"
#include "VelmoraRelay/model/compact_time_texts.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace velmora {

namespace {

using State = VelmoraWorktreeInventory::State;

QString number(std::int64_t value) { return QString::number(value); }

// The elapsed time of a scan in the compact age texts; under a minute in seconds.
QString elapsedText(std::int64_t since, std::int64_t now)
{
    // A scan time later than `now` gives a negative difference, which shows as "0 sec". 59 seconds
    // still reads "59 sec"; from 60 on the compact age text takes over.
    const std::int64_t elapsed = now - since;
    if (elapsed < 60)
        return localizedFormat(u"%@ sec", {number(std::max<std::int64_t>(elapsed, 0))});
    return compactAgeText(since, now);
}

} // namespace

VelmoraInventoryStatus VelmoraInventoryStatus::make(const std::optional<VelmoraWorktreeInventory>& given,
                                                    std::int64_t now)
{
    VelmoraWorktreeInventory inventory;
    if (given) {
        inventory = *given;
    } else {
        // A missing inventory is replaced by a not-configured one that carries its own message, so
        // everything below handles a single inventory and needs no further null checks.
        VelmoraWorktreeInventory placeholder;
        placeholder.state = State::notConfigured;
        placeholder.message = localizedText(u"This computer has not published a worktree inventory yet.");
        inventory = VelmoraWorktreeInventory::make(placeholder);
    }
    // While a scan runs or after one failed, the inventory may still hold worktrees from before.
    // This flag picks the wording that tells the user the list is old.
    const bool listed = !inventory.worktrees.isEmpty();
    VelmoraInventoryStatus status;
    status.titleColor = VelmoraSystemColor::white();
    status.titleColor.setAlphaF(0.6);
    // The note takes the muted colour before the switch. The failed state recolours the title
    // alone, so its note must be given the attention colour separately.
    status.noteColor = status.titleColor;
    switch (inventory.state) {
    case State::notConfigured:
        status.title = QStringLiteral("Configure worktree folders");
        status.symbol = QStringLiteral("folder.badge.plus");
        break;
    case State::scanning:
        status.symbol = QStringLiteral("arrow.triangle.2.circlepath");
        status.title = listed ? QStringLiteral("Showing previous inventory · scanning…")
                              : QStringLiteral("Scanning configured folders…");
        if (listed)
            status.note = localizedText(u"Showing the previous inventory while the current scan completes.");
        break;
    case State::ready:
        status.symbol = QStringLiteral("checkmark.circle");
        status.title = listed ? QStringLiteral("Worktree inventory ready") : QStringLiteral("No worktrees found");
        break;
    case State::failed:
        status.symbol = QStringLiteral("exclamationmark.triangle");
        status.titleColor = VelmoraBoardPalette::attention();
        status.title = listed ? QStringLiteral("Showing stale inventory · scan failed")
                              : QStringLiteral("Worktree inventory needs attention");
        if (listed) {
            status.note = localizedText(
                u"Showing stale inventory from the last scan; resolve the issue before treating it as current.");
            status.noteColor = VelmoraBoardPalette::attention();
        }
        break;
    }
    status.message = inventory.message;

    status.details << localizedFormat(u"%@ discovered", {number(inventory.totalWorktreeCount)});
    // The size is summed over the listed worktrees, not over all that were discovered. That is why
    // a truncated inventory is captioned "Shown size" instead of "Total size".
    const VelmoraWorktreeSizeTotal total = VelmoraWorktree::sizeTotal(inventory.worktrees);
    const QString caption = inventory.isTruncated ? localizedText(u"Shown size") : localizedText(u"Total size");
    const QString value = total.isUnknown ? localizedText(u"unknown") : worktreeSizeTotalText(total);
    status.details << localizedFormat(u"%@ %@", {caption, value});
    status.sizeHelp = worktreeSizeTotalHelp(total);
    // For 350 discovered and 200 listed, the entries include "350 discovered" and "200 shown;
    // inventory truncated". The entries for exclusions, outside roots and scan age are left out
    // when their value is zero or less.
    if (inventory.isTruncated)
        status.details << localizedFormat(u"%@ shown; inventory truncated", {number(inventory.worktrees.size())});
    if (inventory.excludedPrimaryCount >= 1)
        status.details << localizedFormat(u"%@ primary excluded", {number(inventory.excludedPrimaryCount)});
    if (inventory.outsideRootCount >= 1)
        status.details << localizedFormat(u"%@ outside roots", {number(inventory.outsideRootCount)});
    if (inventory.generatedAtEpochSeconds >= 1)
        status.details << localizedFormat(u"Scanned %@ ago", {elapsedText(inventory.generatedAtEpochSeconds, now)});
    return status;
}

namespace velmora_board_folders {

QString folderCountText(qsizetype count)
{
    return count == 1 ? localizedText(u"1 folder") : localizedFormat(u"%@ folders", {QString::number(count)});
}

bool canScan(bool hasAction, const QList<VelmoraWorktreeDirectory>& directories,
             const QList<VelmoraProviderWorktreeDirectory>& providerDirectories,
             const std::optional<VelmoraWorktreeInventory>& inventory)
{
    if (!hasAction)
        return false;
    // A running scan blocks another one whatever the folders are. A missing inventory does not, so
    // a first scan can be started.
    if (inventory && inventory->state == State::scanning)
        return false;
    // One usable folder is enough: either a configured one with access or an agent tool's folder
    // that is included in the scan. Two empty lists give false.
    for (const VelmoraWorktreeDirectory& directory : directories) {
        if (directory.hasAccess)
            return true;
    }
    for (const VelmoraProviderWorktreeDirectory& directory : providerDirectories) {
        if (directory.isIncludedInScan)
            return true;
    }
    return false;
}

VelmoraWorktreeFolderRow VelmoraWorktreeFolderRow::make(const VelmoraWorktreeDirectory& directory)
{
    VelmoraWorktreeFolderRow row;
    row.id = directory.id;
    row.path = directory.path;
    // The name must be set before the remove label, which quotes it: "/work/trees" gives the name
    // "trees" and the label "Remove trees from scan".
    row.name = QFileInfo(directory.path).fileName();
    row.symbol = directory.hasAccess ? QStringLiteral("folder.fill") : QStringLiteral("folder.badge.questionmark");
    row.symbolColor = directory.hasAccess ? VelmoraBoardPalette::success() : VelmoraBoardPalette::attention();
    row.removeLabel = localizedFormat(u"Remove %@ from scan", {row.name});
    return row;
}

VelmoraProviderFolderRow VelmoraProviderFolderRow::make(const VelmoraProviderWorktreeDirectory& directory,
                                                        const QString& home)
{
    using Status = VelmoraProviderWorktreeDirectoryStatus;
    VelmoraProviderFolderRow row;
    row.objectName = QStringLiteral("VelmoraProviderWorktreeDirectory-") + rawValue(directory.provider);
    row.providerName = agent_provider::displayName(directory.provider);
    row.title = localizedFormat(u"%@ worktrees", {row.providerName});
    row.path = abbreviatedHomePath(directory.path, home);
    row.statusTitle = velmora_provider_worktree_directory_status::title(directory.status);
    // There is no default case: a status added to the enum needs its own case here, or its row
    // keeps an empty symbol and an invalid colour.
    switch (directory.status) {
    case Status::exists:
        row.statusSymbol = QStringLiteral("checkmark.circle.fill");
        row.statusColor = VelmoraBoardPalette::success();
        break;
    case Status::notFound:
        row.statusSymbol = QStringLiteral("minus.circle");
        row.statusColor = VelmoraBoardPalette::secondaryText();
        break;
    case Status::accessRequired:
        row.statusSymbol = QStringLiteral("lock.circle");
        row.statusColor = VelmoraBoardPalette::attention();
        break;
    case Status::unavailable:
        row.statusSymbol = QStringLiteral("exclamationmark.triangle.fill");
        row.statusColor = VelmoraBoardPalette::attention();
        break;
    }
    row.monogram = agent_provider::monogram(directory.provider);
    row.providerColor = boardAccentColor(directory.provider);
    return row;
}

QString abbreviatedHomePath(const QString& path, const QString& home)
{
    // Every string starts with the empty string, so without this check an empty home would put "~"
    // in front of every absolute path.
    if (home.isEmpty())
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The rest after the home folder must begin with a slash, so that a sibling with a longer name
    // is not mistaken for a subfolder. With home "/home/user", "/home/user/src" becomes "~/src",
    // while "/home/user2/src" leaves "2/src" and stays as it is.
    if (path.startsWith(home) && path.mid(home.size()).startsWith(u'/'))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString homeFolder()
{
    // The entry points into storage that later user database calls may overwrite, so the folder is
    // copied into a QString at once. A missing entry or an empty folder falls through to Qt's home
    // path.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return QString::fromLocal8Bit(entry->pw_dir);
    return QDir::homePath();
}

} // namespace velmora_board_folders

} // namespace velmora
