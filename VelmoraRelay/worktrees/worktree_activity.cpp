#include "VelmoraRelay/worktrees/worktree_activity.h"

#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace velmora::worktree_activity {

namespace {

std::optional<QByteArray> readLink(const QByteArray& path)
{
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink(path.constData(), buffer, sizeof buffer);
    if (size <= 0 || size >= static_cast<ssize_t>(sizeof buffer))
        return std::nullopt;
    return QByteArray(buffer, size);
}

} // namespace

std::optional<QByteArray> procListing()
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return std::nullopt;
    const uid_t me = ::getuid();
    QByteArray listing;
    while (dirent* entry = ::readdir(proc)) {
        const QByteArray name(entry->d_name);
        bool numeric = false;
        name.toInt(&numeric);
        if (!numeric)
            continue;
        const QByteArray base = "/proc/" + name;
        struct stat info {};
        if (::stat(base.constData(), &info) != 0 || info.st_uid != me)
            continue;
        QByteArray lines = "p" + name + "\n";
        if (auto cwd = readLink(base + "/cwd"))
            lines += "n" + *cwd + "\n";
        if (DIR* fds = ::opendir((base + "/fd").constData())) {
            while (dirent* fd = ::readdir(fds)) {
                if (fd->d_name[0] == '.')
                    continue;
                if (auto target = readLink(base + "/fd/" + fd->d_name); target && target->startsWith('/'))
                    lines += "n" + *target + "\n";
            }
            ::closedir(fds);
        }
        listing += lines;
        if (listing.size() > maxListingBytes)
            break;
    }
    ::closedir(proc);
    return listing;
}

QHash<QString, WorktreeActivityEvidence> parseWorkingDirectories(const QString& listing, const QSet<QString>& worktreePaths, pid_t ownProcessID)
{
    QList<QString> worktrees;
    QHash<QString, QSet<std::int32_t>> processes;
    for (const QString& path : worktreePaths) {
        const QString canonical = canonicalPath(path);
        if (!processes.contains(canonical))
            worktrees.append(canonical);
        processes[canonical];
    }

    std::optional<std::int32_t> current;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= listing.size(); ++i) {
        if (i < listing.size() && !isLineBreak(listing[i]))
            continue;
        const QStringView line = QStringView(listing).mid(start, i - start);
        start = i + 1;
        if (line.isEmpty())
            continue;
        const QChar tag = line[0];
        const QStringView value = line.mid(1);
        if (tag == QLatin1Char('p')) {
            bool ok = false;
            const int pid = value.toInt(&ok);
            current = ok ? std::optional<std::int32_t>(pid) : std::nullopt;
            continue;
        }
        if (tag != QLatin1Char('n') || !current || *current == ownProcessID || !value.startsWith(QLatin1Char('/')))
            continue;
        const QString path = canonicalPath(value.toString());
        const QString* deepest = nullptr;
        for (const QString& worktree : worktrees) {
            if (isPathWithin(path, worktree) && (!deepest || worktree.size() > deepest->size()))
                deepest = &worktree;
        }
        if (deepest)
            processes[*deepest].insert(*current);
    }

    QHash<QString, WorktreeActivityEvidence> evidence;
    for (auto it = processes.begin(); it != processes.end(); ++it) {
        const auto count = static_cast<std::int64_t>(it->size());
        evidence.insert(it.key(), {count > 0 ? VelmoraWorktreeActivityStatus::active : VelmoraWorktreeActivityStatus::inactive, count});
    }
    return evidence;
}

QHash<QString, WorktreeActivityEvidence> activityEvidence(const QSet<QString>& worktreePaths, const TidewardenScanCancellation* cancellation,
                                                          const Lister& lister)
{
    QHash<QString, WorktreeActivityEvidence> unavailable;
    if (worktreePaths.isEmpty())
        return unavailable;
    for (const QString& path : worktreePaths)
        unavailable.insert(canonicalPath(path), WorktreeActivityEvidence{});
    if (cancellation && cancellation->isCancelled())
        return unavailable;
    const std::optional<QByteArray> listing = lister ? lister() : std::nullopt;
    if (!listing || listing->size() > maxListingBytes || (cancellation && cancellation->isCancelled()))
        return unavailable;
    QStringDecoder decoder(QStringDecoder::Utf8);
    return parseWorkingDirectories(decoder(*listing), worktreePaths, ::getpid());
}

} // namespace velmora::worktree_activity
