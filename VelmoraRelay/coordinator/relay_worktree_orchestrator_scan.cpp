// Refresh requests, the debounce and the scans: one batch of pending work, one scan at a time on
// the Tidewarden queue under the cross-process scan lock, its result applied only for the roots it
// started with.

#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"

#include "VelmoraRelay/codex/codex_session_state_reader.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/worktrees/tidewarden_scan.h"
#include "VelmoraRelay/worktrees/viduza_storage_overview_store.h"

#include <chrono>

namespace velmora {

namespace {

// The Codex tasks working in the scanned worktrees, read from the session state.
WorktreeTaskTitleReader taskTitles(CodexSessionStateReader reader)
{
    // The reader is moved into the closure, so the task lookup can run on the scan queue without
    // reaching back to the view model it was taken from.
    return [reader = std::move(reader)](const QSet<QString>& paths,
                                        const std::function<bool()>& isCancelled) -> std::optional<QHash<QString, WorktreeTaskTitles>> {
        const auto read = reader.threadTitles(paths, isCancelled);
        // No value is handed on as no value, so the scan can tell a read that gave nothing from
        // one that found no tasks.
        if (!read)
            return std::nullopt;
        QHash<QString, WorktreeTaskTitles> titles;
        for (auto it = read->cbegin(); it != read->cend(); ++it)
            titles.insert(it.key(), WorktreeTaskTitles{it->titles, it->count, it->activeTaskCount});
        return titles;
    };
}

// Keeps the order and spelling of the roots. Root sets are compared through normalizedPaths
// instead.
QStringList localPaths(const QList<QUrl>& roots)
{
    QStringList paths;
    paths.reserve(roots.size());
    for (const QUrl& root : roots)
        paths.append(root.toLocalFile());
    return paths;
}

} // namespace

// Entry point for manual, timed and event-driven refreshes. Each accepted request joins m_batch;
// an urgent one starts a scan at once when none is running, the others wait for the debounce.
void RelayWorktreeOrchestrator::scheduleWorktreeRefresh(const ViduzaInventoryRefreshRequest& request, bool urgent)
{
    if (isTerminating() || !m_accessEnabled || isQAActive())
        return;
    // After a failed scan automatic requests are dropped here, not kept for later; a manual one
    // still passes.
    if (!request.isManual && m_automaticRefreshPaused)
        return;
    // Added before the running scan is looked at: a request that arrives during a scan stays in
    // the batch, and the end of that scan arms the debounce for it.
    m_batch.add(request);
    if (!urgent || m_scanIsRunning) {
        scheduleWorktreeRefreshDebounce();
        return;
    }
    // The batch is taken right here, so a timer armed for it has nothing left to start.
    m_debounce.cancel();
    m_debounce = {};
    if (m_scanIsRunning || isTerminating() || !m_accessEnabled)
        return;
    if (auto pending = m_batch.take())
        runWorktreeScan(*pending);
}

// Keeps at most one timer armed. Requests that come while it waits join the batch without pushing
// its moment back.
void RelayWorktreeOrchestrator::scheduleWorktreeRefreshDebounce()
{
    if (!m_batch.pending || m_scanIsRunning || m_debounce.isPending())
        return;
    // Never started counts as the distant past.
    const std::chrono::milliseconds since = m_lastRefreshStartedAt ? std::chrono::milliseconds(nowMilliseconds() - *m_lastRefreshStartedAt)
                                                                   : std::chrono::hours(24 * 365);
    QPointer<RelayWorktreeOrchestrator> self(this);
    m_debounce = m_scheduler.schedule(ViduzaInventoryRefreshBatch::debounceDelay(since), this, [self] {
        if (!self)
            return;
        // The handle is dropped first, then the conditions are tested again, since they may have
        // changed during the wait. If a scan has started meanwhile, the batch is left untouched
        // for that scan's end.
        self->m_debounce = {};
        if (self->m_scanIsRunning || self->isTerminating() || !self->m_accessEnabled)
            return;
        if (auto pending = self->m_batch.take())
            self->runWorktreeScan(*pending);
    });
}

// Lifts the pause left by a failed scan, so automatic refreshes resume as well. The request names
// no repositories, which makes it a discovery; it measures sizes and counts as manual.
void RelayWorktreeOrchestrator::refreshWorktrees()
{
    m_automaticRefreshPaused = false;
    scheduleWorktreeRefresh({std::nullopt, true, true}, true);
}

// Settles the roots, copies what the scan will later be compared with, and hands the slow work to
// m_queue. The result comes back on the main thread in finishWorktreeScan.
void RelayWorktreeOrchestrator::runWorktreeScan(ViduzaInventoryRefreshRequest request)
{
    RelayViewModel* c = coordinator();
    if (!c || isQAActive() || isTerminating() || !m_accessEnabled)
        return;

    // resolveProviderHomes can change m_effectiveRoots, so the normalized paths are taken before
    // it and compared after it.
    const QStringList before = normalizedPaths(m_effectiveRoots);
    c->resolveProviderHomes();
    if (normalizedPaths(m_effectiveRoots) != before) {
        m_batch.pending.reset();
        clearSizeBookkeeping();
        m_changeScope = {};
        if (m_storageOverview)
            m_storageOverview->setCheckoutScope(std::nullopt);
        restartChangeMonitor();
        if (m_scanCancellation)
            m_scanCancellation->cancel();
        setScanProgress(std::nullopt);
        // Progress and results that carry the earlier revision no longer match and are not
        // applied.
        ++m_rootRevision;
        showInventory(rootsPlaceholder(localizedText(u"Provider-managed worktree directories changed; waiting to scan.")));
        // The requested IDs belong to the inventory of the old roots, so the request widens to a
        // discovery that measures sizes.
        request.repositoryIDs.reset();
        request.measureSizes = true;
    }

    // Without roots no scan starts and the running flag stays clear. The placeholder is shown only
    // if it differs from what is already there.
    if (m_effectiveRoots.isEmpty()) {
        setScanProgress(std::nullopt);
        const VelmoraWorktreeInventory none = rootsPlaceholder(QString());
        if (none != c->m_worktreeInventory)
            showInventory(none);
        return;
    }
    // Reached with a scan still running, for example one just cancelled above, the request ends
    // here. That scan's outdated revision then makes finishWorktreeScan ask for a full refresh,
    // unless the cached inventory fits the new roots.
    if (m_scanIsRunning)
        return;

    m_scanIsRunning = true;
    const qint64 startedAt = nowMilliseconds();
    m_lastRefreshStartedAt = startedAt;
    // Provisional: a successful discovery replaces it with its end time, while a failed one leaves
    // the start time standing.
    if (!request.repositoryIDs)
        m_lastDiscoveryAt = startedAt;
    const VelmoraWorktreeInventory previous = c->m_worktreeInventory;
    // A copy of the change counters as the scan starts. If a repository stands at 3 here and a
    // file event raises it to 4 during the scan, the end sees 4 against 3 and knows the
    // measurement may be stale.
    const QHash<QString, std::int64_t> sizeChangeRevisions = m_sizeChangeRevision;
    // Shared between the member and the queued work, so the main thread can cancel while the scan
    // holds the same object, and it lives until both have let go.
    auto cancellation = std::make_shared<TidewardenScanCancellation>();
    m_scanCancellation = cancellation;
    const std::int64_t revision = m_rootRevision;
    const QList<QUrl> roots = m_effectiveRoots;

    // A silent scan keeps the previous results on screen and ignores the probe's progress.
    const bool showsProgress = request.isManual || previous.worktrees.isEmpty();
    if (showsProgress) {
        setScanProgress(TidewardenScanProgress::preparing(roots.size()));
        const QString tool = worktreeToolDisplayNameIsViduza() ? QStringLiteral("Viduza") : QStringLiteral("Tidewarden");
        showInventory(previous.sanitized(
            VelmoraWorktreeInventory::State::scanning,
            localizedFormat(u"Scanning configured directories with Git %@. Previous results, if shown, are not yet refreshed.", {tool})));
    }

    CodexSessionStateReader reader = c->m_authorizedCodexHomeURL ? CodexSessionStateReader(c->m_authorizedCodexHomeURL->toLocalFile())
                                                                 : c->m_sessionStateReader;
    tidewarden_scan::Sources sources;
    sources.taskTitles = taskTitles(std::move(reader));
    sources.activityLister = m_activityLister;
    sources.clock = &m_clock;

    // The queued work gets a guarded pointer and copies of the inputs. It does not read members
    // from the queue; self is only passed on to onMainThread.
    QPointer<RelayWorktreeOrchestrator> self(this);
    m_queue->async([self, request, previous, probe = m_probe, roots, cancellation, sources, showsProgress, revision, sizeChangeRevisions,
                    lock = m_scanLock] {
        const QStringList rootPaths = localPaths(roots);
        TidewardenProgressHandler progress;
        if (showsProgress) {
            progress = [self, revision](const TidewardenScanProgress& report) {
                onMainThread(self, [report, revision](RelayWorktreeOrchestrator& o) { o.applyScanProgress(report, revision); });
            };
        }
        // A targeted refresh needs earlier repositories to start from. A request for one
        // repository with an empty previous inventory therefore runs as a full scan of the roots.
        const bool targeted = request.repositoryIDs && !previous.repositories.isEmpty();
        InventoryResult result = coordinateViduzaScan(lock, cancellation.get(), [&]() -> InventoryResult {
            if (targeted)
                return tidewarden_scan::refresh(*probe, previous, *request.repositoryIDs, rootPaths, request.measureSizes, cancellation.get(),
                                                sources);
            InventoryResult discovered = tidewarden_scan::scan(*probe, rootPaths, request.measureSizes, cancellation.get(), sources, progress);
            if (!discovered)
                return discovered;
            return tidewarden_scan::mergedInventory(*discovered, previous, std::nullopt, !request.measureSizes);
        });
        // Carries the request, revision, roots and counters from the start of the scan, since the
        // members may have moved on by the time it is applied.
        ScanOutcome outcome{request, revision, roots, sizeChangeRevisions, std::move(result)};
        onMainThread(self, [outcome = std::move(outcome)](RelayWorktreeOrchestrator& o) { o.finishWorktreeScan(outcome); });
    });
}

// Reports are posted to the main thread and can arrive after the scan has ended or the roots have
// changed; such late ones are dropped.
void RelayWorktreeOrchestrator::applyScanProgress(const TidewardenScanProgress& progress, std::int64_t rootRevision)
{
    if (isTerminating() || !m_accessEnabled || !m_scanIsRunning || rootRevision != m_rootRevision)
        return;
    if (m_scanProgress == progress)
        return;
    setScanProgress(progress);
    // Unforced, so a run of quick reports does not cause a write for each one.
    publishBackgroundViduzaState(false, nowMilliseconds());
}

// Picks one of five endings: access off, roots changed, scope changed, failure or success. Apart
// from the early return on termination, all share the tail that counts the scan, arms the timers
// and emits scanFinished.
void RelayWorktreeOrchestrator::finishWorktreeScan(const ScanOutcome& outcome)
{
    RelayViewModel* c = coordinator();
    if (!c || isTerminating())
        return;
    // Cleared before the branches, because an urgent request made below starts a scan only while
    // this flag is false.
    m_scanIsRunning = false;
    m_scanCancellation.reset();

    if (!m_accessEnabled) {
        // Nothing is applied before the machinery is switched on.
    } else if (outcome.rootRevision != m_rootRevision) {
        // Even an error is ignored here, since it concerns roots no longer in use.
        setScanProgress(std::nullopt);
        if (!canReuseCachedWorktreeInventory()) {
            m_automaticRefreshPaused = false;
            scheduleWorktreeRefresh({std::nullopt, true, true}, true);
        }
    } else if (!outcome.result && outcome.result.error().kind == ProbeError::Kind::scopeChanged) {
        // The refresh cannot stay inside the previous inventory: the pending work becomes a discovery.
        setScanProgress(std::nullopt);
        // Only the limit to certain repositories is lifted; the other flags of waiting work stay.
        // Sizes still owed are not lost, as their IDs remain in m_sizeDirtyIDs.
        if (m_batch.pending)
            m_batch.pending->repositoryIDs.reset();
        else
            m_batch.pending = ViduzaInventoryRefreshRequest{std::nullopt, false, false};
    } else if (!outcome.result) {
        // The pause and the emptied batch keep a failing scanner from being started again and
        // again by timers and file events.
        m_automaticRefreshPaused = true;
        m_batch.pending.reset();
        setScanProgress(std::nullopt);
        showInventory(c->m_worktreeInventory.sanitized(
            VelmoraWorktreeInventory::State::failed,
            localizedText(u"The worktree scan failed. Previous results, if shown, are stale. Check the scanner and directory access on the Mac, then retry.")));
        const QString tool = worktreeToolDisplayNameIsViduza() ? QStringLiteral("Viduza") : QStringLiteral("Tidewarden");
        setWorkspaceMessage(QStringLiteral("Git ") + tool + QStringLiteral(": ") + outcome.result.error().description().left(failureDetailLength));
    } else {
        const VelmoraWorktreeInventory& inventory = *outcome.result;
        const qint64 now = nowMilliseconds();
        // Counting from the end keeps a long scan from using up the wait. A discovery that runs
        // from 0 s to 40 s allows the next one for a vanished worktree at 70 s, given the 30 s
        // grace.
        if (!outcome.request.repositoryIDs)
            m_lastDiscoveryAt = now;
        updateChangeScopes(inventory, outcome.roots);

        QSet<QString> repositoryIDs;
        for (const VelmoraRepositorySummary& repository : inventory.repositories)
            repositoryIDs.insert(repository.id);
        // Repositories that are gone must leave the set, or the watch would keep asking to measure
        // them.
        m_sizeDirtyIDs.intersect(repositoryIDs);
        for (const VelmoraWorktree& worktree : inventory.worktrees) {
            // These marks come before the removal below. The other way round, a worktree whose
            // size stays unavailable would leave its repository dirty after every measurement.
            if (!worktree.sizeBytes && worktree.repositoryID)
                m_sizeDirtyIDs.insert(*worktree.repositoryID);
        }
        if (outcome.request.measureSizes) {
            const QSet<QString> measured = outcome.request.repositoryIDs ? *outcome.request.repositoryIDs : repositoryIDs;
            for (const QString& id : measured) {
                // Recorded even if the repository stays dirty, so the next measurement still waits
                // out the interval.
                m_sizeMeasuredAt.insert(id, now);
                // A change counted while the scan ran keeps the repository dirty.
                if (m_sizeChangeRevision.value(id, 0) == outcome.sizeChangeRevisions.value(id, 0))
                    m_sizeDirtyIDs.remove(id);
            }
        }
        // Reconciled before rearmWatch at the end, which reads the ledger's watched worktrees to
        // find the next due moment.
        updateRemovalLedger(inventory, outcome.roots);
        m_cachedInventory = inventory;
        // Stored with the inventory, because canReuseCachedWorktreeInventory accepts it only for
        // the same normalized roots.
        m_cachedRootPaths = normalizedPaths(outcome.roots);
        setScanProgress(std::nullopt);
        showInventory(inventory);
    }
    ++m_completedScans;
    // Requests that came in during the scan are still in the batch and get their timer here. If a
    // branch above has already started a new scan, this does nothing.
    scheduleWorktreeRefreshDebounce();
    // A discovery or a measurement comes due at a new moment.
    rearmWatch();
    emit scanFinished();
}

} // namespace velmora
