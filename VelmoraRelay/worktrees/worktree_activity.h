#pragma once

// Whether some other program of the user works inside a scanned worktree: processes whose working
// folder, or one of whose open files, lies in it. The listing uses the open-files lister's field
// form ("p<pid>" then "n<path>" lines); on Linux it is read from /proc, with "/usr/bin/lsof -nP -d
// cwd -Fpcn" producing the same form where /proc is not available.

#include "VelmoraRelay/board/velmora_worktree.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

class TidewardenScanCancellation;

struct WorktreeActivityEvidence {
    VelmoraWorktreeActivityStatus status = VelmoraWorktreeActivityStatus::unavailable;
    // Distinct processes; 0 when inactive, absent when unavailable.
    std::optional<std::int64_t> activeProcessCount;
    friend bool operator==(const WorktreeActivityEvidence&, const WorktreeActivityEvidence&) = default;
};

namespace worktree_activity {

// Listings larger than this are not used.
inline constexpr qsizetype maxListingBytes = 16 * 1024 * 1024;

// A listing of the processes' working folders and open files in field form, or none when no
// listing can be made.
using Lister = std::function<std::optional<QByteArray>()>;

// The current user's processes from /proc: their working folders and open files.
std::optional<QByteArray> procListing();

// Each requested path (canonical) as active with its number of distinct processes, or inactive.
// A process counts for the deepest requested worktree that contains one of its paths; the
// application's own process never counts.
QHash<QString, WorktreeActivityEvidence> parseWorkingDirectories(const QString& listing, const QSet<QString>& worktreePaths, pid_t ownProcessID);

// The evidence for every requested path; unavailable everywhere when the listing fails, is too
// large or the scan was cancelled. No paths: nothing is listed.
QHash<QString, WorktreeActivityEvidence> activityEvidence(const QSet<QString>& worktreePaths, const TidewardenScanCancellation* cancellation,
                                                          const Lister& lister = procListing);

} // namespace worktree_activity
} // namespace velmora
