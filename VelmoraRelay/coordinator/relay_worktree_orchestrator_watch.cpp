// Between scans: the activation after launch, the watch check armed at the next moment something
// comes due, the change monitor's events and the change and storage scopes taken from every
// scanned inventory.

#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"

#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/worktrees/viduza_storage_overview_store.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <limits>

namespace velmora {

// Takes effect once: a second call returns at the guard. Until then scheduling, scanning and the
// watch all refuse to work, because they test m_accessEnabled.
void RelayWorktreeOrchestrator::activateTidewarden()
{
    RelayViewModel* c = coordinator();
    if (!c || m_accessEnabled)
        return;
    m_accessEnabled = true;
    m_automaticRefreshPaused = false;
    if (m_runsBackgroundWork) {
        c->m_automaticWorktreeScanRoots = c->m_injectedWorktreeScanRoots.value_or(QList<QUrl>());
        startWorktreeWatchIfConfigured();
    }
    c->resolveProviderHomes();
    if (!canReuseCachedWorktreeInventory()) {
        worktreeDirectoriesDidChange(*c, false);
        return;
    }
    showInventory(*m_cachedInventory);
    // The cached inventory is on screen, but work may still be due. With roots set and no
    // discovery on record yet, this asks for one through the debounce.
    checkWorktreesIfDue();
}

// Reuse needs a ready inventory, the same normalized roots and a capture time that is recent
// enough.
bool RelayWorktreeOrchestrator::canReuseCachedWorktreeInventory() const
{
    if (!m_cachedInventory || m_cachedInventory->state != VelmoraWorktreeInventory::State::ready)
        return false;
    if (m_cachedRootPaths != normalizedPaths(m_effectiveRoots))
        return false;
    if (m_cachedInventory->generatedAtEpochSeconds < 1)
        return false;
    const std::int64_t age = nowSeconds() - m_cachedInventory->generatedAtEpochSeconds;
    // A negative age means the capture lies in the future, as after the clock was set back, and is
    // refused. An age equal to the interval is already too old.
    return age >= 0 && age < discoveryIntervalSeconds;
}

// Stops the current watch before testing the conditions, so a call made while background work is
// off leaves no timer armed.
void RelayWorktreeOrchestrator::startWorktreeWatchIfConfigured()
{
    m_watch.cancel();
    m_watch = {};
    ++m_watchGeneration;
    if (!m_accessEnabled || !m_runsBackgroundWork || isTerminating())
        return;
    // The monitor comes first, because nextWatchDelay chooses its moments by whether the monitor
    // is running.
    restartChangeMonitor();
    rearmWatch();
}

// Gathers the moments at which something comes due and returns the wait until the earliest. With a
// publication due in 20 s and a discovery in 300 s the result is 20 s; no value means no timer is
// needed.
std::optional<std::chrono::milliseconds> RelayWorktreeOrchestrator::nextWatchDelay() const
{
    if (!m_accessEnabled || !m_runsBackgroundWork || isTerminating())
        return std::nullopt;
    const qint64 now = nowMilliseconds();
    std::optional<qint64> dueAt;
    const auto dueNoLaterThan = [&dueAt](qint64 at) { dueAt = dueAt ? std::min(*dueAt, at) : at; };
    // Stands outside the block below, so a held-back publication is still written on time while a
    // scan runs or refreshes are paused.
    if (m_publicationPending && m_lastPublicationAt)
        dueNoLaterThan(*m_lastPublicationAt + publicationIntervalSeconds * 1000);
    // While a refresh waits or runs, or the machinery is paused, the checks would do nothing; the
    // scan's end arms again.
    if (!m_effectiveRoots.isEmpty() && !m_scanIsRunning && !m_automaticRefreshPaused && !m_batch.pending && !m_debounce.isPending()) {
        if (!m_changeMonitor->isRunning()) {
            // Without file events nothing else notices a vanished worktree or a change.
            dueNoLaterThan(now + watchIntervalSeconds * 1000);
        } else {
            dueNoLaterThan(m_lastDiscoveryAt ? *m_lastDiscoveryAt + discoveryIntervalSeconds * 1000 : now);
            // A vanished worktree the file events told of, waiting for the grace after the last discovery.
            for (const TidewardenRemovalLedger::Watched& watched : std::as_const(m_ledger.watched)) {
                if (QFileInfo(watched.absolutePath).isDir())
                    continue;
                dueNoLaterThan(m_lastDiscoveryAt ? *m_lastDiscoveryAt + vanishedWorktreeGraceSeconds * 1000 : now);
                // One missing folder is enough, as the moment is the same for all of them.
                break;
            }
        }
        for (const QString& id : std::as_const(m_sizeDirtyIDs)) {
            const auto measured = m_sizeMeasuredAt.constFind(id);
            // Never measured means due now. Otherwise the wait counts from the last measurement,
            // however often the files have changed since.
            dueNoLaterThan(measured == m_sizeMeasuredAt.cend() ? now : *measured + sizeMeasurementIntervalSeconds * 1000);
        }
    }
    if (!dueAt)
        return std::nullopt;
    // A moment already past gives a delay of zero: due 5 s ago becomes 0, not -5 s.
    return std::chrono::milliseconds(std::max<qint64>(*dueAt - now, 0));
}

// Replaces the armed timer with one for the next due moment. Call it after changing anything
// nextWatchDelay reads, or the watch wakes at an outdated time.
void RelayWorktreeOrchestrator::rearmWatch()
{
    m_watch.cancel();
    m_watch = {};
    const int generation = ++m_watchGeneration;
    const std::optional<std::chrono::milliseconds> delay = nextWatchDelay();
    if (!delay)
        return;
    QPointer<RelayWorktreeOrchestrator> self(this);
    m_watch = m_scheduler.schedule(*delay, this, [self, generation] {
        // A callback from an earlier arming carries an older generation and does nothing, even if
        // it was already on its way when its timer was cancelled.
        if (!self || self->m_watchGeneration != generation || self->isTerminating())
            return;
        self->checkWorktreesIfDue();
        self->publishBackgroundViduzaState(false, self->nowMilliseconds());
        // Neither step armed it again: the next moment something comes due.
        if (self->m_watchGeneration == generation)
            self->rearmWatch();
    });
}

// Must agree with the size rule in nextWatchDelay. If this one were stricter, the timer would find
// nothing to do and be armed again with no delay.
bool RelayWorktreeOrchestrator::isSizeMeasurementDue(const QString& repositoryID) const
{
    const auto measured = m_sizeMeasuredAt.constFind(repositoryID);
    if (measured == m_sizeMeasuredAt.cend())
        return true;
    return nowMilliseconds() - *measured >= sizeMeasurementIntervalSeconds * 1000;
}

// Asks for at most one discovery, for a vanished worktree, an elapsed interval or the fallback
// check, in that order, and then for the sizes that are due. It only schedules; the scan starts
// through the debounce.
void RelayWorktreeOrchestrator::checkWorktreesIfDue()
{
    if (isTerminating() || !m_accessEnabled || m_scanIsRunning || m_automaticRefreshPaused || m_effectiveRoots.isEmpty())
        return;
    const qint64 now = nowMilliseconds();
    // The distant past when no discovery ran yet.
    const qint64 since = m_lastDiscoveryAt ? now - *m_lastDiscoveryAt : std::numeric_limits<qint64>::max();
    bool requested = false;
    // A light, automatic discovery: all repositories, no size measurement.
    const auto requestRefresh = [this, &requested] {
        requested = true;
        scheduleWorktreeRefresh({std::nullopt, false, false}, false);
    };
    for (const TidewardenRemovalLedger::Watched& watched : std::as_const(m_ledger.watched)) {
        if (QFileInfo(watched.absolutePath).isDir())
            continue;
        // A vanished worktree: rediscover, but not within 30 s of the last discovery.
        if (since >= vanishedWorktreeGraceSeconds * 1000)
            requestRefresh();
        // The discovery covers all roots, so further missing worktrees need no request of their
        // own.
        break;
    }
    if (!requested && since >= discoveryIntervalSeconds * 1000)
        requestRefresh();
    // Without file events a discovery is requested on a timer of its own. The time is noted only
    // when this check makes the request, not when one of the reasons above did.
    if (!requested && !m_changeMonitor->isRunning()) {
        if (!m_lastFallbackCheckAt || now - *m_lastFallbackCheckAt >= fallbackCheckIntervalSeconds * 1000) {
            m_lastFallbackCheckAt = now;
            requestRefresh();
        }
    }

    QStringList due;
    for (const QString& id : std::as_const(m_sizeDirtyIDs)) {
        if (isSizeMeasurementDue(id))
            due.append(id);
    }
    if (due.isEmpty())
        return;
    // A set has no fixed order, so sorting makes the choice repeatable. If c, a and b were due and
    // the batch held two, a and b would go first and c would stay dirty for a later check.
    std::sort(due.begin(), due.end());
    const QStringList first = due.mid(0, sizeRefreshBatch);
    scheduleWorktreeRefresh({QSet<QString>(first.cbegin(), first.cend()), true, false}, false);
}

// File events do two separate things: they mark sizes as stale, to be measured when due, and they
// request a refresh of the inventory without measuring.
void RelayWorktreeOrchestrator::handleWorkspaceChanges(const QStringList& paths, bool needsFullRescan)
{
    if (isTerminating() || !m_accessEnabled)
        return;
    const QSet<QString> affected = m_changeScope.repositoryIDs(paths);
    for (const QString& id : m_changeScope.sizeAffectedRepositoryIDs(paths)) {
        m_sizeDirtyIDs.insert(id);
        // The dirty mark alone cannot show a change that falls within a running scan, as it may
        // already be set. The counter can, and the scan's end compares it with its copy.
        m_sizeChangeRevision[id] += 1;
    }
    // A full rescan takes precedence over single repositories. Paths that touch no known
    // repository request nothing, though their sizes may have been marked above.
    if (needsFullRescan)
        scheduleWorktreeRefresh({std::nullopt, false, false}, false);
    else if (!affected.isEmpty())
        scheduleWorktreeRefresh({affected, false, false}, false);
    // Sizes now dirty, or a worktree gone: the check comes due at a new moment.
    rearmWatch();
}

// Builds each repository's folders from a finished scan, the primary directory first and then its
// worktrees. File events are matched against them, and the storage overview takes its checkouts
// from them.
void RelayWorktreeOrchestrator::updateChangeScopes(const VelmoraWorktreeInventory& inventory, const QList<QUrl>& roots)
{
    const QStringList rootPaths = [&roots] {
        QStringList paths;
        for (const QUrl& root : roots)
            paths.append(root.toLocalFile());
        return paths;
    }();
    ViduzaInventoryChangeScope scope;
    const QHash<QString, QString> primaries = m_probe->repositoryDirectories(inventory, rootPaths);
    for (const VelmoraRepositorySummary& repository : inventory.repositories) {
        if (const auto primary = primaries.constFind(repository.id); primary != primaries.cend())
            scope.pathsByRepository.insert(repository.id, {*primary});
    }
    // Starts as partial if the scan was cut short or met problems, and becomes so for any worktree
    // without a repository or a folder that can be resolved. The storage scope carries the flag
    // along.
    bool isPartial = inventory.isTruncated || inventory.scanIssueCount > 0;
    for (const VelmoraWorktree& worktree : inventory.worktrees) {
        const std::optional<QString> folder = worktree.repositoryID ? m_probe->worktreeDirectory(worktree, rootPaths) : std::nullopt;
        if (!folder) {
            isPartial = true;
            continue;
        }
        // Also creates the entry for a repository whose primary directory could not be resolved
        // above.
        scope.pathsByRepository[*worktree.repositoryID].append(*folder);
    }
    // Replaced as a whole, so folders of repositories that are gone stop matching events.
    m_changeScope = scope;

    QList<ViduzaStorageCheckout> checkouts;
    for (const VelmoraRepositorySummary& repository : inventory.repositories)
        checkouts.append(storageCheckouts(scope.pathsByRepository.value(repository.id), repository));
    ViduzaStorageCheckout::sortByRootPath(checkouts);
    if (m_storageOverview)
        m_storageOverview->setCheckoutScope(ViduzaStorageCheckoutScope{checkouts, rootPaths, isPartial, m_runningApplication});
}

// Stops the timers, the scan and the monitor without waiting for the scan to end. A result that
// still arrives is dropped by the termination check in finishWorktreeScan.
void RelayWorktreeOrchestrator::stopForTermination()
{
    m_watch.cancel();
    ++m_watchGeneration;
    // Under the cancellation's lock: the flag, then SIGKILL to the scanner's own process group.
    if (m_scanCancellation)
        m_scanCancellation->cancel();
    if (m_changeMonitor)
        m_changeMonitor->stop();
    m_debounce.cancel();
    m_batch.pending.reset();
    // Makes the running scan's revision outdated, so its late progress reports no longer match.
    ++m_rootRevision;
}

} // namespace velmora
