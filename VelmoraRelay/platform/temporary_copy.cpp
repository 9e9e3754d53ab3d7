#include "VelmoraRelay/platform/temporary_copy.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

using namespace file_io;

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `native` still names the file open as `fd`.
bool stillNamed(const QByteArray& native, int fd)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(native.constData(), &named) == 0 && sameFile(opened, named);
}

int lockWithoutWaiting(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

Expected<TemporaryCopy> TemporaryCopy::create(const QString& folder, const std::function<QString()>& freshName, unsigned mode,
                                              const QString& forPath)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        TemporaryCopy copy;
        copy.m_path = folder + QLatin1Char('/') + freshName();
        const QByteArray native = QFile::encodeName(copy.m_path);
        copy.m_file.adopt(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                 static_cast<mode_t>(mode & 07777)));
        if (!copy.m_file.valid()) {
            if (errno == EEXIST)
                continue;
            return unexpected(failure(QStringLiteral("Cannot create a temporary file for"), forPath, errno));
        }
        // Between the creation and the lock a sweep may have found the copy unlocked: it then holds
        // the lock and removes the copy, or has removed it already. Either way this name is lost
        // and another is drawn; the sweep removes what is left of it.
        if (lockWithoutWaiting(copy.m_file.get()) != 0) {
            if (errno == EWOULDBLOCK)
                continue;
            return unexpected(failure(QStringLiteral("Cannot lock a temporary file for"), forPath, errno));
        }
        if (!stillNamed(native, copy.m_file.get()))
            continue;
        copy.m_native = native;
        copy.m_lock.adopt(::fcntl(copy.m_file.get(), F_DUPFD_CLOEXEC, 0));
        if (!copy.m_lock.valid())
            return unexpected(failure(QStringLiteral("Cannot keep the lock of a temporary file for"), forPath, errno));
        // The umask may have narrowed the mode at creation; the caller asked for exactly this one.
        if (::fchmod(copy.m_file.get(), static_cast<mode_t>(mode & 07777)) != 0)
            return unexpected(failure(QStringLiteral("Cannot set the mode of"), forPath, errno));
        return copy;
    }
    return unexpected(failure(QStringLiteral("Cannot create a temporary file for"), forPath, EEXIST));
}

TemporaryCopy::~TemporaryCopy()
{
    discard();
}

void TemporaryCopy::discard()
{
    // Removed while still locked, so that no sweep can take the name for an abandoned copy first.
    if (!m_native.isEmpty())
        ::unlink(m_native.constData());
    m_native.clear();
    m_file.reset();
    m_lock.reset();
}

Expected<void> TemporaryCopy::finishWriting()
{
    if (fsyncRetrying(m_file.get()) != 0)
        return unexpected(failure(QStringLiteral("Cannot flush"), m_path, errno));
    if (m_file.closeChecked() != 0)
        return unexpected(failure(QStringLiteral("Cannot finish writing"), m_path, errno));
    return {};
}

Expected<void> TemporaryCopy::replace(const QString& target)
{
    if (::rename(m_native.constData(), QFile::encodeName(target).constData()) != 0)
        return unexpected(failure(QStringLiteral("Cannot replace"), target, errno));
    // The file now has the target's name: nothing is left to remove, and the lock goes with it.
    m_native.clear();
    m_file.reset();
    m_lock.reset();
    // Make the new directory entry durable too. The file is already in place; a folder that
    // cannot be synced (some file systems refuse) does not undo the write.
    FileDescriptor directory(::open(QFile::encodeName(parentOf(target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid())
        fsyncRetrying(directory.get());
    return {};
}

Expected<bool> removeIfAbandoned(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    FileDescriptor copy(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!copy.valid()) {
        // Gone, a link, or a file this user may not read: nothing of ours to remove.
        if (errno == ENOENT || errno == ELOOP || errno == EACCES || errno == EPERM || errno == ENXIO)
            return false;
        return unexpected(failure(QStringLiteral("Cannot open"), path, errno));
    }
    struct stat opened {};
    if (::fstat(copy.get(), &opened) != 0)
        return unexpected(failure(QStringLiteral("Cannot inspect"), path, errno));
    if (!S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid())
        return false;
    if (lockWithoutWaiting(copy.get()) != 0) {
        if (errno == EWOULDBLOCK)
            return false; // its writer is alive
        return unexpected(failure(QStringLiteral("Cannot lock"), path, errno));
    }
    // Locked now: no writer can take this copy up again. The name may have gone meanwhile (its
    // writer renamed it over its file before this lock was taken); only the copy that is locked
    // here is removed.
    if (!stillNamed(native, copy.get()))
        return false;
    if (::unlink(native.constData()) != 0) {
        if (errno == ENOENT)
            return false;
        return unexpected(failure(QStringLiteral("Cannot remove"), path, errno));
    }
    return true;
}

} // namespace velmora
