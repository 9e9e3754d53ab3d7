#pragma once

// The main-thread store behind the storage overview page: the read-only grant of the home
// folder, the checkout scope handed in by the coordinator, the latest and the previous snapshot
// (kept in the user's defaults), and the one storage scan that may run at a time. The scan runs
// on a worker thread under the scan lock and hands its snapshot back with a queued call; a result
// of a superseded or cancelled scan is dropped.

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/worktrees/viduza_storage_snapshot.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace velmora {

class Cancellation;
class DefaultsStore;

class ViduzaStorageOverviewStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasHomeAccess READ hasHomeAccess NOTIFY hasHomeAccessChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged)
public:
    static constexpr char latestKey[] = "viduzaStorageLatestSnapshotV1";
    static constexpr char previousKey[] = "viduzaStoragePreviousSnapshotV1";
    static constexpr char homeBookmarkKey[] = "viduzaStorageHomeBookmarkV1";
    // A snapshot this old (seconds) or dated in the future is scanned again.
    static constexpr double staleAfterSeconds = 1800;

    // Runs one scan on a worker thread; must return soon after the cancellation is set. Returns
    // nothing when the scan failed (the scan lock was unavailable or cancelled).
    using ScanRunner = std::function<std::optional<ViduzaStorageSnapshot>(
        const QString& home, const std::optional<ViduzaStorageCheckoutScope>& scope, const Cancellation& cancellation)>;

    struct Dependencies {
        const Clock* clock = nullptr; // SystemClock::shared() when null
        // The storage scan under the scan lock when unset.
        ScanRunner scan;
        // The application's own location, the running application without a scope.
        QString ownApplication;
    };

    ViduzaStorageOverviewStore(std::shared_ptr<DefaultsStore> defaults, const QString& homePath, Dependencies dependencies,
                               QObject* parent = nullptr);
    ~ViduzaStorageOverviewStore() override;

    // The standard defaults and grantedHomePath(); created on first use.
    static ViduzaStorageOverviewStore& shared();
    // The home folder the grant is of, as the agent CLIs take it: $HOME, the password database's
    // entry only when HOME is unset; standardized.
    static QString grantedHomePath();

    const std::optional<ViduzaStorageSnapshot>& latest() const { return m_latest; }
    const std::optional<ViduzaStorageSnapshot>& previous() const { return m_previous; }
    bool hasHomeAccess() const { return m_hasHomeAccess; }
    bool isScanning() const { return m_isScanning; }
    const std::optional<QString>& message() const { return m_message; }
    QString messageText() const { return m_message.value_or(QString()); }
    QString homePath() const { return m_homePath; }
    const std::optional<ViduzaStorageCheckoutScope>& checkoutScope() const { return m_checkoutScope; }

    // The pages that are visible now (the store only reads the set).
    QSet<QUuid>& visibleObservers() { return m_visibleObservers; }

    // Resolves the stored home bookmark and takes the grant from it.
    void restoreHomeAccess();
    // Shows the folder panel at the home folder; its choice goes to completeHomeAccess.
    void requestHomeAccess();
    // Takes the folder the user chose: only the home folder itself is accepted, by its own path or
    // by the path its links resolve to.
    void completeHomeAccess(const QString& chosenPath);
    void setCheckoutScope(const std::optional<ViduzaStorageCheckoutScope>& scope);
    // Scans when there is no snapshot, it is of another scope, 1800 s old or older, or in the future.
    void refreshIfNeeded();
    void startScan();
    // The application is quitting: a scope change no longer asks for a refresh, and a running scan
    // is cancelled.
    void stopForTermination();

    // The default scan: the storage scan inside the scan lock of the app-group container.
    static ScanRunner defaultScanRunner(QString ownApplication);

signals:
    void latestChanged();
    void previousChanged();
    void hasHomeAccessChanged();
    void isScanningChanged();
    void messageChanged();

private:
    void setMessage(std::optional<QString> message);
    void setScanning(bool scanning);
    void applyScan(quint64 generation, std::optional<ViduzaStorageSnapshot> snapshot, bool cancelled);
    void finishScan();
    void cancelScan();

    std::shared_ptr<DefaultsStore> m_defaults;
    QString m_homePath;
    const Clock& m_clock;
    ScanRunner m_scan;
    QString m_ownApplication;
    std::optional<QString> m_authorizedHome;
    QSet<QUuid> m_visibleObservers;
    std::shared_ptr<Cancellation> m_scanCancellation;
    std::thread m_scanThread;
    quint64 m_generation = 0;
    std::optional<ViduzaStorageCheckoutScope> m_checkoutScope;
    std::optional<ViduzaStorageCheckoutScope> m_scanScope;
    bool m_refreshAfterScopeChange = false;
    std::optional<ViduzaStorageSnapshot> m_latest;
    std::optional<ViduzaStorageSnapshot> m_previous;
    bool m_hasHomeAccess = false;
    bool m_isScanning = false;
    std::optional<QString> m_message;
};

} // namespace velmora
