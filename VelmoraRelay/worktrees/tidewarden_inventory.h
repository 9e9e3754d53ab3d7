#pragma once

// The board's worktree inventory from one scanner report, the verification reports of the same
// scan and the activity of the scanned worktrees: repository summaries, one record per
// non-primary worktree inside the scan roots with its details and clean-up evidence, the counts of
// what was left out, the folders still to grant and the scan's message. Reads the file system
// (links, file times, ".git" entries); writes nothing.

#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"
#include "VelmoraRelay/worktrees/worktree_activity.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora {

class Clock;

// The Codex tasks whose working folder is a worktree.
struct WorktreeTaskTitles {
    QStringList titles;
    int count = 0;
    std::optional<int> activeTaskCount;
};

// For the given canonical worktree paths, the Codex tasks working in them, or none when the
// session state cannot be read; the stop test is asked as it reads.
using WorktreeTaskTitleReader =
    std::function<std::optional<QHash<QString, WorktreeTaskTitles>>(const QSet<QString>& worktreePaths, const std::function<bool()>& isCancelled)>;

namespace tidewarden_inventory {

struct Inputs {
    QByteArray report;
    QStringList roots;
    WorktreeTaskTitleReader taskTitles;
    QByteArray identifierKey;
    QList<QByteArray> verificationOutputs;
    std::optional<QHash<QString, WorktreeActivityEvidence>> activity;
    const TidewardenScanCancellation* cancellation = nullptr;
    // None: the system clock.
    const Clock* clock = nullptr;
};

inline constexpr const char* unsupportedClassificationIssue =
    "The scanner returned an unsupported classification. This checkout has not been put in a bucket.";

// The inventory in state ready, or invalidReport for a report that does not decode or has another
// version, or cancelled when the cancellation is seen.
Expected<VelmoraWorktreeInventory, GitTidewardenProbe::ProbeError> makeInventory(const Inputs& inputs);

// The canonical folders enclosing `path` (its parent up to, not including, "/") that are in the
// set, as their identifiers in ascending path order.
QStringList nestedAncestorIDs(const QString& path, const QSet<QString>& inRootPaths, const QByteArray& identifierKey);

} // namespace tidewarden_inventory
} // namespace velmora
