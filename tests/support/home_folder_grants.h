#pragma once

// Around an agent's home folder access: the platform's bookmarks and folder access over a test
// home folder, with switches for their failures, and folder choices answered through the held
// folder panels. For tests that link the model library.

#include "VelmoraRelay/model/agent_home_folder_access.h"
#include "VelmoraRelay/platform/bookmark.h"

#include "support/held_folder_panels.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <optional>

namespace velmora::testing {

struct HomeFolderGrants {
    QString home;
    bool failBookmarks = false;
    bool denyAccess = false;
    // Folders whose access is refused while others are granted.
    QSet<QString> deniedFolders;
    int starts = 0;
    // The folders whose access was started, and stopped, in order.
    QStringList started;
    QStringList stopped;

    // The platform's operations, switched and recorded here; this object must outlive them.
    AgentHomeFolderAccess::Dependencies dependencies()
    {
        AgentHomeFolderAccess::Dependencies dependencies = AgentHomeFolderAccess::Dependencies::standard();
        dependencies.homeDirectory = [this] { return home; };
        dependencies.createBookmark = [this](const QString& path) -> Expected<QByteArray> {
            if (failBookmarks)
                return unexpected(PlatformError{QStringLiteral("no"), 1});
            return createBookmark(path);
        };
        dependencies.startAccessing = [this](const QString& path) {
            ++starts;
            if (denyAccess || deniedFolders.contains(path) || !startAccessing(path))
                return false;
            started.append(path);
            return true;
        };
        dependencies.stopAccessing = [this](const QString& path) { stopped.append(path); };
        return dependencies;
    }
};

// What one folder choice ended with.
template <typename Error>
struct FolderChoice {
    bool called = false;
    std::optional<QString> path;
    std::optional<Error> error;
};

// Starts a choice with `start(completion)` and, unless it ended at once, closes the panel with
// `chosen` (none: cancelled). The completion must be called once.
template <typename Error, typename Start>
FolderChoice<Error> answerFolderChoice(Start&& start, HeldFolderPanels& panels, const std::optional<QString>& chosen)
{
    FolderChoice<Error> outcome;
    start([&outcome](Expected<QUrl, Error> result) {
        EXPECT_FALSE(outcome.called);
        outcome.called = true;
        if (result)
            outcome.path = result->toLocalFile();
        else
            outcome.error = result.error();
    });
    if (!outcome.called)
        panels.answer(chosen ? QStringList{*chosen} : QStringList());
    return outcome;
}

} // namespace velmora::testing
