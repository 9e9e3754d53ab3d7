/*
 * Creates folders, replaces whole files and reads files up to a size limit, returning failures as
 * values that carry an errno code. A write goes to a temporary copy in the target's folder, which
 * takes the target's place only after its bytes are written and the copy is finished. Leftover
 * copies are recognised by their names, so naming and sweeping must agree on one pattern.
 */
#include "VelmoraRelay/platform/atomic_file.h"

#include "VelmoraRelay/platform/config_file_replace.h"
#include "VelmoraRelay/platform/file_descriptor.h"
#include "VelmoraRelay/platform/temporary_copy.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

using namespace file_io;

// Climbs until a folder exists, then creates on the way back. For /a/b/c with only /a present,
// /a/b is made first and both new folders get the mode, while /a keeps its own. A link to a folder
// counts as a folder, since stat follows links.
Expected<void> createDirectories(const QString& path, unsigned mode)
{
    if (path.isEmpty())
        return unexpected(PlatformError{QStringLiteral("Cannot create a folder with an empty path"), EINVAL});

    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return {};
        return unexpected(PlatformError{QStringLiteral("Cannot create the folder %1: a file is in the way").arg(path), ENOTDIR});
    }
    if (errno != ENOENT)
        return unexpected(failure(QStringLiteral("Cannot inspect"), path, errno));

    const QString parent = parentOf(path);
    if (parent != path) {
        if (auto made = createDirectories(parent, mode); !made)
            return made;
    }
    if (::mkdir(native.constData(), static_cast<mode_t>(mode)) != 0) {
        // Losing this race is a success, but the folder keeps the mode its maker gave it.
        if (errno == EEXIST && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return {}; // made by someone else in the meantime
        return unexpected(failure(QStringLiteral("Cannot create the folder"), path, errno));
    }
    // mkdir applies the umask; the folder gets exactly the mode that was asked for.
    if (::chmod(native.constData(), static_cast<mode_t>(mode)) != 0)
        return unexpected(failure(QStringLiteral("Cannot set the mode of the folder"), path, errno));
    return {};
}

namespace {

constexpr QLatin1String kTemporaryInfix(".tmp-");
// QString::number of a 64-bit value in base 36.
constexpr qsizetype kMaxTemporarySuffixLength = 13;

// For defaults.json this gives ".defaults.json.tmp-", to which the writer adds a random suffix.
// Writer and sweep share this function so that their names match.
QString temporaryPrefix(const QString& baseName)
{
    return QLatin1Char('.') + baseName + kTemporaryInfix;
}

// The largest 64-bit value has 13 digits in base 36, and QString::number writes them in lowercase,
// so a tail that is longer or has a capital or a dot is not one of these suffixes.
bool isTemporarySuffix(QStringView suffix)
{
    if (suffix.isEmpty() || suffix.size() > kMaxTemporarySuffixLength)
        return false;
    return std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
    });
}

} // namespace

Expected<void> removeAbandonedCopies(const QString& path)
{
    const QString baseName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (baseName.isEmpty())
        return unexpected(PlatformError{QStringLiteral("Cannot sweep copies of a file without a name: \"%1\"").arg(path), EINVAL});
    const QString prefix = temporaryPrefix(baseName);
    // The prefix holds the whole base name, so copies of other files do not match. startsWith
    // comes first because sliced needs a name at least as long as the prefix.
    return removeAbandonedEntries(parentOf(path), [&](QStringView name) {
        return name.startsWith(prefix) && isTemporarySuffix(name.sliced(prefix.size()));
    });
}

Expected<void> writeFileAtomically(const QString& path, const QByteArray& bytes, const AtomicWriteOptions& options)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return unexpected(PlatformError{QStringLiteral("Cannot write a file without a name: \"%1\"").arg(path), EINVAL});

    const QString folder = parentOf(path);
    if (options.createParentDirectories) {
        if (auto made = createDirectories(folder, options.directoryMode); !made)
            return made;
    }

    // Every write clears what earlier writes of this file left when they were killed; a copy that
    // cannot be removed does not stop this write.
    (void)removeAbandonedCopies(path);

    const QString prefix = temporaryPrefix(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    auto copy = TemporaryCopy::create(
        folder, [&] { return prefix + QString::number(QRandomGenerator::system()->generate64(), 36); }, options.fileMode,
        path);
    if (!copy)
        return unexpected(copy.error());

    int error = 0;
    // A failure here or in finishWriting() returns before replace() is called, so replace() must
    // stay the last step.
    if (!writeAll(copy->descriptor(), bytes.constData(), bytes.size(), error))
        return unexpected(failure(QStringLiteral("Cannot write"), path, error));
    if (auto finished = copy->finishWriting(); !finished)
        return finished;
    return copy->replace(path);
}

Expected<QByteArray> readFile(const QString& path, qint64 maxBytes)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW refuses a link only as the last part of the path. O_NONBLOCK keeps the open from
    // waiting on a pipe without a writer, which the file type test then turns down.
    FileDescriptor file(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        const int error = errno;
        if (error == ELOOP)
            return unexpected(PlatformError{QStringLiteral("Refusing to read %1: it is a symbolic link").arg(path), ELOOP});
        return unexpected(failure(QStringLiteral("Cannot open"), path, error));
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the checks apply to the very file that is read.
    if (::fstat(file.get(), &st) != 0)
        return unexpected(failure(QStringLiteral("Cannot inspect"), path, errno));
    if (!S_ISREG(st.st_mode))
        return unexpected(PlatformError{QStringLiteral("Refusing to read %1: it is not a regular file").arg(path), EINVAL});
    if (st.st_size > maxBytes)
        return unexpected(PlatformError{
            QStringLiteral("Refusing to read %1: %2 bytes is more than the limit of %3").arg(path).arg(st.st_size).arg(maxBytes),
            EFBIG});

    QByteArray bytes;
    // The size is only a hint; reading goes on until read returns 0. With a limit of 100, a file
    // of 90 bytes that grows to 120 meanwhile ends in EFBIG, and no partial content is returned.
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return unexpected(failure(QStringLiteral("Cannot read"), path, errno));
        }
        if (got == 0)
            break;
        // The file may grow while it is read; the limit holds for what is returned.
        if (bytes.size() + got > maxBytes)
            return unexpected(PlatformError{
                QStringLiteral("Refusing to read %1: it grew past the limit of %2 bytes").arg(path).arg(maxBytes), EFBIG});
        bytes.append(buffer, got);
    }
    return bytes;
}

} // namespace velmora
