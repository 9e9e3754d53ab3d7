#pragma once

// Whether some other program of the user works inside a scanned worktree: processes whose working
// folder, or one of whose open files, lies in it. The listing uses the open-files lister's field
// form ("p<pid>" then "n<path>" lines); on Linux it is read from /proc, or produced by
// "/usr/bin/lsof" behind the same interface.

#include "VelmoraRelay/board/velmora_worktree.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <sys/types.h>

#include <chrono>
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

// Where the open-files lister is installed, and the longest it may run.
inline constexpr const char* standardLsofPath = "/usr/bin/lsof";
inline constexpr std::chrono::seconds maxLsofTime{15};

// The same listing from lsof: "-nP -a -u <uid> -d cwd,<every numbered descriptor> -Fpgn" (the
// current user's processes, their working folders and numbered open files, in field form), less
// lsof's own processes (those of its process group, which work in our working folder), run
// through the platform's child-process spawner in a process group of its own, its standard input
// at its end at once and its standard error discarded. None when the executable is missing, does not start, exits with a
// status other than 0 (or 1 with no output), writes more than maxListingBytes, outlives the time
// limit, or the scan is cancelled; the cancellation stops its process group.
std::optional<QByteArray> lsofListing(const QString& executable, std::chrono::milliseconds timeLimit,
                                      TidewardenScanCancellation* cancellation);
// A lister running lsofListing for one scan: its time limit is the probe's time limit in seconds,
// at most maxLsofTime.
Lister lsofLister(TidewardenScanCancellation* cancellation, double probeTimeoutSeconds,
                  QString executable = QString::fromLatin1(standardLsofPath));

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
