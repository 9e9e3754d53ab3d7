/*
 * Creates, replaces, moves and removes files through Linux system calls, and returns failures as
 * errors that carry errno. A replacement is written to a temporary copy in the target's folder,
 * takes on the target's metadata or a given mode, passes the caller's last check and only then
 * takes the target's place. Cleaning up leftovers starts from names: the matching entries are
 * collected, inspected through pathStatus() and removed by one route for files and another for
 * folders.
 */
#include "VelmoraRelay/platform/config_file_replace.h"

#include "VelmoraRelay/platform/file_descriptor.h"
#include "VelmoraRelay/platform/temporary_copy.h"
#include "VelmoraRelay/platform/uuid_text.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

namespace velmora {

using file_io::failure;
using file_io::parentOf;
using Descriptor = file_io::FileDescriptor;

namespace {

// Repeats a call that a signal interrupted; meant for calls that return 0 on success and set errno
// otherwise.
int retrying(const std::function<int()>& call)
{
    int result;
    do {
        result = call();
    } while (result != 0 && errno == EINTR);
    return result;
}

bool writeAll(int fd, const QByteArray& bytes, int& error)
{
    return file_io::writeAll(fd, bytes.constData(), bytes.size(), error);
}

// Flushes the folder's entries so that a finished rename survives a power loss. Best effort: the
// rename has already happened, so a failure to open or flush the folder is not reported.
void syncFolder(const QString& folder)
{
    Descriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid())
        retrying([&] { return ::fsync(directory.get()); });
}

// Attributes in these namespaces usually need privileges, so copyMetadataOnto() skips them when
// access is denied, while the same denial for a "user." attribute is an error.
bool isKernelNamespace(const std::string& name)
{
    return name.rfind("security.", 0) == 0 || name.rfind("trusted.", 0) == 0;
}

// Owner, permission bits and extended attributes of `source` (not followed) onto the open `fd`.
Expected<void> copyMetadataOnto(const QString& source, int fd, const QString& targetName)
{
    const QByteArray native = QFile::encodeName(source);
    struct stat from {};
    if (::lstat(native.constData(), &from) != 0)
        return unexpected(failure(QStringLiteral("Cannot inspect"), source, errno));
    // lstat describes the link itself, whose mode on Linux is 0777 whatever the file behind it
    // has.
    if (S_ISLNK(from.st_mode))
        return unexpected(PlatformError{QStringLiteral("Refusing to copy the metadata of %1: it is a symbolic link").arg(source), ELOOP});
    struct stat to {};
    if (::fstat(fd, &to) != 0)
        return unexpected(failure(QStringLiteral("Cannot inspect"), targetName, errno));

    // Nothing is changed when both ids match already. A group that may not be set is tolerated, a
    // foreign owner is not.
    if (from.st_uid != to.st_uid || from.st_gid != to.st_gid) {
        if (::fchown(fd, from.st_uid, from.st_gid) != 0) {
            // Without privileges only the group can differ from ours, and only to a group of ours.
            if (!(errno == EPERM && from.st_uid == to.st_uid))
                return unexpected(failure(QStringLiteral("Cannot set the owner of"), targetName, errno));
        }
    }

    // Attributes first: a POSIX ACL would otherwise be overwritten by the mode below and the
    // mode by the ACL; setting the ACL attribute sets the group bits consistently.
    std::vector<char> names;
    // Asks for the size, then reads; a list that grew in between gives ERANGE and starts over. A
    // file system without attributes leaves `names` empty, so the copy loop below does not run.
    for (;;) {
        const ssize_t size = ::llistxattr(native.constData(), nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP)
                break;
            return unexpected(failure(QStringLiteral("Cannot list the extended attributes of"), source, errno));
        }
        names.resize(size_t(size));
        // An empty list is not read: a size of 0 would ask for the needed length again.
        const ssize_t got = size == 0 ? 0 : ::llistxattr(native.constData(), names.data(), names.size());
        if (got < 0) {
            if (errno == ERANGE)
                continue; // the list grew meanwhile
            return unexpected(failure(QStringLiteral("Cannot list the extended attributes of"), source, errno));
        }
        names.resize(size_t(got));
        break;
    }
    // The names lie one after another, each ended by a zero byte: for "user.a" and "user.b", `at`
    // goes 0, 7, 14.
    for (size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (name.empty())
            continue;
        std::vector<char> value;
        // Stays negative when the size query fails, so that its errno is judged below together
        // with that of a failed read.
        ssize_t got = -1;
        for (;;) {
            const ssize_t size = ::lgetxattr(native.constData(), name.c_str(), nullptr, 0);
            if (size < 0)
                break;
            value.resize(size_t(size));
            got = size == 0 ? 0 : ::lgetxattr(native.constData(), name.c_str(), value.data(), value.size());
            if (got < 0 && errno == ERANGE)
                continue;
            break;
        }
        if (got < 0) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            if (isKernelNamespace(name) && (errno == EPERM || errno == EACCES || errno == ENOTSUP))
                continue;
            return unexpected(failure(QStringLiteral("Cannot read an extended attribute of"), source, errno));
        }
        if (::fsetxattr(fd, name.c_str(), value.data(), size_t(got), 0) != 0) {
            if (isKernelNamespace(name) && (errno == EPERM || errno == EACCES || errno == ENOTSUP))
                continue;
            return unexpected(failure(QStringLiteral("Cannot set an extended attribute of"), targetName, errno));
        }
    }

    // Comes last because changing the owner can clear the set-user-ID and set-group-ID bits. The
    // mask drops the file type: 0100644 becomes 0644.
    if (::fchmod(fd, from.st_mode & 07777) != 0)
        return unexpected(failure(QStringLiteral("Cannot set the mode of"), targetName, errno));
    return {};
}

