/*
 * Turns file changes below watched folders into refresh requests that name the affected
 * repositories. The monitor keeps one Watch, created, used and destroyed on its serial queue:
 * inotify events become paths, a latency timer gathers them, and the receiver gets the batch with
 * a rescan flag. When inotify watches run out, a periodic rescan is added to the watches already
 * set. The change scope accepts the same pair of paths and flag and maps it to a request; the
 * batch merges requests until they are taken.
 */
#include "VelmoraRelay/worktrees/viduza_workspace_change_monitor.h"

#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velmora {

// Absent repositoryIDs stand for a scan of everything, so the union is kept only when both sides
// name repositories: {a} with {b} gives {a, b}, while {a} with an absent set stays absent.
ViduzaInventoryRefreshRequest ViduzaInventoryRefreshRequest::merged(const ViduzaInventoryRefreshRequest& other) const
{
    ViduzaInventoryRefreshRequest out;
    if (repositoryIDs && other.repositoryIDs)
        out.repositoryIDs = *repositoryIDs | *other.repositoryIDs;
    out.measureSizes = measureSizes || other.measureSizes;
    out.isManual = isManual || other.isManual;
    return out;
}

void ViduzaInventoryRefreshBatch::add(const ViduzaInventoryRefreshRequest& request)
{
    pending = pending ? pending->merged(request) : request;
}

std::optional<ViduzaInventoryRefreshRequest> ViduzaInventoryRefreshBatch::take()
{
    auto out = std::move(pending);
    // A moved-from optional still holds a value, so without the reset the next add would merge
    // into an emptied request.
    pending.reset();
    return out;
}

std::chrono::milliseconds ViduzaInventoryRefreshBatch::debounceDelay(std::chrono::milliseconds since)
{
    // Yields 5000 ms less the time given, but at least 750 ms: 1000 gives 4000, and 4500 gives 750
    // rather than 500.
    return std::max(std::chrono::milliseconds(5000) - since, std::chrono::milliseconds(750));
}

void ViduzaInventoryRefreshMetrics::recordCompleted(const ViduzaInventoryRefreshRequest& request, double durationSeconds)
{
    // A present but empty set still counts as targeted; only an absent one is a discovery scan.
    // The size counter is independent of this choice.
    if (request.repositoryIDs)
        ++targetedScans;
    else
        ++discoveryScans;
    if (request.measureSizes)
        ++sizeScans;
    lastDuration = std::max(durationSeconds, 0.0);
}

// Assigns each path to the repositories whose folder is its deepest match. With folders /w/a and
// /w/a/sub, a change to /w/a/sub/x counts for the owner of /w/a/sub alone. Paths outside all
// folders are dropped.
QSet<QString> ViduzaInventoryChangeScope::repositoryIDs(const QStringList& changedPaths) const
{
    QSet<QString> out;
    for (const QString& changed : changedPaths) {
        const QString path = standardizedPath(changed);
        const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // Changes to these two names inside a .git folder count for no repository; other files
        // there, such as refs, still do.
        if (path.contains(QLatin1String("/.git/")) && (last == QLatin1String("FETCH_HEAD") || last == QLatin1String("FETCH_HEAD.lock")))
            continue;
        qsizetype longest = -1;
        QStringList matches;
        for (auto it = pathsByRepository.cbegin(); it != pathsByRepository.cend(); ++it) {
            for (const QString& folder : it.value()) {
                // The slash test keeps /w/app from matching /w/app2/x. Folders must be stored
                // without a trailing slash, or paths below them fail this test.
                if (path != folder && !(path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == QLatin1Char('/')))
                    continue;
                if (folder.size() > longest) {
                    longest = folder.size();
                    matches = {it.key()};
                } else if (folder.size() == longest) {
                    // Repositories sharing the same folder all match; the result set absorbs an id
                    // listed twice.
                    matches.append(it.key());
                }
            }
        }
        for (const QString& id : matches)
            out.insert(id);
    }
    return out;
}

QSet<QString> ViduzaInventoryChangeScope::sizeAffectedRepositoryIDs(const QStringList& changedPaths) const
{
    QStringList kept;
    for (const QString& changed : changedPaths) {
        const QString path = standardizedPath(changed);
        // Drops the .git entry and its contents, yet keeps names that merely begin alike, such as
        // /w/a/.gitignore.
        if (path.contains(QLatin1String("/.git/")) || path.endsWith(QLatin1String("/.git")))
            continue;
        kept.append(changed);
    }
    return repositoryIDs(kept);
}

