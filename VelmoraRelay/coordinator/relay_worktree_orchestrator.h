#pragma once

// The coordinator's worktree machinery: the scan roots built from the folders the user granted
// and the agents' own worktree folders, the reset when they change, the refresh requests merged
// into one batch and debounced, the scans run on a queue of their own under the cross-process
// scan lock, the watch check (armed for the next moment something comes due: every 15 s only
// without file events) and the change monitor's events, the removal ledger kept in the defaults
// and the clean-up state written in the background when it changes.
//
// Everything here runs on the main thread except the scan body, which works on copies; its
// progress and result come back through queued calls that hold this object weakly and are
// applied only while the scan roots are those the scan started with.

#include "VelmoraRelay/board/velmora_worktree_directory.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/coordinator/relay_coordinator_collaborators.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"
#include "VelmoraRelay/worktrees/tidewarden_removal_ledger.h"
#include "VelmoraRelay/worktrees/tidewarden_workspace_access.h"
#include "VelmoraRelay/worktrees/velmora_viduza_state_snapshot.h"
#include "VelmoraRelay/worktrees/viduza_scan_coordinator.h"
#include "VelmoraRelay/worktrees/viduza_storage_snapshot.h"
#include "VelmoraRelay/worktrees/viduza_workspace_change_monitor.h"
#include "VelmoraRelay/worktrees/worktree_activity.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class DefaultsStore;
class RelayViewModel;
class SerialQueue;
class ViduzaStorageOverviewStore;
class VelmoraWorktreeCategoryStore;

class RelayWorktreeOrchestrator final : public QObject, public RelayWorktreeScanRoots {
    Q_OBJECT
public:
    using ProbeError = GitTidewardenProbe::ProbeError;
    using InventoryResult = Expected<VelmoraWorktreeInventory, ProbeError>;

    static constexpr std::int64_t watchIntervalSeconds = 15;
    static constexpr std::int64_t publicationIntervalSeconds = 60;
    static constexpr std::int64_t sizeMeasurementIntervalSeconds = 120;
    static constexpr std::int64_t discoveryIntervalSeconds = 600;
    static constexpr std::int64_t vanishedWorktreeGraceSeconds = 30;
    static constexpr std::int64_t fallbackCheckIntervalSeconds = 60;
    static constexpr qsizetype sizeRefreshBatch = 2;
    static constexpr qsizetype failureDetailLength = 500;
    // Where a stored ledger that this version cannot read is kept before the first save.
    static constexpr char ledgerBackupKey[] = "velmora.viduza.removalLedgerV1.unreadable";

    struct Dependencies {
        // The defaults holding the granted folders, the tool name and the removal ledger: the
        // coordinator's own.
        std::shared_ptr<DefaultsStore> defaults;
        // The platform's bookmarks and folder access; none: the standard ones.
        std::optional<TidewardenWorkspaceAccess::Dependencies> folderAccess;
        std::shared_ptr<const GitTidewardenProbe> probe;
        Clock* clock = nullptr;
        Scheduler* scheduler = nullptr;
        // The folder holding "viduza-scan-v1/scan.lock"; none: the app-group container.
        std::optional<QString> scanLockFolder;
        // Receives background captures instead of the file.
        std::function<void(const VelmoraViduzaStateSnapshot&)> stateSink;
        // Where background captures are written; none: the app-group container's folder.
        std::optional<VelmoraViduzaStatePublisher> statePublisher;
        // The watch loop, the change monitor and the automatic roots; test runs that drive the
        // machinery by hand leave them off.
        bool runsBackgroundWork = true;
        ViduzaWorkspaceChangeMonitor::Options changeMonitorOptions;
        // Given the checkout scope after every scan; may stay null.
        ViduzaStorageOverviewStore* storageOverview = nullptr;
        // None: the shared store.
        VelmoraWorktreeCategoryStore* categories = nullptr;
        // The running application's location for the storage scope; none: this executable.
        std::optional<QString> runningApplication;
        // The process listing the scans read worktree activity from; none: /proc.
        worktree_activity::Lister activityLister;
    };