// FTW_DP marks a folder whose contents were already visited, so rmdir finds it empty; other
// entries are unlinked. A nonzero result stops the walk.
int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

} // namespace

Expected<PathStatus> pathStatus(const QString& path)
{
    // Inspects a link itself, not what it points to. A path that does not exist is an ordinary
    // answer, a default PathStatus, and not an error.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return PathStatus{};
        return unexpected(failure(QStringLiteral("Cannot inspect"), path, errno));
    }
    PathStatus status;
    status.exists = true;
    status.isSymbolicLink = S_ISLNK(st.st_mode);
    status.isRegularFile = S_ISREG(st.st_mode);
    status.isDirectory = S_ISDIR(st.st_mode);
    status.size = st.st_size;
    status.ownerId = st.st_uid;
    status.groupId = st.st_gid;
    status.permissions = st.st_mode & 07777;
    status.device = st.st_dev;
    status.inode = st.st_ino;
    return status;
}

Expected<void> createNewFile(const QString& path, const QByteArray& bytes, std::optional<unsigned> mode)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL fails on anything already at the path, even a dangling link, so abandon() below is
    // reached only for a file this call created.
    Descriptor file(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           static_cast<mode_t>(mode ? (*mode & 07777) : 0666)));
    if (!file.valid())
        return unexpected(failure(QStringLiteral("Cannot create"), path, errno));
    // The error number is passed by value: closing and unlinking may change errno before the
    // message is built.
    auto abandon = [&](const QString& what, int error) -> Expected<void> {
        file.closeChecked();
        ::unlink(native.constData());
        return unexpected(failure(what, path, error));
    };
    int error = 0;
    if (!writeAll(file.get(), bytes, error))
        return abandon(QStringLiteral("Cannot write"), error);
    // The umask narrows the mode given to open: 0664 under a umask of 022 creates 0644, and this
    // restores 0664. Without a mode, 0666 less the umask stands.
    if (mode && ::fchmod(file.get(), static_cast<mode_t>(*mode & 07777)) != 0)
        return abandon(QStringLiteral("Cannot set the mode of"), errno);
    if (retrying([&] { return ::fsync(file.get()); }) != 0)
        return abandon(QStringLiteral("Cannot flush"), errno);
    if (file.closeChecked() != 0)
        return abandon(QStringLiteral("Cannot finish writing"), errno);
    return {};
}

Expected<void> createNewDirectory(const QString& path, unsigned mode)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), static_cast<mode_t>(mode & 07777)) != 0)
        return unexpected(failure(QStringLiteral("Cannot create the folder"), path, errno));
    // mkdir applies the umask too, so the exact mode is set afterwards.
    return setPermissions(path, mode);
}

Expected<void> setPermissions(const QString& path, unsigned mode)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOFOLLOW makes a link at
    // the end of the path fail instead of changing its target.
    Descriptor item(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!item.valid())
        return unexpected(failure(QStringLiteral("Cannot open"), path, errno));
    if (::fchmod(item.get(), static_cast<mode_t>(mode & 07777)) != 0)
        return unexpected(failure(QStringLiteral("Cannot set the mode of"), path, errno));
    return {};
}

Expected<void> copyFileMetadata(const QString& source, const QString& target)
{
    Descriptor item(::open(QFile::encodeName(target).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!item.valid())
        return unexpected(failure(QStringLiteral("Cannot open"), target, errno));
    return copyMetadataOnto(source, item.get(), target);
}

Expected<void> exchangePaths(const QString& first, const QString& second)
{
    // Swaps both names in one step, so neither is missing at any moment; both must exist.
    if (::renameat2(AT_FDCWD, QFile::encodeName(first).constData(), AT_FDCWD, QFile::encodeName(second).constData(),
                    RENAME_EXCHANGE)
        != 0)
        return unexpected(failure(QStringLiteral("Cannot exchange %1 with").arg(first), second, errno));
    syncFolder(parentOf(second));
    return {};
}

Expected<void> renameWithoutReplacing(const QString& from, const QString& to)
{
    // The kernel checks and renames in one step and fails with EEXIST when `to` exists; a separate
    // check would leave a gap for another process.
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE)
        != 0)
        return unexpected(failure(QStringLiteral("Cannot move %1 to").arg(from), to, errno));
    syncFolder(parentOf(to));
    return {};
}

