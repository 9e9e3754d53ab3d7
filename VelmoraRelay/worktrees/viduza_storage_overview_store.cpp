/*
 * Drives storage scans from one QObject: a new grant, a scope change or a refresh ends in
 * startScan, which copies its inputs to a worker thread. The worker posts its snapshot back as a
 * queued call, applyScan stores it, and finishScan clears the scanning state and may start the
 * next scan. m_isScanning admits one scan at a time and stays set after a cancellation until the
 * worker's result is delivered. The members are changed without a mutex, so calls belong on the
 * store's own thread.
 */
#include "VelmoraRelay/worktrees/viduza_storage_overview_store.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"
#include "VelmoraRelay/worktrees/viduza_scan_coordinator.h"
#include "VelmoraRelay/worktrees/viduza_storage_scanner.h"

#include <boost/json/value.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QPointer>


namespace velmora {

namespace {

// A missing value and one that does not decode both give nothing, so the store starts as if it had
// never scanned and the next refresh is due.
std::optional<ViduzaStorageSnapshot> readSnapshot(const DefaultsStore& defaults, const char* key)
{
    const auto stored = defaults.value(QString::fromLatin1(key));
    if (!stored)
        return std::nullopt;
    auto decoded = json::decodeValue<ViduzaStorageSnapshot>(*stored);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.value());
}

// Nothing stands for no scope, which differs from the empty set of a scope without roots. As sets,
// the roots compare equal whatever their order: [A, B] and [B, A, A] match.
std::optional<QSet<QString>> accessRootSet(const std::optional<ViduzaStorageCheckoutScope>& scope)
{
    if (!scope)
        return std::nullopt;
    return QSet<QString>(scope->accessRoots.cbegin(), scope->accessRoots.cend());
}

} // namespace

ViduzaStorageOverviewStore::ViduzaStorageOverviewStore(std::shared_ptr<DefaultsStore> defaults, const QString& homePath,
                                                       Dependencies dependencies, QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)), m_homePath(standardizedPath(homePath)),
      m_clock(dependencies.clock ? *dependencies.clock : SystemClock::shared()),
      m_scan(dependencies.scan ? std::move(dependencies.scan) : defaultScanRunner(dependencies.ownApplication)),
      m_ownApplication(dependencies.ownApplication)
{
    m_latest = readSnapshot(*m_defaults, latestKey);
    m_previous = readSnapshot(*m_defaults, previousKey);
    restoreHomeAccess();
}

ViduzaStorageOverviewStore::~ViduzaStorageOverviewStore()
{
    // Cancelling first keeps the join short. The join is required, because destroying a joinable
    // std::thread terminates the program and the worker still uses `this`.
    if (m_scanCancellation)
        m_scanCancellation->cancel();
    if (m_scanThread.joinable())
        m_scanThread.join();
}

ViduzaStorageOverviewStore& ViduzaStorageOverviewStore::shared()
{
    static ViduzaStorageOverviewStore* store = [] {
        Dependencies dependencies;
        dependencies.ownApplication = QCoreApplication::applicationFilePath();
        auto* made = new ViduzaStorageOverviewStore(DefaultsStore::standard(), grantedHomePath(), std::move(dependencies));
        // The first call may come from another thread; the move makes queued calls to the store
        // run on the application's thread. This needs an existing QCoreApplication and an object
        // without a parent.
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return *store;
}

QString ViduzaStorageOverviewStore::grantedHomePath() { return standardizedPath(AppPaths::homeDirectory()); }

ViduzaStorageOverviewStore::ScanRunner ViduzaStorageOverviewStore::defaultScanRunner(QString ownApplication)
{
    return [ownApplication](const QString& home, const std::optional<ViduzaStorageCheckoutScope>& scope,
                            const Cancellation& cancellation) -> std::optional<ViduzaStorageSnapshot> {
        std::optional<ViduzaStorageSnapshot> snapshot;
        ViduzaStorageScanner::ScanEnvironment environment;
        environment.cancellation = &cancellation;
        // The callback runs inside this call, so its references to locals stay valid. A cancelled
        // scan can still fill `snapshot`; applyScan is what discards it.
        const auto locked = ViduzaScanCoordinator::standard().acquireLock(&cancellation, [&] {
            snapshot = ViduzaStorageScanner::scan(home, scope, ownApplication, environment);
        });
        if (!locked)
            return std::nullopt;
        return snapshot;
    };
}

void ViduzaStorageOverviewStore::setMessage(std::optional<QString> message)
{
    if (m_message == message)
        return;
    m_message = std::move(message);
    emit messageChanged();
}

void ViduzaStorageOverviewStore::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}

