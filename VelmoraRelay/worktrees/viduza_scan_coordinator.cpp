#include "VelmoraRelay/worktrees/viduza_scan_coordinator.h"

#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    if (auto made = createDirectories(QFileInfo(lockPath).path(), 0700); !made)
        return unexpected(Error(made.error()));
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return unexpected(Error(Failure::unavailable));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return unexpected(Error(Failure::unavailable));
    }
    while (true) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK && errno != EAGAIN && errno != EINTR) {
            ::close(fd);
            return unexpected(Error(Failure::unavailable));
        }
        if (isCancelled()) {
            ::close(fd);
            return unexpected(Error(Failure::cancelled));
        }
        std::this_thread::sleep_for(pollInterval);
    }
    if (isCancelled()) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return unexpected(Error(Failure::cancelled));
    }
    struct Release {
        int fd;
        ~Release()
        {
            ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    } release{fd};
    work();
    return {};
}

Expected<void, ViduzaScanCoordinator::Error> ViduzaScanCoordinator::acquireLock(const TidewardenScanCancellation* cancellation,
                                                                                const std::function<void()>& work) const
{
    return acquireLock([cancellation] { return cancellation && cancellation->isCancelled(); }, work);
}

Expected<void, ViduzaScanCoordinator::Error> ViduzaScanCoordinator::acquireLock(const Cancellation* cancellation,
                                                                                const std::function<void()>& work) const
{
    return acquireLock([cancellation] { return cancellation && cancellation->isCancelled(); }, work);
}

} // namespace velmora