Expected<void> removeTree(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        return unexpected(failure(QStringLiteral("Cannot inspect"), path, errno));
    }
    // A link to a folder also ends here: the link goes, the folder behind it stays.
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            return unexpected(failure(QStringLiteral("Cannot remove"), path, errno));
        return {};
    }
    // FTW_DEPTH visits contents before their folder, as removeEntry() needs, and FTW_PHYS keeps
    // the walk from following links out of the tree.
    if (::nftw(native.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) != 0)
        return unexpected(failure(QStringLiteral("Cannot remove"), path, errno ? errno : EIO));
    return {};
}

Expected<void> replaceFilePreservingMetadata(const QString& target, const QByteArray& bytes,
                                             const std::function<Expected<void>()>& beforeRename,
                                             const QString& temporaryPrefix, unsigned newFileMode)
{
    if (target.isEmpty() || target.endsWith(QLatin1Char('/')))
        return unexpected(PlatformError{QStringLiteral("Cannot replace a file without a name: \"%1\"").arg(target), EINVAL});

    const QString folder = parentOf(target);
    const QByteArray targetNative = QFile::encodeName(target);
    // Mode 0600 keeps the contents from other users until the target's own mode is applied.
    auto copy = TemporaryCopy::create(folder, [&] { return temporaryPrefix + randomUuidText(); }, 0600, target);
    if (!copy)
        return unexpected(copy.error());
    const QString temporary = copy->path();

    int error = 0;
    if (!writeAll(copy->descriptor(), bytes, error))
        return unexpected(failure(QStringLiteral("Cannot write"), temporary, error));

    struct stat existing {};
    const bool targetExists = ::lstat(targetNative.constData(), &existing) == 0;
    // Only ENOENT means a new file; with any other failure it is unknown whether there is metadata
    // to keep.
    if (!targetExists && errno != ENOENT)
        return unexpected(failure(QStringLiteral("Cannot inspect"), target, errno));
    if (targetExists) {
        // Also refuses a target that is a symbolic link, with ELOOP.
        if (auto copied = copyMetadataOnto(target, copy->descriptor(), temporary); !copied)
            return copied;
    } else if (::fchmod(copy->descriptor(), static_cast<mode_t>(newFileMode & 07777)) != 0) {
        return unexpected(failure(QStringLiteral("Cannot set the mode of"), temporary, errno));
    }

    if (auto finished = copy->finishWriting(); !finished)
        return finished;
    // Runs once the copy is complete, as late as possible: an error from it returns before the
    // target is touched.
    if (beforeRename) {
        if (auto verified = beforeRename(); !verified)
            return verified;
    }
    return copy->replace(target);
}

} // namespace velmora

namespace velmora {

Expected<void> removeAbandonedTemporaries(const QString& folder, const QString& prefix, bool folders)
{
    return removeAbandonedEntries(
        folder,
        [&](QStringView name) {
            // The prefix test comes first because sliced() needs a name at least that long. The
            // rest must be a UUID in upper case, so the same name with lower-case hex letters is
            // left alone.
            return name.startsWith(prefix) && isUuidText(name.sliced(prefix.size()))
                && name.sliced(prefix.size()).toString() == name.sliced(prefix.size()).toString().toUpper();
        },
        folders);
}

Expected<void> removeAbandonedEntries(const QString& folder, const std::function<bool(QStringView name)>& matches,
                                      bool folders)
{
    DIR* directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return unexpected(failure(QStringLiteral("Cannot list"), folder, errno));
    }
    // Collected first, so that removals do not change the folder while it is being read.
    QStringList names;
    while (const dirent* entry = ::readdir(directory)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != u"." && name != u".." && matches(name))
            names.append(name);
    }
    ::closedir(directory);

    // The first failure ends the pass and leaves the remaining names in place.
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        auto status = pathStatus(path);
        if (!status)
            return unexpected(status.error());
        // Passes over entries that vanished since the listing, links, and whatever belongs to
        // another user.
        if (!status->exists || status->isSymbolicLink || status->ownerId != ::geteuid())
            continue;
        if (folders ? !status->isDirectory : !status->isRegularFile)
            continue;
        if (folders) {
            if (auto removed = removeTree(path); !removed)
                return removed;
        } else if (auto removed = removeIfAbandoned(path); !removed) {
            // A file goes only when no live writer holds it (see TemporaryCopy).
            return unexpected(removed.error());
        }
    }
    return {};
}

} // namespace velmora
