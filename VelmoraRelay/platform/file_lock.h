#pragma once

#include "VelmoraRelay/platform/expected.h"

#include <QString>

#include <utility>

namespace velmora {

// An advisory flock(2) lock on a lock file, held for the life of the object.
// The lock file must be a regular file of this user, reached without following a link; it is
// created with mode 0600 when missing and is never removed (removing it would
// let two processes lock different files of the same name). Locks exclude each other between
// processes and also between two FileLock objects of the same process. The descriptor is
// close-on-exec; a child made with fork() and no exec shares the lock until it exits.
class FileLock {
public:
    enum class Mode { Exclusive, Shared };
    enum class Wait { Block, Try };

    // Opens (creating when missing) and locks `path`. With Wait::Try a lock held elsewhere fails
    // at once with code EWOULDBLOCK (see isBusy). The parent folder must exist.
    static Expected<FileLock> acquire(const QString& path, Mode mode = Mode::Exclusive, Wait wait = Wait::Block);

    // The app-group container's "transaction.lock", creating the container when needed.
    static Expected<FileLock> appGroupTransaction(Mode mode = Mode::Exclusive, Wait wait = Wait::Block);

    // Whether an acquire error means "held by someone else" (only with Wait::Try).
    static bool isBusy(const PlatformError& error);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    bool isLocked() const { return m_fd >= 0; }
    Mode mode() const { return m_mode; }
    QString path() const { return m_path; }

    // Releases the lock early; the destructor then does nothing.
    void unlock();

private:
    FileLock(int fd, QString path, Mode mode) : m_fd(fd), m_path(std::move(path)), m_mode(mode) {}

    int m_fd = -1;
    QString m_path;
    Mode m_mode = Mode::Exclusive;
};

} // namespace velmora
