/*
 * Turns the folders the user granted and the agents' home folders into the effective scan roots,
 * and resets what was derived from them when they change. A folder choice or removal first
 * replaces the view model's directory list, then goes through worktreeDirectoriesDidChange, which
 * drops cached results, resolves the roots again, shows a placeholder and schedules a refresh. The
 * view model is held through a QPointer set by attach, so methods that need it return early or
 * fall back when it is gone. The scan lock and checkout helpers at the end are static and touch
 * none of this state.
 */
#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"

#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/coordinator/relay_worktree_inventory_summary.h"
#include "VelmoraRelay/grok/grok_home_access.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"
#include "VelmoraRelay/worktrees/velmora_worktree_scan_root_resolver.h"
#include "VelmoraRelay/worktrees/viduza_storage_overview_store.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace velmora {

namespace {

using Status = VelmoraProviderWorktreeDirectoryStatus;

RelayWorktreeScanRoots::Directory directory(const VelmoraWorktreeDirectory& entry)
{
    return {entry.id, entry.path, entry.hasAccess};
}

QList<RelayWorktreeScanRoots::Directory> directories(const QList<VelmoraWorktreeDirectory>& entries)
{
    QList<RelayWorktreeScanRoots::Directory> result;
    result.reserve(entries.size());
    for (const VelmoraWorktreeDirectory& entry : entries)
        result.append(directory(entry));
    return result;
}

// Gives the status handed to the root resolver as the fallback for the standard Codex folder. The
// switch has no default, so a compiler that checks enum switches can point out a newly added kind;
// permissionRequired leaves the switch and shares the final return.
Status codexFallbackStatus(const CodexHomeResolution& resolution)
{
    switch (resolution.kind) {
    case CodexHomeResolution::Kind::saved:
    case CodexHomeResolution::Kind::standard:
        return Status::unavailable;
    case CodexHomeResolution::Kind::standardMissing:
        return Status::notFound;
    case CodexHomeResolution::Kind::permissionRequired:
        break;
    }
    return Status::accessRequired;
}

} // namespace

// An injected clock, scheduler, storage overview or category store is kept by reference or raw
// pointer and must outlive this object. The folder access is built from m_defaults, not from the
// dependency it was moved out of, so m_defaults has to stay declared before m_access.
RelayWorktreeOrchestrator::RelayWorktreeOrchestrator(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_defaults(dependencies.defaults ? std::move(dependencies.defaults) : DefaultsStore::standard())
    , m_clock(dependencies.clock ? *dependencies.clock : SystemClock::shared())
    , m_scheduler(dependencies.scheduler ? *dependencies.scheduler : static_cast<Scheduler&>(SystemScheduler::shared()))
    , m_probe(dependencies.probe ? std::move(dependencies.probe) : std::make_shared<const GitTidewardenProbe>())
    , m_scanLock(dependencies.scanLockFolder ? ViduzaScanCoordinator::inFolder(*dependencies.scanLockFolder)
                                             : ViduzaScanCoordinator::standard())
    , m_stateSink(std::move(dependencies.stateSink))
    , m_statePublisher(dependencies.statePublisher ? *dependencies.statePublisher : VelmoraViduzaStatePublisher::standard())
    , m_runsBackgroundWork(dependencies.runsBackgroundWork)
    , m_storageOverview(dependencies.storageOverview)
    , m_categories(dependencies.categories)
    , m_runningApplication(dependencies.runningApplication ? *dependencies.runningApplication
                                                           : QCoreApplication::applicationFilePath())
    , m_activityLister(dependencies.activityLister ? std::move(dependencies.activityLister) : worktree_activity::Lister(worktree_activity::procListing))
    , m_access(std::make_unique<TidewardenWorkspaceAccess>(
          m_defaults, dependencies.folderAccess ? *dependencies.folderAccess : TidewardenWorkspaceAccess::Dependencies::standard()))
    , m_changeMonitor(std::make_unique<ViduzaWorkspaceChangeMonitor>(dependencies.changeMonitorOptions))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral(".tidewarden")))
{
    loadRemovalLedger();
    // A changed category changes the background state; nothing polls for it.
    VelmoraWorktreeCategoryStore& categories = m_categories ? *m_categories : VelmoraWorktreeCategoryStore::shared();
    // Passing this as the context object ends the connection when this object is destroyed. The
    // publication is not forced, unlike the one after a new inventory.
    connect(&categories, &VelmoraWorktreeCategoryStore::categoriesChanged, this,
            [this] { publishBackgroundViduzaState(false, nowMilliseconds()); });
}

