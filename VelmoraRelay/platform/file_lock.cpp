#include "VelmoraRelay/platform/file_lock.h"

#include "VelmoraRelay/platform/app_paths.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

Expected<FileLock> FileLock::acquire(const QString& path, Mode mode, Wait wait)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that a FIFO planted under the name cannot hold the open.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        return unexpected(PlatformError{
            QStringLiteral("Cannot open the lock file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))), error});
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return unexpected(PlatformError{QStringLiteral("The lock file %1 is not a regular file").arg(path), EINVAL});
    }
    // A lock file another user made could be held by that user against us at will.
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        return unexpected(PlatformError{QStringLiteral("The lock file %1 belongs to another user").arg(path), EPERM});
    }

    int operation = mode == Mode::Exclusive ? LOCK_EX : LOCK_SH;
    if (wait == Wait::Try)
        operation |= LOCK_NB;
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return unexpected(PlatformError{QStringLiteral("The lock file %1 is held by another user of it").arg(path), EWOULDBLOCK});
        return unexpected(PlatformError{
            QStringLiteral("Cannot lock %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))), error});
    }
    return FileLock(fd, path, mode);
}

Expected<FileLock> FileLock::appGroupTransaction(Mode mode, Wait wait)
{
    auto container = AppPaths::ensureAppGroupContainer();
    if (!container)
        return unexpected(container.error());
    return acquire(AppPaths::appGroupTransactionLockFile(), mode, wait);
}

bool FileLock::isBusy(const PlatformError& error)
{
    return error.code == EWOULDBLOCK;
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_fd(other.m_fd), m_path(std::move(other.m_path)), m_mode(other.m_mode)
{
    other.m_fd = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        unlock();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        m_mode = other.m_mode;
        other.m_fd = -1;
    }
    return *this;
}

FileLock::~FileLock()
{
    unlock();
}

void FileLock::unlock()
{
    if (m_fd >= 0) {
        // Closing the only descriptor of the open file releases the flock.
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace velmora
