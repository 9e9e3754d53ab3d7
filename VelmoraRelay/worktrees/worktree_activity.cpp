/*
 * Counts the processes at work in each worktree, judged by their working folders and open files. A
 * lister yields text in which a p line starts a process and n lines name the paths it uses; lsof
 * run as a child and a scan of /proc both produce this form. activityEvidence calls the lister,
 * refuses a missing, oversized or cancelled answer, and hands the rest to parseWorkingDirectories,
 * which credits each path to the deepest worktree holding it. Worktree and process paths both go
 * through canonicalPath before they are compared.
 */
#include "VelmoraRelay/worktrees/worktree_activity.h"

#include "VelmoraRelay/platform/child_process.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmora::worktree_activity {

namespace {

// readlink neither ends the text with a NUL nor reports truncation, so the returned size is used
// and a completely filled buffer counts as too long.
std::optional<QByteArray> readLink(const QByteArray& path)
{
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink(path.constData(), buffer, sizeof buffer);
    if (size <= 0 || size >= static_cast<ssize_t>(sizeof buffer))
        return std::nullopt;
    return QByteArray(buffer, size);
}

// The listing without the processes of one group (lsof lists itself and its helper, which work in
// our working folder) and without the group lines.
QByteArray withoutProcessGroup(const QByteArray& listing, pid_t group)
{
    // A process's g line comes after its p line, so its lines are held in record until the group
    // is known. With group 10, the lines p10, g10, n/a, p20, g20, n/b leave p20 and n/b.
    const QByteArray groupLine = "g" + QByteArray::number(group);
    QByteArray kept;
    kept.reserve(listing.size());
    QByteArray record;
    bool skip = false;
    const auto flush = [&] {
        if (!skip)
            kept += record;
        record.clear();
        skip = false;
    };
    for (const QByteArray& line : listing.split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith('p'))
            flush();
        if (line.startsWith('g')) {
            skip = skip || line == groupLine;
            continue;
        }
        record += line + '\n';
    }
    // No further p line follows the last process, so its record is flushed here.
    flush();
    return kept;
}

} // namespace

// Covers the processes of the same user. A process may end during the scan; a failed stat or link
// read then drops that item and not the whole listing.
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
                // Sockets and pipes have targets like socket:[123], without a leading slash, and
                // are left out.
                if (auto target = readLink(base + "/fd/" + fd->d_name); target && target->startsWith('/'))
                    lines += "n" + *target + "\n";
            }
            ::closedir(fds);
        }
        listing += lines;
        // Stopping just past the limit leaves the listing too large, so activityEvidence rejects
        // it instead of reading a partial scan as complete.
        if (listing.size() > maxListingBytes)
            break;
    }
    ::closedir(proc);
    return listing;
}