RelayWorktreeOrchestrator::~RelayWorktreeOrchestrator()
{
    // The debounce, the watch check and the change monitor can each bring in new work, so they are
    // stopped before the running scan is cancelled and its queue is taken down.
    m_debounce.cancel();
    m_watch.cancel();
    m_changeMonitor->stop();
    // The scanner stops at once; the queue then finishes the body and its hop finds nothing.
    if (m_scanCancellation)
        m_scanCancellation->cancel();
    // Dropped here by hand, while the members a scan body may still use are alive.
    m_queue.reset();
}

// The last view model attached wins. Ownership stays with the caller, and the pointer reads as
// null once the view model is destroyed.
void RelayWorktreeOrchestrator::attach(RelayViewModel& coordinator)
{
    m_coordinator = &coordinator;
}

RelayViewModel* RelayWorktreeOrchestrator::coordinator() const
{
    return m_coordinator.data();
}

bool RelayWorktreeOrchestrator::isTerminating() const
{
    const RelayViewModel* c = coordinator();
    // A missing view model counts as terminating, whereas isQAActive below answers false in that
    // case.
    return !c || c->m_isTerminating;
}

bool RelayWorktreeOrchestrator::isQAActive() const
{
    const RelayViewModel* c = coordinator();
    return c && c->m_qa.has_value();
}

qint64 RelayWorktreeOrchestrator::nowMilliseconds() const
{
    return m_clock.nowEpochMilliseconds();
}

std::int64_t RelayWorktreeOrchestrator::nowSeconds() const
{
    return m_clock.nowEpochSeconds();
}

bool RelayWorktreeOrchestrator::isChangeMonitorRunning() const
{
    return m_changeMonitor->isRunning();
}

QStringList RelayWorktreeOrchestrator::normalizedPaths(const QList<QUrl>& roots)
{
    QStringList paths;
    paths.reserve(roots.size());
    for (const QUrl& root : roots)
        paths.append(canonicalPath(root.toLocalFile()));
    return paths;
}

// ---- Scan roots ----

QList<RelayWorktreeScanRoots::Directory> RelayWorktreeOrchestrator::restoreDirectories()
{
    return directories(m_access->restore());
}

void RelayWorktreeOrchestrator::resolveProviderHomes(RelayViewModel& coordinator)
{
    attach(coordinator);
    // In this mode no root is resolved and the effective roots are emptied, while the provider
    // directory list keeps its earlier value.
    if (coordinator.m_qa) {
        m_effectiveRoots.clear();
        refreshWorktreeDirectorySummary();
        return;
    }
    const QString home = coordinator.homeDirectory();
    const QUrl standardCodexHome = QUrl::fromLocalFile(QDir::cleanPath(home + QStringLiteral("/.codex")));
    const QUrl standardGrokHome = QUrl::fromLocalFile(QDir::cleanPath(home + QStringLiteral("/.grok")));
    // Access is asked for only when the standard Grok folder resolves; otherwise it is reported as
    // not found.
    const Status grokFallback = GrokHomeAccess::resolveStandardHome(home) ? Status::accessRequired : Status::notFound;
    QList<QUrl> selected;
    for (const TidewardenWorkspaceAccess::GrantedRoot& root : m_access->grantedRoots())
        selected.append(QUrl::fromLocalFile(root.path));

    const VelmoraWorktreeScanRootResolver::Result resolved = VelmoraWorktreeScanRootResolver::resolve(
        selected, coordinator.m_automaticWorktreeScanRoots, coordinator.m_authorizedCodexHomeURL, standardCodexHome,
        codexFallbackStatus(coordinator.m_codexHomeResolution), coordinator.m_authorizedGrokHomeURL, standardGrokHome, grokFallback);
    // The signal is emitted only when the provider list differs, but the roots are replaced either
    // way. They must be set before the summary is refreshed, because the summary tests whether
    // they are empty.
    if (m_providerDirectories != resolved.directories) {
        m_providerDirectories = resolved.directories;
        emit stateChanged();
    }
    m_effectiveRoots = resolved.roots;
    refreshWorktreeDirectorySummary();
}

void RelayWorktreeOrchestrator::refreshWorktreeDirectorySummary()
{
    RelayViewModel* c = coordinator();
    if (!c)
        return;
    QStringList paths;
    bool anyWithoutAccess = false;
    for (const Directory& entry : std::as_const(c->m_worktreeDirectories)) {
        paths.append(entry.path);
        anyWithoutAccess = anyWithoutAccess || !entry.hasAccess;
    }
    // Directories "/a" and "/b" become one string with a line break between them. It serves to
    // detect a change, and its being empty later selects the message shown after a cancelled
    // choice.
    const QString joined = paths.join(QLatin1Char('\n'));
    if (m_workspacePath != joined) {
        m_workspacePath = joined;
        emit stateChanged();
    }
    // One directory without access is enough to ask for authorization, even while other roots can
    // be scanned.
    c->assign(c->m_needsTidewardenWorkspaceAuthorization, m_effectiveRoots.isEmpty() || anyWithoutAccess);
}

