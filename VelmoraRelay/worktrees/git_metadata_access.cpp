/*
 * Works out from the scanner's error lines which folders outside the roots need a read grant. For
 * each line, accessFolders() follows the checkout's pointer file to its git directory and from
 * there to the shared one, stopping at the first file it cannot read. If permission was the cause,
 * repositoryFolder() widens that directory to the folder to grant. A line that does not fit is
 * skipped without ending the check, whereas a cancellation discards the folders found so far.
 */
#include "VelmoraRelay/worktrees/git_metadata_access.h"

#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/worktrees/tidewarden_scan_report.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>

namespace velmora::git_metadata_access {

namespace {

QString lastComponent(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at position 0 or no slash at all gives the root, so `/a` and `/` both have the
    // parent `/`.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool withinAny(const QString& path, const QStringList& roots)
{
    return std::any_of(roots.begin(), roots.end(), [&](const QString& root) { return isPathWithin(path, root); });
}

// A git file is read with a limit one past the largest accepted size, so an oversized file is told
// apart from one at the limit; the file reader refuses links and anything but regular files.
Expected<QByteArray> readGitFile(const QString& path)
{
    return readFile(path, maxPointerBytes + 1);
}

bool isPermissionFailure(const PlatformError& error)
{
    return error.code == EACCES || error.code == EPERM;
}

} // namespace

std::optional<QString> gitPointerPath(QByteArrayView bytes, const QString& base)
{
    if (bytes.size() > maxPointerBytes)
        return std::nullopt;
    // Stateless decoding reports a character cut off at the end of the bytes as an error instead
    // of holding it back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only line breaks are trimmed; spaces at either end stay part of the path.
    while (begin < end && isLineBreak(text[begin]))
        ++begin;
    while (end > begin && isLineBreak(text[end - 1]))
        --end;
    text = text.mid(begin, end - begin);
    if (text.isEmpty() || text.contains(QChar(0)) || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return std::nullopt;
    // Example: `../..` with the base `/r/.git/worktrees/w` becomes `/r/.git/worktrees/w/../..`,
    // which resolves to `/r/.git` when no links are involved.
    if (!text.startsWith(QLatin1Char('/')))
        text = base + QLatin1Char('/') + text;
    return canonicalPath(text);
}

QString repositoryFolder(const QString& gitDirectory)
{
    const QString directory = standardizedPath(gitDirectory);
    // The name must be exactly `.git`: `/srv/r/.git` gives `/srv/r`, but `/srv/r.git` is returned
    // unchanged.
    if (lastComponent(directory) == QLatin1String(".git"))
        return parentOf(directory);
    const QString parent = parentOf(directory);
    const QString grandparent = parentOf(parent);
    if (lastComponent(parent) == QLatin1String("worktrees") && lastComponent(grandparent) == QLatin1String(".git"))
        return parentOf(grandparent);
    return directory;
}

Expected<QHash<QString, QString>, GitTidewardenProbe::ProbeError> accessFolders(
    const QStringList& errors, const QStringList& roots, const std::function<bool()>& isCancelled)
{
    QStringList canonicalRoots;
    for (const QString& root : roots)
        canonicalRoots.append(standardizedPath(root));

    QHash<QString, QString> folders;
    for (const QString& line : errors) {
        if (isCancelled && isCancelled())
            return unexpected(GitTidewardenProbe::ProbeError{GitTidewardenProbe::ProbeError::Kind::cancelled, {}});
        const auto reported = tidewarden_report::gitCommonDirFailurePath(line);
        if (!reported)
            continue;
        const QString checkout = canonicalPath(*reported);
        // A checkout outside the roots is dropped before its pointer file is read.
        if (!withinAny(checkout, canonicalRoots))
            continue;
        const auto dotGit = readGitFile(checkout + QStringLiteral("/.git"));
        // A checkout whose `.git` is a folder fails the read and is skipped here. The prefix is 8
        // bytes long, the number cut off below.
        if (!dotGit || !dotGit->startsWith("gitdir: "))
            continue;
        const auto gitDirectory = gitPointerPath(QByteArrayView(*dotGit).sliced(8), checkout);
        if (!gitDirectory)
            continue;

        // The first unreadable file names the folder to grant.
        std::optional<PlatformError> failure;
        QString source = *gitDirectory;
        // `source` follows the file that failed: it stays the checkout's own git directory for the
        // first two reads and moves to the shared directory only for the third.
        if (auto head = readGitFile(*gitDirectory + QStringLiteral("/HEAD")); !head) {
            failure = head.error();
        } else if (auto commondir = readGitFile(*gitDirectory + QStringLiteral("/commondir")); !commondir) {
            failure = commondir.error();
        } else {
            const auto shared = gitPointerPath(*commondir, *gitDirectory);
            if (!shared)
                continue;
            auto sharedHead = readGitFile(*shared + QStringLiteral("/HEAD"));
            // All three files could be read, so there is nothing to grant.
            if (sharedHead)
                continue;
            failure = sharedHead.error();
            source = *shared;
        }
        // A grant would not help with a file that is missing, for example. `failure` is set on
        // each path that reaches this line.
        if (!isPermissionFailure(*failure))
            continue;
        const QString folder = repositoryFolder(source);
        // The whole disk is not proposed as a grant, and a folder inside the roots is already
        // covered by them.
        if (folder == QLatin1String("/") || withinAny(folder, canonicalRoots))
            continue;
        folders.insert(checkout, folder);
    }
    return folders;
}

} // namespace velmora::git_metadata_access