    // The outcome of one scan, with what was captured when it started.
    struct ScanOutcome {
        ViduzaInventoryRefreshRequest request;
        std::int64_t rootRevision = 0;
        QList<QUrl> roots;
        QHash<QString, std::int64_t> sizeChangeRevisions;
        InventoryResult result;
    };

    explicit RelayWorktreeOrchestrator(Dependencies dependencies, QObject* parent = nullptr);
    ~RelayWorktreeOrchestrator() override;

    // The coordinator this machinery works for; also set by its first call into the hooks.
    void attach(RelayViewModel& coordinator);

    // ---- Hooks the coordinator calls ----
    QList<Directory> restoreDirectories() override;
    void resolveProviderHomes(RelayViewModel& coordinator) override;
    QList<QUrl> effectiveScanRoots() const override { return m_effectiveRoots; }
    void worktreeDirectoriesDidChange(RelayViewModel& coordinator, bool resolvesAgain) override;
    // Termination: the watch loop ends, a running scan is cancelled (its scanner's process group
    // killed), the change monitor stops, a pending refresh is dropped, and the root revision
    // moves on so that scans still under way are ignored when they finish.
    void stopForTermination() override;

    // ---- Scan roots and directory choice ----
    void refreshWorktreeDirectorySummary();
    // Opens the folder chooser; without a preference the tool is named as the user chose.
    void chooseWorktreeScanDirectories(std::optional<bool> namesViduza = std::nullopt,
                                       const std::optional<QString>& startingPath = std::nullopt);
    void applyWorktreeDirectoryChoice(const Expected<QList<VelmoraWorktreeDirectory>, TidewardenWorkspaceAccess::AccessError>& choice);
    // The settings action that removes a scan directory.
    void removeWorktreeDirectory(const QString& id);
    // False only when "worktreeToolDisplayName" is exactly "tidewarden".
    bool worktreeToolDisplayNameIsViduza() const;
    // Runs the operation while holding the scan lock in the folder; a lock that cannot be taken
    // becomes the probe's launchFailed, a cancelled wait its cancelled. Blocks: never on the main
    // thread.
    static InventoryResult coordinateViduzaScan(const ViduzaScanCoordinator& lock, TidewardenScanCancellation* cancellation,
                                                const std::function<InventoryResult()>& operation);
    // One checkout per path, labelled with the remote identity (the display name when it is
    // unknown).
    static QList<ViduzaStorageCheckout> storageCheckouts(const QStringList& worktreePaths, const VelmoraRepositorySummary& repository);

    // ---- Scans ----
    void scheduleWorktreeRefresh(const ViduzaInventoryRefreshRequest& request, bool urgent);
    void scheduleWorktreeRefreshDebounce();
    void runWorktreeScan(ViduzaInventoryRefreshRequest request);
    void applyScanProgress(const TidewardenScanProgress& progress, std::int64_t rootRevision);
    void finishWorktreeScan(const ScanOutcome& outcome);
    // The main window's refresh action: clears the pause and starts a manual discovery at once.
    void refreshWorktrees();

    // ---- Activation, watch loop and change tracking ----
    void activateTidewarden();
    bool canReuseCachedWorktreeInventory() const;
    // Starts (or replaces) the watch check and restarts the change monitor once activated.
    void startWorktreeWatchIfConfigured();
    // How long until the watch check has something to do: a discovery, a size measurement or a
    // vanished worktree's rediscovery coming due, a changed background state whose minute has not
    // passed, or the 15 s check while the change monitor is not running; none when nothing will
    // come due by itself (no roots, no pending write, or a refresh waiting or running).
    std::optional<std::chrono::milliseconds> nextWatchDelay() const;
    void checkWorktreesIfDue();
    bool isSizeMeasurementDue(const QString& repositoryID) const;
    void handleWorkspaceChanges(const QStringList& paths, bool needsFullRescan);
    void updateChangeScopes(const VelmoraWorktreeInventory& inventory, const QList<QUrl>& roots);