// ---- Directory changes ----

VelmoraWorktreeInventory RelayWorktreeOrchestrator::rootsPlaceholder(const QString& waitingMessage) const
{
    // Without a view model the directory list is empty, so the placeholder cannot report
    // unavailable folders.
    const RelayViewModel* c = coordinator();
    return RelayWorktreeInventorySummary::placeholder(m_effectiveRoots.size(), c ? c->m_worktreeDirectories : QList<Directory>(),
                                                      waitingMessage);
}

void RelayWorktreeOrchestrator::setWorkspaceMessage(const QString& message)
{
    if (RelayViewModel* c = coordinator())
        c->assign(c->m_tidewardenWorkspaceMessage, message);
}

void RelayWorktreeOrchestrator::setScanProgress(const std::optional<TidewardenScanProgress>& progress)
{
    if (m_scanProgress == progress)
        return;
    m_scanProgress = progress;
    emit stateChanged();
}

void RelayWorktreeOrchestrator::showInventory(const VelmoraWorktreeInventory& inventory)
{
    RelayViewModel* c = coordinator();
    if (!c)
        return;
    // Compared before the assignment, since afterwards the two would be equal. Only the signal
    // depends on the result; the message, the published state and the background state are brought
    // up to date in either case.
    const bool changed = c->m_worktreeInventory != inventory;
    c->m_worktreeInventory = inventory;
    setWorkspaceMessage(inventory.message);
    c->refreshPublishedState();
    if (changed)
        emit c->stateChanged();
    publishBackgroundViduzaState(true, nowMilliseconds());
}

void RelayWorktreeOrchestrator::clearSizeBookkeeping()
{
    m_sizeDirtyIDs.clear();
    m_sizeMeasuredAt.clear();
    m_sizeChangeRevision.clear();
}

void RelayWorktreeOrchestrator::restartChangeMonitor()
{
    if (!m_runsBackgroundWork)
        return;
    QPointer<RelayWorktreeOrchestrator> self(this);
    // Called on the monitor's queue: only the guarded pointer is copied there.
    m_changeMonitor->start(normalizedPaths(m_effectiveRoots), [self](const QStringList& paths, bool mustRescan) {
        // The paths are captured by value because the hop to the main thread can run after the
        // monitor's callback has returned. The weak pointer is tested there, on the thread this
        // object lives on.
        onMainThread(self, [paths, mustRescan](RelayWorktreeOrchestrator& orchestrator) {
            orchestrator.handleWorkspaceChanges(paths, mustRescan);
        });
    });
}

// Starts over for a new set of directories. What belongs to the old roots is dropped first, then
// the roots are settled, and only then are the monitor, the placeholder and the refresh set up,
// since they depend on the new roots.
void RelayWorktreeOrchestrator::worktreeDirectoriesDidChange(RelayViewModel& coordinator, bool resolvesAgain)
{
    attach(coordinator);
    if (m_storageOverview)
        m_storageOverview->setCheckoutScope(std::nullopt);
    m_cachedInventory.reset();
    m_cachedRootPaths.clear();
    m_batch.pending.reset();
    clearSizeBookkeeping();
    if (m_scanCancellation)
        m_scanCancellation->cancel();
    setScanProgress(std::nullopt);
    // Cancelling only asks the scan to stop, so its result may still arrive. A scan started at
    // revision 4 reports 4 while this field now holds 5, which marks the result as stale.
    ++m_rootRevision;
    // This goes through the view model rather than straight to the method above. When
    // resolvesAgain is false, the roots already held are used as they stand.
    if (resolvesAgain)
        coordinator.resolveProviderHomes();
    refreshWorktreeDirectorySummary();
    // Before activation the monitor is left alone; afterwards it must be restarted, as it was
    // started with the paths of the old roots.
    if (m_accessEnabled)
        restartChangeMonitor();
    const VelmoraWorktreeInventory waiting = rootsPlaceholder(localizedText(u"Waiting to scan the updated worktree directories."));
    coordinator.m_worktreeInventory = waiting;
    setWorkspaceMessage(waiting.message);
    coordinator.refreshPublishedState();
    emit coordinator.stateChanged();
    publishBackgroundViduzaState(true, nowMilliseconds());
    // A pause that applied to the old directories does not carry over to the new ones, so it is
    // lifted before the refresh is scheduled.
    m_automaticRefreshPaused = false;
    scheduleWorktreeRefresh({std::nullopt, true, true}, true);
}

// ---- Directory choice ----

bool RelayWorktreeOrchestrator::worktreeToolDisplayNameIsViduza() const
{
    return m_defaults->string(QStringLiteral("worktreeToolDisplayName")) != QStringLiteral("tidewarden");
}