// Reading the bookmark, resolving it and starting access must all succeed; a failure leaves the
// grant as it was and sets no message. The path kept is the one the bookmark resolves to, and
// startScan scans that path.
void ViduzaStorageOverviewStore::restoreHomeAccess()
{
    const auto data = m_defaults->data(QString::fromLatin1(homeBookmarkKey));
    if (!data)
        return;
    const auto resolved = resolveBookmark(*data);
    if (!resolved)
        return;
    if (!startAccessing(resolved.value().path))
        return;
    m_authorizedHome = resolved.value().path;
    if (!m_hasHomeAccess) {
        m_hasHomeAccess = true;
        emit hasHomeAccessChanged();
    }
    if (resolved.value().stale) {
        if (auto fresh = createBookmark(resolved.value().path))
            m_defaults->set(QString::fromLatin1(homeBookmarkKey), fresh.value());
    }
}

void ViduzaStorageOverviewStore::requestHomeAccess()
{
    FolderPanelOptions options;
    options.title = localizedText(u"Grant Viduza read-only storage access");
    options.message = localizedText(
        u"macOS requires approval to scan outside the app sandbox. Your Home folder is already selected; Viduza only measures known locations and never removes files.");
    options.prompt = localizedText(u"Grant Access");
    options.directory = m_homePath;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.canCreateDirectories = false;
    options.allowsMultipleSelection = false;
    QPointer<ViduzaStorageOverviewStore> self(this);
    FolderPanelSlot::shared().present(options, [self](std::optional<QString> chosen) {
        if (self && chosen)
            self->completeHomeAccess(*chosen);
    });
}

void ViduzaStorageOverviewStore::completeHomeAccess(const QString& chosenPath)
{
    // The panel may hand back the folder by the path its links resolve to.
    const QString chosen = standardizedPath(chosenPath);
    if (chosen != m_homePath && canonicalPath(chosen) != canonicalPath(m_homePath)) {
        setMessage(localizedText(u"Viduza needs permission for your Home folder to complete this scan."));
        return;
    }
    const auto bookmark = createBookmark(m_homePath);
    if (!bookmark || !startAccessing(m_homePath)) {
        setMessage(localizedText(u"macOS did not grant read-only access to the selected folder."));
        return;
    }
    // The old grant is released only after the new one has started, and before m_authorizedHome is
    // overwritten, since that member holds the path to release.
    if (m_hasHomeAccess && m_authorizedHome)
        stopAccessing(*m_authorizedHome);
    m_authorizedHome = m_homePath;
    if (!m_hasHomeAccess) {
        m_hasHomeAccess = true;
        emit hasHomeAccessChanged();
    }
    m_defaults->set(QString::fromLatin1(homeBookmarkKey), bookmark.value());
    startScan();
}

// While a scan runs, a change books a rescan through m_refreshAfterScopeChange. If the old and new
// scopes both exist and have the same access roots, the running scan may finish and its result is
// kept until the rescan; otherwise it is cancelled. With no scan running and no visible page, the
// scope is only stored.
void ViduzaStorageOverviewStore::setCheckoutScope(const std::optional<ViduzaStorageCheckoutScope>& scope)
{
    if (m_checkoutScope == scope)
        return;
    const bool hadScope = m_checkoutScope.has_value();
    const auto oldRoots = accessRootSet(m_checkoutScope);
    m_checkoutScope = scope;
    if (m_isScanning) {
        m_refreshAfterScopeChange = true;
        if (!(hadScope && scope && accessRootSet(scope) == oldRoots))
            cancelScan();
        return;
    }
    if (m_visibleObservers.isEmpty())
        return;
    if (!scope)
        startScan();
    else
        refreshIfNeeded();
}