    // ---- Background clean-up state and removal ledger ----
    // `atEpochMilliseconds` is the time of the capture.
    void publishBackgroundViduzaState(bool force, qint64 atEpochMilliseconds);
    void updateRemovalLedger(const VelmoraWorktreeInventory& inventory, const QList<QUrl>& roots);
    void saveRemovalLedger();
    // The main window's action that empties the removed list.
    void clearRemovedWorktrees();
    void setViduzaPageIsVisible(bool visible) { m_viduzaPageIsVisible = visible; }
    bool viduzaPageIsVisible() const { return m_viduzaPageIsVisible; }
    // Writes a clean-up state to the file on the state writer's own thread (the caller never
    // waits for the disk), after every write asked for earlier and in the order asked; a write
    // that has not started when a newer one is asked for is dropped, the newer one written in its
    // place. A failed write is logged with `failureFormat` ("%1" the error). The main window's
    // storage snapshots go through here too, so that an older background capture never lands
    // after them.
    void writeViduzaState(VelmoraViduzaStateSnapshot snapshot, QString failureFormat);
    // Returns once every write asked for so far is on the disk (or has failed).
    void waitForViduzaStateWrites();

    // ---- State ----
    const std::optional<TidewardenScanProgress>& scanProgress() const { return m_scanProgress; }
    const QList<TidewardenRemovedWorktree>& removedWorktrees() const { return m_removedWorktrees; }
    const QList<VelmoraProviderWorktreeDirectory>& providerWorktreeDirectories() const { return m_providerDirectories; }
    QString workspacePath() const { return m_workspacePath; }
    const TidewardenRemovalLedger& removalLedger() const { return m_ledger; }
    const ViduzaInventoryRefreshBatch& refreshBatch() const { return m_batch; }
    bool hasPendingDebounce() const { return m_debounce.isPending(); }
    bool isScanRunning() const { return m_scanIsRunning; }
    bool isAccessEnabled() const { return m_accessEnabled; }
    bool isAutomaticRefreshPaused() const { return m_automaticRefreshPaused; }
    bool isWatching() const { return m_watch.isPending(); }
    bool isChangeMonitorRunning() const;
    std::int64_t rootRevision() const { return m_rootRevision; }
    const QSet<QString>& sizeDirtyIDs() const { return m_sizeDirtyIDs; }
    const ViduzaInventoryChangeScope& changeScope() const { return m_changeScope; }
    const std::optional<VelmoraWorktreeInventory>& cachedInventory() const { return m_cachedInventory; }
    const QStringList& cachedRootPaths() const { return m_cachedRootPaths; }
    const std::optional<qint64>& lastPublicationAt() const { return m_lastPublicationAt; }
    // Wall-clock milliseconds of the last discovery's start (and completion); none before the first.
    const std::optional<qint64>& lastDiscoveryAt() const { return m_lastDiscoveryAt; }
    TidewardenWorkspaceAccess& workspaceAccess() const { return *m_access; }
    // Completed scans, for tests and diagnostics.
    int completedScans() const { return m_completedScans; }