void RelayWorktreeOrchestrator::chooseWorktreeScanDirectories(std::optional<bool> namesViduza, const std::optional<QString>& startingPath)
{
    if (isQAActive())
        return;
    const bool viduza = namesViduza ? *namesViduza : worktreeToolDisplayNameIsViduza();
    setWorkspaceMessage(localizedText(u"Choose worktree scan directories…"));
    std::optional<QString> folder;
    if (startingPath)
        folder = QDir::cleanPath(*startingPath);
    // The answer comes through a callback, by which time this object may be gone. Whatever the
    // answer, applyWorktreeDirectoryChoice replaces the prompt message set above.
    QPointer<RelayWorktreeOrchestrator> self(this);
    m_access->chooseDirectories(viduza ? VelmoraWorktreeToolName::viduza : VelmoraWorktreeToolName::tidewarden, folder,
                                [self](Expected<QList<VelmoraWorktreeDirectory>, TidewardenWorkspaceAccess::AccessError> result) {
                                    if (self)
                                        self->applyWorktreeDirectoryChoice(result);
                                });
}

void RelayWorktreeOrchestrator::applyWorktreeDirectoryChoice(
    const Expected<QList<VelmoraWorktreeDirectory>, TidewardenWorkspaceAccess::AccessError>& choice)
{
    RelayViewModel* c = coordinator();
    if (!c)
        return;
    if (choice) {
        // The chosen list replaces the previous one as a whole and is not appended to it.
        c->assign(c->m_worktreeDirectories, directories(*choice));
        worktreeDirectoriesDidChange(*c, true);
        return;
    }
    // Cancelling leaves directories, roots and caches untouched; only the message changes. Other
    // errors are handled the same way, with their own description.
    if (choice.error() == TidewardenWorkspaceAccess::AccessError::cancelled) {
        setWorkspaceMessage(m_workspacePath.isEmpty() ? localizedText(u"Add directories where you store worktrees when you’re ready.")
                                                      : localizedText(u"Existing worktree scan directories are unchanged."));
        return;
    }
    setWorkspaceMessage(TidewardenWorkspaceAccess::description(choice.error()));
}

void RelayWorktreeOrchestrator::removeWorktreeDirectory(const QString& id)
{
    RelayViewModel* c = coordinator();
    if (!c)
        return;
    // The list returned by the removal replaces the current one, and the full reset follows even
    // if the id matched no directory.
    c->assign(c->m_worktreeDirectories, directories(m_access->removeDirectory(id)));
    worktreeDirectoriesDidChange(*c, true);
}

// ---- Scan lock and storage checkouts ----

RelayWorktreeOrchestrator::InventoryResult RelayWorktreeOrchestrator::coordinateViduzaScan(
    const ViduzaScanCoordinator& lock, TidewardenScanCancellation* cancellation, const std::function<InventoryResult()>& operation)
{
    // The lock call reports only on the lock, so the operation's own outcome, an error included,
    // travels through this variable. It stays empty when the operation never ran.
    std::optional<InventoryResult> result;
    const Expected<void, ViduzaScanCoordinator::Error> held = lock.acquireLock(cancellation, [&] { result.emplace(operation()); });
    if (held && result)
        return std::move(*result);
    if (!held) {
        // The lock error holds one of several types, and get_if yields null for the others. Only
        // the cancelled failure keeps its meaning; the rest, like a lock that reports success
        // without a result, end in launchFailed below.
        const auto* failure = std::get_if<ViduzaScanCoordinator::Failure>(&held.error());
        if (failure && *failure == ViduzaScanCoordinator::Failure::cancelled)
            return unexpected(ProbeError{ProbeError::Kind::cancelled, {}});
    }
    return unexpected(ProbeError{ProbeError::Kind::launchFailed, localizedText(u"Another Viduza scan could not be coordinated.")});
}

QList<ViduzaStorageCheckout> RelayWorktreeOrchestrator::storageCheckouts(const QStringList& worktreePaths,
                                                                         const VelmoraRepositorySummary& repository)
{
    const QString label =
        repository.remoteIdentity == QStringLiteral("Unknown repository") ? repository.displayName : repository.remoteIdentity;
    QList<ViduzaStorageCheckout> checkouts;
    // Paths are compared as exact strings and the first occurrence keeps its place: "/a", "/b",
    // "/a" gives "/a" and "/b", while "/a" and "/a/" would count as two checkouts.
    QSet<QString> seen;
    for (const QString& path : worktreePaths) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        checkouts.append({QUrl::fromLocalFile(path).toLocalFile(), label});
    }
    return checkouts;
}

} // namespace velmora

#include "moc_relay_worktree_orchestrator.cpp"
