#pragma once

// The inventory status block of the buckets presentation and the folder texts beside it.

#include "VelmoraRelay/board/velmora_board_snapshot.h"
#include "VelmoraRelay/board/velmora_worktree_directory.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace velmora {

struct VelmoraInventoryStatus {
    // Shown as it stands.
    QString title;
    QString symbol;
    QColor titleColor;
    QString message;
    // Empty for none.
    QString note;
    QColor noteColor;
    // "%@ discovered", the size entry, then the entries that apply, in order.
    QStringList details;
    QString sizeHelp;

    // For the snapshot's inventory, or the placeholder "not published yet" inventory without one.
    // `now` is the time the scan age is measured against.
    static VelmoraInventoryStatus make(const std::optional<VelmoraWorktreeInventory>& inventory, std::int64_t nowEpochSeconds);
};

namespace velmora_board_folders {

// "1 folder" for exactly one folder, else "%@ folders".
QString folderCountText(qsizetype count);
// "Scan now" is offered with an action, a folder to scan and no scan running.
bool canScan(bool hasAction, const QList<VelmoraWorktreeDirectory>& directories,
             const QList<VelmoraProviderWorktreeDirectory>& providerDirectories,
             const std::optional<VelmoraWorktreeInventory>& inventory);
// One scan folder row of the options sidebar: its name (the path's last component), the path as
// stored, the folder symbol and colour (granted or not), the remove button's spoken label.
struct VelmoraWorktreeFolderRow {
    QString id;
    QString name;
    QString path;
    QString symbol;
    QColor symbolColor;
    QString removeLabel;

    static VelmoraWorktreeFolderRow make(const VelmoraWorktreeDirectory& directory);
};

// One agent tool's own worktree folder: "%@ worktrees" with the tool's name, the path with "~" for
// the home folder, and the status title, symbol and colour.
struct VelmoraProviderFolderRow {
    QString objectName;
    QString title;
    QString path;
    QString statusTitle;
    QString statusSymbol;
    QColor statusColor;
    QString monogram;
    QColor providerColor;
    QString providerName;

    static VelmoraProviderFolderRow make(const VelmoraProviderWorktreeDirectory& directory, const QString& home);
};

// A path under `home` with "~" in place of the home folder; any other path unchanged.
QString abbreviatedHomePath(const QString& path, const QString& home);
// The current user's home folder from the user database, else the process's.
QString homeFolder();

} // namespace velmora_board_folders

} // namespace velmora
