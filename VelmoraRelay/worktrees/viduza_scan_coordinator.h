#pragma once

// Keeps worktree scans and storage scans from running at the same time, in this process and in
// every other process of the user: an exclusive flock on "viduza-scan-v1/scan.lock" in the
// app-group container, taken by polling every 50 ms so that a waiting scan can still be
// cancelled. Blocks the calling thread: never call it on the main thread.

#include "VelmoraRelay/platform/expected.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace velmora {

class Cancellation;
class TidewardenScanCancellation;

struct ViduzaScanCoordinator {
    enum class Failure {
        // The lock file cannot be opened, is not a regular file of ours, or flock failed.
        unavailable,
        // Cancelled before or while waiting, or just after the lock was obtained.
        cancelled,
    };
    // A failure of the lock, or the platform's error from creating the folder.
    using Error = std::variant<Failure, PlatformError>;

    QString lockPath;

    // "<app-group container>/viduza-scan-v1/scan.lock".
    static ViduzaScanCoordinator standard();
    // "<folder>/viduza-scan-v1/scan.lock".
    static ViduzaScanCoordinator inFolder(const QString& folder);

    // Runs `work` while holding the lock. `isCancelled` is asked before the first attempt, between
    // attempts and once after the lock is obtained.
    Expected<void, Error> acquireLock(const std::function<bool()>& isCancelled, const std::function<void()>& work) const;
    Expected<void, Error> acquireLock(const TidewardenScanCancellation* cancellation, const std::function<void()>& work) const;
    Expected<void, Error> acquireLock(const Cancellation* cancellation, const std::function<void()>& work) const;

    // The time between attempts.
    static constexpr std::chrono::milliseconds pollInterval{50};
};

} // namespace velmora