    // Each root with links resolved, standardized.
    static QStringList normalizedPaths(const QList<QUrl>& roots);

signals:
    void stateChanged();
    // After each applied scan completion.
    void scanFinished();

private:
    // Runs `apply` on the main thread while this object still exists.
    template <class F>
    static void onMainThread(const QPointer<RelayWorktreeOrchestrator>& self, F apply)
    {
        runOnMainThread([self, apply = std::move(apply)]() mutable {
            if (self)
                apply(*self);
        });
    }
    // Out of line: reading a QPointer needs the complete RelayViewModel, which this header does not
    // include.
    RelayViewModel* coordinator() const;
    bool isTerminating() const;
    bool isQAActive() const;
    qint64 nowMilliseconds() const;
    std::int64_t nowSeconds() const;
    // scanning with `waitingMessage` when there are roots, else failed for folders without
    // access, else notConfigured.
    VelmoraWorktreeInventory rootsPlaceholder(const QString& waitingMessage) const;
    // Shows the inventory, copies its message, refreshes the published state and publishes the
    // background state forced.
    void showInventory(const VelmoraWorktreeInventory& inventory);
    void setWorkspaceMessage(const QString& message);
    void setScanProgress(const std::optional<TidewardenScanProgress>& progress);
    void restartChangeMonitor();
    // Arms the watch check for nextWatchDelay(), or leaves it unarmed.
    void rearmWatch();
    void clearSizeBookkeeping();
    void loadRemovalLedger();

    QPointer<RelayViewModel> m_coordinator;
    std::shared_ptr<DefaultsStore> m_defaults;
    Clock& m_clock;
    Scheduler& m_scheduler;
    std::shared_ptr<const GitTidewardenProbe> m_probe;
    ViduzaScanCoordinator m_scanLock;
    std::function<void(const VelmoraViduzaStateSnapshot&)> m_stateSink;
    VelmoraViduzaStatePublisher m_statePublisher;
    bool m_runsBackgroundWork = true;
    ViduzaStorageOverviewStore* m_storageOverview = nullptr;
    VelmoraWorktreeCategoryStore* m_categories = nullptr;
    QString m_runningApplication;
    worktree_activity::Lister m_activityLister;
    std::unique_ptr<TidewardenWorkspaceAccess> m_access;

    // Published.
    std::optional<TidewardenScanProgress> m_scanProgress;
    QList<TidewardenRemovedWorktree> m_removedWorktrees;
    QList<VelmoraProviderWorktreeDirectory> m_providerDirectories;
    QString m_workspacePath;

    QList<QUrl> m_effectiveRoots;
    bool m_accessEnabled = false;
    bool m_automaticRefreshPaused = false;
    ViduzaInventoryRefreshBatch m_batch;
    ScheduledWork m_debounce;
    bool m_scanIsRunning = false;
    std::shared_ptr<TidewardenScanCancellation> m_scanCancellation;
    std::int64_t m_rootRevision = 0;
    // Wall-clock milliseconds; none is the distant past.
    std::optional<qint64> m_lastRefreshStartedAt;
    std::optional<qint64> m_lastDiscoveryAt;
    std::optional<qint64> m_lastFallbackCheckAt;
    std::optional<qint64> m_lastPublicationAt;
    // The last background state written, and whether a different one waits for its minute.
    std::optional<VelmoraViduzaStateSnapshot> m_lastPublished;
    bool m_publicationPending = false;
    std::optional<VelmoraWorktreeInventory> m_cachedInventory;
    QStringList m_cachedRootPaths;
    QSet<QString> m_sizeDirtyIDs;
    QHash<QString, qint64> m_sizeMeasuredAt;
    QHash<QString, std::int64_t> m_sizeChangeRevision;
    ViduzaInventoryChangeScope m_changeScope;
    std::unique_ptr<ViduzaWorkspaceChangeMonitor> m_changeMonitor;
    ScheduledWork m_watch;
    int m_watchGeneration = 0;
    bool m_viduzaPageIsVisible = false;
    TidewardenRemovalLedger m_ledger;
    // The stored ledger this version could not read, kept aside before the first save.
    std::optional<boost::json::value> m_unreadableLedger;
    int m_completedScans = 0;
    // The clean-up state writes waiting for the writer; made with the first write.
    struct PendingStateWrite;
    std::shared_ptr<PendingStateWrite> m_pendingStateWrite;
    std::unique_ptr<SerialQueue> m_stateWriter;
    // Declared last: its worker is joined first when this object goes.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace velmora