std::optional<ViduzaInventoryRefreshRequest> ViduzaInventoryChangeScope::refreshRequest(const QStringList& changedPaths,
                                                                                        bool mustRescan) const
{
    // With a rescan due the path list may be incomplete, so it is ignored and the request names no
    // repositories.
    if (mustRescan)
        return ViduzaInventoryRefreshRequest{};
    QSet<QString> ids = repositoryIDs(changedPaths);
    if (ids.isEmpty())
        return std::nullopt;
    return ViduzaInventoryRefreshRequest{std::move(ids), false, false};
}

// ---- the monitor ----

struct ViduzaWorkspaceChangeMonitor::Watch {
    Options options;
    Receive receive;
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QTimer* latency = nullptr;
    QTimer* fallback = nullptr;
    QHash<int, QString> folders; // watch descriptor to path
    // Descriptors of the folders passed to start, whose own removal or move calls for a rescan.
    QSet<int> roots;
    QStringList pending;
    QSet<QString> pendingSet;
    bool pendingRescan = false;
    bool polling = false;
    bool announced = false;

    ~Watch()
    {
        // The notifier goes before the descriptor it listens on is closed. Deleting the timers
        // also ends the callbacks that hold a raw pointer to this object.
        delete notifier;
        delete latency;
        delete fallback;
        if (fd >= 0)
            ::close(fd);
    }

    void note(const QString& path)
    {
        if (!pendingSet.contains(path)) {
            pendingSet.insert(path);
            pending.append(path);
        }
        // A running timer is not restarted, so a steady stream of changes cannot postpone delivery
        // indefinitely.
        if (!latency->isActive())
            latency->start();
    }

    void deliver()
    {
        // The batch is moved out and the state cleared before the receiver runs, so later changes
        // start a new batch.
        QStringList paths = std::move(pending);
        const bool rescan = pendingRescan;
        pending.clear();
        pendingSet.clear();
        pendingRescan = false;
        if (receive)
            receive(paths, rescan);
    }

    // Polling lasts as long as this Watch; only a new start begins without it. Existing watches
    // keep reporting alongside the timer.
    void enterPolling()
    {
        if (polling)
            return;
        polling = true;
        if (!announced) {
            announced = true;
            log(logCategory("velmora.worktrees"), LogLevel::Warning,
                {{"event", "change-monitor-watch-limit"}, {"watches", qint64(folders.size())},
                 {"fallback", "periodic rescan"}, {"intervalMilliseconds", qint64(options.fallbackRescanInterval.count())}});
        }
        fallback->start();
    }

    // Watches `path` and every folder below it (links are not followed).
    void watchTree(const QString& path, bool isRoot)
    {
        std::vector<QString> stack{path};
        while (!stack.empty()) {
            const QString folder = stack.back();
            stack.pop_back();
            // Once polling, folders that appear later get no watches, since the periodic rescan
            // covers them.
            if (polling && !isRoot)
                return;
            if (options.watchLimit && folders.size() >= *options.watchLimit) {
                enterPolling();
                return;
            }
            const QByteArray encoded = QFile::encodeName(folder);
            // The watch is set before the folder is listed, so a subfolder created in between
            // shows up in the listing, as an event, or both. Adding the same folder twice returns
            // the same descriptor, so its entry is merely replaced.
            const int wd = ::inotify_add_watch(fd, encoded.constData(),
                                               IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
                                                   | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW);
            if (wd < 0) {
                if (errno == ENOSPC)
                    enterPolling();
                if (errno == ENOSPC)
                    return;
                continue;
            }
            folders.insert(wd, folder);
            if (isRoot && folder == path)
                roots.insert(wd);
            DIR* dir = ::opendir(encoded.constData());
            if (!dir)
                continue;
            while (const dirent* entry = ::readdir(dir)) {
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                bool isDirectory = entry->d_type == DT_DIR;
                const QString child = folder + QLatin1Char('/') + QFile::decodeName(name);
                // Some file systems leave the type unknown. lstat then decides without following
                // links, so a link to a folder is not entered.
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat st {};
                    isDirectory = ::lstat(QFile::encodeName(child).constData(), &st) == 0 && S_ISDIR(st.st_mode);
                }
                if (isDirectory)
                    stack.push_back(child);
            }
            ::closedir(dir);
        }
    }

    void readEvents()
    {
        alignas(inotify_event) char buffer[65536];
        // Reads until the non-blocking descriptor has nothing left.
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + event->len;
                // The kernel dropped events here, so the affected paths are unknown and only a
                // rescan can recover them.
                if (event->mask & IN_Q_OVERFLOW) {
                    pendingRescan = true;
                    if (!latency->isActive())
                        latency->start();
                    continue;
                }
                const QString folder = folders.value(event->wd);
                // The kernel has removed this watch; forgetting it also frees a place under the
                // watch limit.
                if (event->mask & IN_IGNORED) {
                    folders.remove(event->wd);
                    continue;
                }
                if (folder.isEmpty())
                    continue;
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && roots.contains(event->wd)) {
                    pendingRescan = true; // a watched root went away or moved
                    note(folder);
                    continue;
                }
                // An event without a name concerns the watched folder itself; otherwise a.txt in
                // /w/src becomes /w/src/a.txt.
                const QString path = event->len > 0 ? folder + QLatin1Char('/') + QFile::decodeName(event->name) : folder;
                // inotify does not cover subfolders by itself, so a new or moved-in folder needs
                // its whole tree watched.
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                    watchTree(path, false);
                note(path);
            }
        }
    }
};