void ViduzaStorageOverviewStore::refreshIfNeeded()
{
    if (m_isScanning)
        return;
    const std::optional<QString> identifier = m_checkoutScope ? std::optional<QString>(m_checkoutScope->identifier()) : std::nullopt;
    bool due = !m_latest;
    if (m_latest) {
        if (identifier.has_value() != m_latest->checkoutScopeID.has_value())
            due = true;
        else if (identifier && *identifier != *m_latest->checkoutScopeID)
            due = true;
        // At an age of 1799 seconds the snapshot is kept, at 1800 it is due. A negative age arises
        // when the clock was set back; without that test such a snapshot would pass as fresh until
        // the clock caught up.
        const double now = ViduzaStorageSnapshot::scannedAtFromEpochMilliseconds(m_clock.nowEpochMilliseconds());
        const double elapsed = now - m_latest->scannedAt;
        if (elapsed < 0 || elapsed >= staleAfterSeconds)
            due = true;
    }
    if (due)
        startScan();
}

void ViduzaStorageOverviewStore::startScan()
{
    if (!m_authorizedHome)
        restoreHomeAccess();
    if (!m_authorizedHome)
        return;
    if (m_isScanning)
        return;
    setScanning(true);
    setMessage(std::nullopt);
    if (m_scanThread.joinable())
        m_scanThread.join(); // the previous scan has handed back its result already
    const quint64 generation = ++m_generation;
    auto cancellation = std::make_shared<Cancellation>();
    m_scanCancellation = cancellation;
    // Kept apart from m_checkoutScope, which may change while the scan runs; applyScan labels the
    // result with the scope it was made for.
    m_scanScope = m_checkoutScope;
    const QString home = *m_authorizedHome;
    const auto scope = m_checkoutScope;
    ScanRunner scan = m_scan;
    QPointer<ViduzaStorageOverviewStore> self(this);
    m_scanThread = std::thread([self, this, generation, cancellation, home, scope, scan] {
        std::optional<ViduzaStorageSnapshot> snapshot = scan(home, scope, *cancellation);
        // The destructor joins this thread before the object goes, so `this` is still alive here.
        QMetaObject::invokeMethod(
            this, [self, generation, cancellation, snapshot = std::move(snapshot)]() mutable {
                // The cancellation is read at delivery, so a cancel that arrives after the scan
                // has ended but before this call runs still discards the result.
                if (self)
                    self->applyScan(generation, std::move(snapshot), cancellation->isCancelled());
            },
            Qt::QueuedConnection);
    });
}

void ViduzaStorageOverviewStore::stopForTermination()
{
    // Cleared along with the cancellation, or finishScan would answer the cancelled scan by
    // starting another.
    m_refreshAfterScopeChange = false;
    cancelScan();
}

void ViduzaStorageOverviewStore::cancelScan()
{
    if (m_scanCancellation)
        m_scanCancellation->cancel();
}

void ViduzaStorageOverviewStore::applyScan(quint64 generation, std::optional<ViduzaStorageSnapshot> snapshot, bool cancelled)
{
    if (generation != m_generation)
        return; // a result of a scan that was superseded
    if (!cancelled && snapshot) {
        if (m_scanScope) {
            snapshot->checkoutScopeID = m_scanScope->identifier();
            snapshot->checkoutCount = m_scanScope->checkouts.size();
        } else {
            snapshot->checkoutScopeID.reset();
            snapshot->checkoutCount.reset();
        }
        // The latest snapshot moves to previous before it is replaced. After the very first scan
        // previous stays empty and its key is not written. The signals come after both members and
        // the defaults are set, so a listener reads a matching pair.
        m_previous = std::move(m_latest);
        m_latest = std::move(snapshot);
        if (m_previous)
            m_defaults->set(QString::fromLatin1(previousKey), json::encodeValue(*m_previous));
        m_defaults->set(QString::fromLatin1(latestKey), json::encodeValue(*m_latest));
        emit previousChanged();
        emit latestChanged();
    }
    // Reached after a failed or cancelled scan too; otherwise m_isScanning would stay set and
    // block later scans.
    finishScan();
}

void ViduzaStorageOverviewStore::finishScan()
{
    setScanning(false);
    m_scanCancellation.reset();
    // The flag is cleared before the start so that it brings one rescan and not an endless series.
    // setScanning(false) has to come earlier, because startScan returns while a scan is marked as
    // running.
    if (m_refreshAfterScopeChange) {
        m_refreshAfterScopeChange = false;
        startScan();
    }
}

} // namespace velmora

#include "moc_viduza_storage_overview_store.cpp"
