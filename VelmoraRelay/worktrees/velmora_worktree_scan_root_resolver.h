#pragma once

// The folders a worktree scan walks: the folders the user granted, the automatic roots and the
// "worktrees" folders the Codex and Grok agents keep in their homes, reduced to the outermost
// folders, and one row per agent folder saying whether a scan covers it. Stateless; its only
// outside effects are synchronous file-system queries on the calling thread.

#include "VelmoraRelay/board/velmora_worktree_directory.h"

#include <QList>
#include <QUrl>

#include <optional>

namespace velmora {

struct VelmoraWorktreeScanRootResolver {
    struct Result {
        // Exactly two rows, Codex first and Grok second.
        QList<VelmoraProviderWorktreeDirectory> directories;
        // The effective scan roots.
        QList<QUrl> roots;
    };

    static Result resolve(const QList<QUrl>& selectedRoots, const QList<QUrl>& automaticRoots, const std::optional<QUrl>& codexHome,
                          const QUrl& standardCodexHome, VelmoraProviderWorktreeDirectoryStatus codexFallbackStatus,
                          const std::optional<QUrl>& grokHome, const QUrl& standardGrokHome,
                          VelmoraProviderWorktreeDirectoryStatus grokFallbackStatus);

    // The list in order without repeated folders (the first URL of a folder wins, unchanged) and
    // without folders nested inside another one of the list; a "/" root removes every other.
    static QList<QUrl> outermostRoots(const QList<QUrl>& roots);

    // exists (a readable folder), notFound (nothing there) or accessRequired (anything else);
    // never unavailable.
    static VelmoraProviderWorktreeDirectoryStatus directoryStatus(const QUrl& folder);

    // The path lies within the root: the root is "/", the two are equal, or the path begins with
    // the root followed by "/". Compared as texts.
    static bool lies(const QString& path, const QString& root);
};

} // namespace velmora
