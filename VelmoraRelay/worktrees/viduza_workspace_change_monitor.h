#pragma once

// What to rescan and when: the refresh request and the one-request batch that merges arrivals,
// the counters of completed scans, the change scope that maps changed paths to repositories, and
// the change monitor that watches the scan roots with inotify (a watch on every folder, added as
// folders appear) and reports coalesced batches of changed paths with a flag asking for a full
// rescan. Past the kernel's watch limit the monitor asks for a full rescan periodically instead,
// and logs that once.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class SerialQueue;

struct ViduzaInventoryRefreshRequest {
    // Absent: every repository (a discovery scan).
    std::optional<QSet<QString>> repositoryIDs;
    bool measureSizes = false;
    bool isManual = false;

    // Union of the sets (every repository when either is absent); the flags ORed.
    ViduzaInventoryRefreshRequest merged(const ViduzaInventoryRefreshRequest& other) const;
    friend bool operator==(const ViduzaInventoryRefreshRequest&, const ViduzaInventoryRefreshRequest&) = default;
};

struct ViduzaInventoryRefreshBatch {
    std::optional<ViduzaInventoryRefreshRequest> pending;

    void add(const ViduzaInventoryRefreshRequest& request);
    // The pending request; the batch is empty afterwards.
    std::optional<ViduzaInventoryRefreshRequest> take();

    // How long requests wait: max(5 s − time since the last refresh started, 0.75 s).
    static std::chrono::milliseconds debounceDelay(std::chrono::milliseconds sinceLastRefreshStarted);
};

struct ViduzaInventoryRefreshMetrics {
    std::int64_t discoveryScans = 0;
    std::int64_t targetedScans = 0;
    std::int64_t sizeScans = 0;
    // Seconds on the monotonic clock, never below 0.
    double lastDuration = 0;

    void recordCompleted(const ViduzaInventoryRefreshRequest& request, double durationSeconds);
    friend bool operator==(const ViduzaInventoryRefreshMetrics&, const ViduzaInventoryRefreshMetrics&) = default;
};

struct ViduzaInventoryChangeScope {
    // Repository id to the absolute folder paths (no trailing "/") that belong to it.
    QHash<QString, QStringList> pathsByRepository;

    // The repositories under whose longest matching folder each changed path lies (ties add every
    // tied repository); fetch records inside ".git" are ignored.
    QSet<QString> repositoryIDs(const QStringList& changedPaths) const;
    // The same for the paths outside ".git" folders.
    QSet<QString> sizeAffectedRepositoryIDs(const QStringList& changedPaths) const;
    // The automatic request one delivery asks for: every repository when a rescan is needed, the
    // mapped ones otherwise, nothing when none is mapped.
    std::optional<ViduzaInventoryRefreshRequest> refreshRequest(const QStringList& changedPaths, bool mustRescan) const;
};

class ViduzaWorkspaceChangeMonitor {
public:
    // Called on the monitor's own queue with the changed paths and whether everything must be
    // scanned again; move to the main thread before touching its state.
    using Receive = std::function<void(const QStringList& paths, bool mustRescan)>;

    struct Options {
        // Events arriving within this time after the first one of a batch are delivered together.
        std::chrono::milliseconds latency{750};
        // Past the watch limit: how often a full rescan is asked for.
        std::chrono::milliseconds fallbackRescanInterval{std::chrono::minutes(2)};
        // At most this many watches (the kernel's limit still applies); for tests.
        std::optional<int> watchLimit;
    };

    ViduzaWorkspaceChangeMonitor();
    explicit ViduzaWorkspaceChangeMonitor(Options options);
    ~ViduzaWorkspaceChangeMonitor(); // stop()
    ViduzaWorkspaceChangeMonitor(const ViduzaWorkspaceChangeMonitor&) = delete;
    ViduzaWorkspaceChangeMonitor& operator=(const ViduzaWorkspaceChangeMonitor&) = delete;

    // Stops any running watch first; true when a watch over the folders runs afterwards (false
    // for an empty list or when inotify is unavailable).
    bool start(const QStringList& folders, Receive onChange);
    void stop();
    bool isRunning() const;
    // Whether the watch limit was reached and the periodic rescan stands in for missing watches.
    bool isPolling() const;
    // The number of folders watched.
    int watchCount() const;

    QString queueLabel() const;

private:
    struct Watch;
    Options m_options;
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<Watch> m_watch; // used on the queue only
};

} // namespace velmora