ViduzaWorkspaceChangeMonitor::ViduzaWorkspaceChangeMonitor() : ViduzaWorkspaceChangeMonitor(Options{}) { }

ViduzaWorkspaceChangeMonitor::ViduzaWorkspaceChangeMonitor(Options options)
    : m_options(options), m_queue(std::make_unique<SerialQueue>(QStringLiteral(".viduza.changes")))
{
}

ViduzaWorkspaceChangeMonitor::~ViduzaWorkspaceChangeMonitor() { stop(); }

QString ViduzaWorkspaceChangeMonitor::queueLabel() const { return m_queue->label(); }

// Ends any earlier watch first, even when it then returns false for an empty list or a failed
// inotify setup.
bool ViduzaWorkspaceChangeMonitor::start(const QStringList& folders, Receive onChange)
{
    stop();
    if (folders.isEmpty())
        return false;
    return m_queue->sync([this, folders, onChange = std::move(onChange)]() mutable {
        auto watch = std::make_shared<Watch>();
        watch->options = m_options;
        watch->receive = std::move(onChange);
        watch->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch->fd < 0)
            return false;
        watch->latency = new QTimer();
        watch->latency->setSingleShot(true);
        watch->latency->setInterval(m_options.latency);
        // The callbacks hold a plain pointer because the Watch owns the timers; a shared one would
        // keep it alive in a cycle.
        Watch* raw = watch.get();
        QObject::connect(watch->latency, &QTimer::timeout, [raw] { raw->deliver(); });
        watch->fallback = new QTimer();
        watch->fallback->setInterval(m_options.fallbackRescanInterval);
        QObject::connect(watch->fallback, &QTimer::timeout, [raw] {
            raw->pendingRescan = true;
            raw->deliver();
        });
        // Both timers must exist by now, because reaching the watch limit starts the fallback
        // timer from inside this walk.
        for (const QString& folder : folders)
            watch->watchTree(standardizedPath(folder), true);
        // Events that arrived during the walk wait in the descriptor and are reported once the
        // notifier listens.
        watch->notifier = new QSocketNotifier(watch->fd, QSocketNotifier::Read);
        QObject::connect(watch->notifier, &QSocketNotifier::activated, [raw] { raw->readEvents(); });
        m_watch = std::move(watch);
        return true;
    });
}

void ViduzaWorkspaceChangeMonitor::stop()
{
    // Qt timers and notifiers belong to the thread that made them, so they are destroyed through
    // the same queue.
    m_queue->sync([this] { m_watch.reset(); });
}

bool ViduzaWorkspaceChangeMonitor::isRunning() const
{
    return m_queue->sync([this] { return m_watch != nullptr; });
}

bool ViduzaWorkspaceChangeMonitor::isPolling() const
{
    return m_queue->sync([this] { return m_watch && m_watch->polling; });
}

int ViduzaWorkspaceChangeMonitor::watchCount() const
{
    return m_queue->sync([this] { return m_watch ? int(m_watch->folders.size()) : 0; });
}

} // namespace velmora
