// The clean-up state written in the background while the clean-up page is not shown: unforced only
// when it differs from the last one written, at most once a minute (a change within the minute is
// written when it is over), written to the file on a thread of its own, and the removal ledger
// reconciled after every scan and kept in the defaults.

#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"

#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/worktrees/velmora_worktree_category_store.h"

#include <mutex>
#include <optional>
#include <utility>

namespace velmora {

namespace {

QString ledgerKey()
{
    return QString::fromLatin1(TidewardenRemovalLedger::defaultsKey);
}

const QLoggingCategory& worktreeLog()
{
    return logCategory("velmora.worktrees");
}

} // namespace

void RelayWorktreeOrchestrator::publishBackgroundViduzaState(bool force, qint64 atEpochMilliseconds)
{
    const RelayViewModel* c = coordinator();
    if (!c || c->m_isTerminating || c->m_qa || m_viduzaPageIsVisible)
        return;
    const VelmoraWorktreeCategoryStore& categories = m_categories ? *m_categories : VelmoraWorktreeCategoryStore::shared();
    // Whole seconds, the fraction dropped (toward zero).
    VelmoraViduzaStateSnapshot snapshot =
        VelmoraViduzaStateSnapshot::capture(atEpochMilliseconds / 1000, false, c->m_worktreeInventory, m_removedWorktrees, m_scanProgress,
                                            categories.categoriesByWorktreeID());
    if (!force) {
        if (m_lastPublished) {
            // Only the time of the capture differs: the written state stands.
            const std::int64_t capturedAt = std::exchange(snapshot.capturedAtEpochSeconds, m_lastPublished->capturedAtEpochSeconds);
            const bool unchanged = snapshot == *m_lastPublished;
            snapshot.capturedAtEpochSeconds = capturedAt;
            if (unchanged) {
                m_publicationPending = false;
                return;
            }
        }
        if (m_lastPublicationAt && atEpochMilliseconds - *m_lastPublicationAt < publicationIntervalSeconds * 1000) {
            if (!m_publicationPending) {
                m_publicationPending = true;
                rearmWatch();
            }
            return;
        }
    }
    if (m_stateSink)
        m_stateSink(snapshot);
    else
        writeViduzaState(snapshot, QStringLiteral("Could not publish background Viduza state: %1"));
    // A failed write counts too: the next unforced attempt waits a minute, and then only a change
    // is written.
    m_lastPublicationAt = atEpochMilliseconds;
    m_lastPublished = std::move(snapshot);
    m_publicationPending = false;
}

// The newest write asked for and not yet started: the writer takes it under the lock.
struct RelayWorktreeOrchestrator::PendingStateWrite {
    std::mutex mutex;
    std::optional<std::pair<VelmoraViduzaStateSnapshot, QString>> next;
};

void RelayWorktreeOrchestrator::writeViduzaState(VelmoraViduzaStateSnapshot snapshot, QString failureFormat)
{
    if (!m_stateWriter) {
        m_pendingStateWrite = std::make_shared<PendingStateWrite>();
        m_stateWriter = std::make_unique<SerialQueue>(QStringLiteral(".viduza-state"));
    }
    {
        const std::lock_guard lock(m_pendingStateWrite->mutex);
        const bool queued = m_pendingStateWrite->next.has_value();
        m_pendingStateWrite->next.emplace(std::move(snapshot), std::move(failureFormat));
        // A write already queued and not started takes this one's place.
        if (queued)
            return;
    }
    m_stateWriter->async([pending = m_pendingStateWrite, publisher = m_statePublisher] {
        std::optional<std::pair<VelmoraViduzaStateSnapshot, QString>> write;
        {
            const std::lock_guard lock(pending->mutex);
            write.swap(pending->next);
        }
        if (!write)
            return;
        if (const Expected<void> published = publisher.publish(write->first); !published)
            log(worktreeLog(), LogLevel::Warning, {{QStringLiteral("message"), write->second.arg(published.error().message)}});
    });
}

void RelayWorktreeOrchestrator::waitForViduzaStateWrites()
{
    if (m_stateWriter)
        m_stateWriter->sync([] { });
}

void RelayWorktreeOrchestrator::loadRemovalLedger()
{
    const std::optional<boost::json::value> stored = m_defaults->value(ledgerKey());
    if (!stored)
        return;
    const std::optional<QByteArray> data = m_defaults->data(ledgerKey());
    if (data) {
        if (auto decoded = json::decodeJson<TidewardenRemovalLedger>(*data)) {
            m_ledger = *decoded;
            m_removedWorktrees = m_ledger.removed;
            return;
        }
    }
    // Written by another version, or damaged: kept as it is until it can be set aside.
    m_unreadableLedger = *stored;
    log(worktreeLog(), LogLevel::Warning, {{QStringLiteral("event"), "removalLedgerUnreadable"}});
}

void RelayWorktreeOrchestrator::updateRemovalLedger(const VelmoraWorktreeInventory& inventory, const QList<QUrl>& roots)
{
    const TidewardenRemovalLedger before = m_ledger;
    m_ledger.setRootPaths(normalizedPaths(roots));
    QStringList rootPaths;
    for (const QUrl& root : roots)
        rootPaths.append(root.toLocalFile());
    m_ledger.reconcile(inventory, nowSeconds(), rootPaths, *m_probe);
    if (m_ledger == before)
        return;
    if (m_removedWorktrees != m_ledger.removed) {
        m_removedWorktrees = m_ledger.removed;
        emit stateChanged();
    }
    saveRemovalLedger();
}

void RelayWorktreeOrchestrator::saveRemovalLedger()
{
    const Expected<QByteArray> encoded = json::encodeJson(m_ledger);
    if (!encoded)
        return;
    if (m_unreadableLedger) {
        // The history this version cannot read is set aside once, under a key of its own; an
        // earlier copy there is never replaced.
        QString backupKey = QString::fromLatin1(ledgerBackupKey);
        if (const auto existing = m_defaults->value(backupKey); existing && *existing != *m_unreadableLedger)
            backupKey += QLatin1Char('.') + QString::number(nowSeconds());
        if (const Expected<void> kept = m_defaults->set(backupKey, *m_unreadableLedger); !kept) {
            log(worktreeLog(), LogLevel::Warning,
                {{QStringLiteral("event"), "removalLedgerNotSetAside"}, {QStringLiteral("error"), kept.error().message}});
            return;
        }
        m_unreadableLedger.reset();
    }
    if (const Expected<void> saved = m_defaults->set(ledgerKey(), *encoded); !saved)
        log(worktreeLog(), LogLevel::Warning, {{QStringLiteral("event"), "removalLedgerNotSaved"}, {QStringLiteral("error"), saved.error().message}});
}

void RelayWorktreeOrchestrator::clearRemovedWorktrees()
{
    m_ledger.removed.clear();
    if (!m_removedWorktrees.isEmpty()) {
        m_removedWorktrees.clear();
        emit stateChanged();
        publishBackgroundViduzaState(false, nowMilliseconds());
    }
    saveRemovalLedger();
}

} // namespace velmora