std::optional<QByteArray> lsofListing(const QString& executable, std::chrono::milliseconds timeLimit,
                                      TidewardenScanCancellation* cancellation)
{
    const QByteArray executableName = QFile::encodeName(executable);
    struct stat info {};
    if (::stat(executableName.constData(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(executableName.constData(), X_OK) != 0)
        return std::nullopt;
    if (cancellation && cancellation->isCancelled())
        return std::nullopt;

    ChildProcess::Options options;
    options.executable = executable;
    // -a joins the user and descriptor conditions; without it lsof would list whatever matches
    // either one. -Fpgn asks for the process, group and name lines that withoutProcessGroup reads.
    options.arguments = {QStringLiteral("-nP"), QStringLiteral("-a"), QStringLiteral("-u"), QString::number(::getuid()),
                         QStringLiteral("-d"), QStringLiteral("cwd,0-2147483647"), QStringLiteral("-Fpgn")};
    options.errorOutput = ChildProcess::ErrorOutput::discarded;
    // Nothing is ever written: the lister reads the end of its input at once.
    options.pipeInput = true;
    Expected<std::unique_ptr<ChildProcess>> spawned = ChildProcess::spawn(options);
    if (!spawned)
        return std::nullopt;
    std::unique_ptr<ChildProcess> child = std::move(*spawned);
    child->closeInput();
    // A cancellation from now on kills the lister's group; one that came first stops it here.
    if (cancellation && !cancellation->recordProcessGroup(child->pid())) {
        child->stop(std::chrono::milliseconds(100));
        return std::nullopt;
    }

    using SteadyClock = std::chrono::steady_clock;
    const SteadyClock::time_point deadline = SteadyClock::now() + timeLimit;
    // The cancellation is looked at every 50 ms while the lister runs.
    constexpr std::chrono::milliseconds slice(50);
    QByteArray output;
    bool failed = false;
    // Works in two phases: output is read while it is open, and afterwards the loop waits for the
    // exit. Success leaves through the first break; the other ways out set failed.
    while (!failed) {
        const bool reading = child->outputFd() >= 0;
        if (!reading && child->checkExited())
            break;
        if (cancellation && cancellation->isCancelled()) {
            failed = true;
            break;
        }
        // Rounded down to whole milliseconds, so less than 1 ms left counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) {
            failed = true;
            break;
        }
        pollfd descriptor{reading ? child->outputFd() : child->exitFd(), POLLIN, 0};
        const int wait = int(std::min(left, slice).count());
        if (descriptor.fd < 0) {
            ::poll(nullptr, 0, std::min(wait, 10));
            continue;
        }
        // A time-out, an interrupted poll and an exit all go round again, where the exit, the
        // cancellation and the deadline are checked afresh.
        if (::poll(&descriptor, 1, wait) <= 0 || !reading)
            continue;
        failed = child->readOutput(output, maxListingBytes) == ChildProcess::OutputRead::overLimit;
    }
    // Done before stop reaps the child: after that the id could be reused, and a late cancellation
    // would hit another group.
    if (cancellation)
        cancellation->clearProcessGroup();
    const std::optional<int> status = failed ? std::nullopt : child->exitStatus();
    const pid_t group = child->pid();
    // Ends what is left of the lister's group and reaps it.
    child->stop(std::chrono::milliseconds(100));
    if (failed || (cancellation && cancellation->isCancelled()) || !status)
        return std::nullopt;
    // Status 1 is lsof's answer when nothing matched.
    if (*status == 0 || (*status == 1 && output.isEmpty()))
        return withoutProcessGroup(output, group);
    // Other statuses, and status 1 with some output, may mean a partial listing, so nothing is
    // returned.
    return std::nullopt;
}

// Binds the settings into a lister without arguments. 2.5 becomes 2500 ms, while -3 and NaN become
// 0; NaN has its own test because clamp would pass it through. The cancellation is held as a raw
// pointer and must outlive the lister.
Lister lsofLister(TidewardenScanCancellation* cancellation, double probeTimeoutSeconds, QString executable)
{
    const double seconds = std::isnan(probeTimeoutSeconds) ? 0.0 : std::clamp(probeTimeoutSeconds, 0.0, double(maxLsofTime.count()));
    const auto timeLimit = std::chrono::milliseconds(std::llround(seconds * 1000));
    return [cancellation, timeLimit, executable = std::move(executable)] { return lsofListing(executable, timeLimit, cancellation); };
}

QHash<QString, WorktreeActivityEvidence> parseWorkingDirectories(const QString& listing, const QSet<QString>& worktreePaths, pid_t ownProcessID)
{
    // Different spellings of one worktree share a canonical path, which is listed once. The empty
    // set made for it gives a worktree without processes an entry, later reported as inactive with
    // count 0.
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
    // Runs one step past the end, so a last line without a line break is handled as well.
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
            // An unreadable id clears current, so the n lines after it are not credited to the
            // previous process.
            current = ok ? std::optional<std::int32_t>(pid) : std::nullopt;
            continue;
        }
        if (tag != QLatin1Char('n') || !current || *current == ownProcessID || !value.startsWith(QLatin1Char('/')))
            continue;
        const QString path = canonicalPath(value.toString());
        // Worktrees can be nested: with /r and /r/wt, a file in /r/wt/src counts for /r/wt alone.
        const QString* deepest = nullptr;
        for (const QString& worktree : worktrees) {
            if (isPathWithin(path, worktree) && (!deepest || worktree.size() > deepest->size()))
                deepest = &worktree;
        }
        // The ids form a set, so a process with ten files open in one worktree counts once.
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

// The failure paths return the same prepared map, with a default evidence for each worktree, so
// the keys are there even when nothing could be listed.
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
    // Cancellation is checked again because the lister may have run for a while.
    if (!listing || listing->size() > maxListingBytes || (cancellation && cancellation->isCancelled()))
        return unavailable;
    QStringDecoder decoder(QStringDecoder::Utf8);
    return parseWorkingDirectories(decoder(*listing), worktreePaths, ::getpid());
}

} // namespace velmora::worktree_activity
