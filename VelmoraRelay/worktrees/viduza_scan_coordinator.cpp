/*
 * Serializes scans across processes by running a caller's callback under an exclusive file lock.
 * The two pointer overloads wrap their cancellation object in a predicate and pass it to the first
 * overload, which creates the lock's folder, polls for the lock and then runs the callback on the
 * calling thread. Each exit before the callback returns an error, so success means that the
 * callback ran.
 */
#include "VelmoraRelay/worktrees/viduza_scan_coordinator.h"

#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/file_lock.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QFileInfo>

#include <thread>

namespace velmora {

ViduzaScanCoordinator ViduzaScanCoordinator::inFolder(const QString& folder)
{
    return {folder + QStringLiteral("/viduza-scan-v1/scan.lock")};
}

ViduzaScanCoordinator ViduzaScanCoordinator::standard()
{
    return inFolder(AppPaths::appGroupContainerDirectory());
}

Expected<void, ViduzaScanCoordinator::Error> ViduzaScanCoordinator::acquireLock(const std::function<bool()>& isCancelled,
                                                                                const std::function<void()>& work) const
{
    if (isCancelled())
        return unexpected(Error(Failure::cancelled));
    // The folder has to exist before the lock file can be opened in it; 0700 gives access to the
    // owner alone.
    if (auto made = createDirectories(QFileInfo(lockPath).path(), 0700); !made)
        return unexpected(Error(made.error()));
    // Waits for the lock in short steps, so that a cancellation is seen while another scan holds it.
    std::optional<FileLock> lock;
    while (!lock) {
        Expected<FileLock> attempt = FileLock::acquire(lockPath, FileLock::Mode::Exclusive, FileLock::Wait::Try);
        if (attempt) {
            lock.emplace(std::move(attempt).value());
            break;
        }
        // A busy lock is the one failure worth another try. Other errors end the wait at once, so
        // a lock file that cannot be used does not keep the loop going.
        if (!FileLock::isBusy(attempt.error()))
            return unexpected(Error(Failure::unavailable));
        if (isCancelled())
            return unexpected(Error(Failure::cancelled));
        std::this_thread::sleep_for(pollInterval);
    }
    if (isCancelled())
        return unexpected(Error(Failure::cancelled));
    work();
    return {};
}

Expected<void, ViduzaScanCoordinator::Error> ViduzaScanCoordinator::acquireLock(const TidewardenScanCancellation* cancellation,
                                                                                const std::function<void()>& work) const
{
    // A null pointer makes the predicate false, so such a caller waits until the lock is obtained
    // or fails.
    return acquireLock([cancellation] { return cancellation && cancellation->isCancelled(); }, work);
}

Expected<void, ViduzaScanCoordinator::Error> ViduzaScanCoordinator::acquireLock(const Cancellation* cancellation,
                                                                                const std::function<void()>& work) const
{
    return acquireLock([cancellation] { return cancellation && cancellation->isCancelled(); }, work);
}

} // namespace velmora
