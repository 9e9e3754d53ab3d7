#pragma once

// What the clean-up page and its repository sidebar show, computed from the inventory, the scan's
// progress and the removed-worktree history: the inventory status block, the sidebar's empty text
// and search, the hero's size and progress figures, the empty state, the history rows and the
// masthead's top padding. Pure functions; the view models only hold state.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"
#include "VelmoraRelay/worktrees/tidewarden_removal_ledger.h"
#include "VelmoraRelay/worktrees/velmora_tidewarden_disk_usage.h"
#include "VelmoraRelay/worktrees/velmora_worktree_tool_name.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace velmora {

namespace velmora_tidewarden_page_texts {

// The accent blue of the sidebar, the inventory status and the scan progress.
QColor accentBlue();
QColor statusOrange();
QColor statusRed();
// The tint of the recently removed panel.
QColor roseTint();

// ---- Inventory status (the foot of the repository sidebar) ----

struct Counters {
    std::int64_t roots = 0;
    std::int64_t repositories = 0;
    std::int64_t worktrees = 0;
    friend bool operator==(const Counters&, const Counters&) = default;
};

struct InventoryStatus {
    QString title;
    // Empty when the state shows no icon.
    QString symbol;
    QColor symbolColor;
    QString message;
    QString help;
    bool hasIssues = false;
    std::optional<Counters> counters;
    // The three count lines while there are counters.
    QStringList countLines;
    // "<n> checkout(s) outside authorized roots and not shown.", empty when none.
    QString outsideRootsSentence;
    // "<n> linked worktree(s) need(s) access ...", empty when none.
    QString accessSentence;
    // The folders to grant, full paths in list order (only for a ready inventory).
    QStringList folderPaths;
    // The same with "~" for the home folder.
    QStringList shownFolderPaths;
    bool showsTruncatedNote = false;

    static InventoryStatus make(const std::optional<VelmoraWorktreeInventory>& inventory,
                                const std::optional<TidewardenScanProgress>& progress, VelmoraWorktreeToolName toolName,
                                const QString& home);
};

// ---- Repository sidebar ----

// The text of a group list without groups; none for a failed scan (the status block says it).
std::optional<QString> sidebarEmptyText(const std::optional<VelmoraWorktreeInventory>& inventory);
// The location of its only worktree, else its primary checkout's path; none without either.
std::optional<QString> repositoryPath(const VelmoraTidewardenRepository& repository);
// The query trimmed; empty matches every group, else a case-insensitive match in the display
// name, the remote identity or the path.
bool matchesSearch(const VelmoraTidewardenRepository& repository, const QString& searchText);
// "<n> · <size text>"; `total` is the repository's size total when the caller has it already.
QString repositoryCountAndSize(const VelmoraTidewardenRepository& repository);
QString repositoryCountAndSize(const VelmoraTidewardenRepository& repository, const VelmoraWorktreeSizeTotal& total);
// Name, remote, caption (when there is one), "<n> worktree(s)" and the size text, joined by ", ".
QString repositoryAccessibleLabel(const VelmoraTidewardenRepository& repository, const std::optional<QString>& caption);
QString repositoryAccessibleLabel(const VelmoraTidewardenRepository& repository, const std::optional<QString>& caption,
                                  const VelmoraWorktreeSizeTotal& total);
bool scanIsRunning(const std::optional<VelmoraWorktreeInventory>& inventory);

// ---- Hero ----

struct HeroSize {
    // The size total's text, or "—" without a source.
    QString figure;
    bool hasSource = false;
    QString help;
    // "<used> used of <total> on startup disk" when the disk usage is known.
    QString diskLine;
    // "Updated <date>" when the inventory has a generation time.
    QString updatedText;

    static HeroSize make(const std::optional<VelmoraWorktreeInventory>& inventory,
                         const std::optional<VelmoraTidewardenRepository>& selected,
                         const std::optional<VelmoraTidewardenDiskUsage>& diskUsage, const QTimeZone& zone);
    // The same with the size total worked out already (`sourceTotal` of the two).
    static HeroSize ofTotal(const std::optional<VelmoraWorktreeSizeTotal>& total,
                            const std::optional<VelmoraWorktreeInventory>& inventory,
                            const std::optional<VelmoraTidewardenDiskUsage>& diskUsage, const QTimeZone& zone);
    // The size total the figure shows: the selected repository's, else the inventory's, else none.
    static std::optional<VelmoraWorktreeSizeTotal> sourceTotal(const std::optional<VelmoraWorktreeInventory>& inventory,
                                                               const std::optional<VelmoraTidewardenRepository>& selected);
};

struct HeroProgress {
    bool isDeterminate = false;
    // 0 ... 1 when determinate.
    double fraction = 0;
    // "25%" when determinate, empty otherwise.
    QString figure;
    QString title;
    QString detail;

    static HeroProgress make(const std::optional<TidewardenScanProgress>& progress, std::int64_t rootsCount);
};

// ---- Stages and empty state ----

struct EmptyState {
    QString title;
    QString message;
    static EmptyState make(const std::optional<VelmoraWorktreeInventory>& inventory, VelmoraWorktreeToolName toolName);
};

// 18 + f × min(max((h − 800) × 0.15, 0), 54), f = 0.2 with a stage card open, else 1.
double mastheadTopPadding(double pageHeight, bool stageCardOpen);

// ---- Removed-worktree history ----

struct RemovedRow {
    QString id;
    QString folderName;
    // The branch, or the repository without one.
    QString subtitle;
    QString recoveredText;
    QString ageText;
    QString accessibleLabel;

    static RemovedRow make(const TidewardenRemovedWorktree& removed, std::int64_t nowEpochSeconds);
};

// The entries of the selected repository (all without a selection), ledger order kept.
QList<TidewardenRemovedWorktree> visibleRemovedWorktrees(const QList<TidewardenRemovedWorktree>& removed,
                                                         const std::optional<QString>& selectedRepositoryID);

} // namespace velmora_tidewarden_page_texts

} // namespace velmora
