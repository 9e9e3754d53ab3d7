// The cloud update listener: one task per relay authorization follows the relay's health, thread
// source, completion acknowledgement and speech recipient documents, applies each server snapshot,
// resubscribes after a failure with a back-off of 2 s doubling to 60 s, and ends by itself once its
// relay access is no longer current.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/coordinator/cloud_update_stream.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/relay/codex_speech_records.h"
#include "VelmoraRelay/relay/shared_outcome.h"
#include "VelmoraRelay/relay/velmora_firestore_sync.h"

#include <QCoroTask>

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

using Doc = VelmoraSyncDocument;

// Both waits are in seconds. This one is the wait after a first failure, and the listener returns
// to it as soon as a snapshot comes from the server rather than the cache.
constexpr int kFirstBackoff = 2;
// The doubling is cut here: the waits run 2, 4, 8, 16, 32 and then 60, since 64 is over the limit,
// and stay at 60.
constexpr int kLongestBackoff = 60;

// A handler returns this text as its failure, so an undecodable document drops the subscription
// and shows the text inside the reconnecting message.
QString unreadableDocument()
{
    return localizedText(u"A synced document could not be read.");
}

} // namespace

// What one document handler ended with: the listener goes on, fails with the text, or ends.
struct RelayViewModel::CloudHandling {
    // Empty means the update was dealt with and the next one may follow.
    std::optional<QString> failure;
    // Tested before the failure; it stops the listener with no message and no new subscription.
    bool endsListener = false;
};

// The listener's state of one subscription that the health handler reads and clears.
struct RelayViewModel::CloudListenerState {
    // Starts true for each subscription, so its first server health snapshot reconciles the
    // recovery work before anything is delivered.
    bool needsReconcile = true;
    // Set by a health snapshot from the cache, which makes the next one from the server reconcile
    // again.
    bool sawCachedHealth = false;
};

const QList<VelmoraSyncDocument>& RelayViewModel::cloudListenerDocuments()
{
    static const QList<VelmoraSyncDocument> documents{Doc::threadSource, Doc::completionAcknowledgements,
                                                      Doc::speechRecipients, Doc::statusLiveness};
    return documents;
}

// All or nothing: one value that is not a whole number in the 64-bit range rejects the entire map,
// while an empty object gives an empty map. For example 5 and 5.0 both become 5, but 5.5 or a
// string gives nullopt.
std::optional<QHash<QString, std::int64_t>> RelayViewModel::decodeDoneRevisions(const boost::json::object& stored)
{
    QHash<QString, std::int64_t> revisions;
    revisions.reserve(qsizetype(stored.size()));
    for (const auto& [key, value] : stored) {
        std::int64_t integer = 0;
        if (value.is_int64()) {
            integer = value.get_int64();
        } else if (value.is_uint64() && value.get_uint64() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            // The test above admits only values up to the signed maximum, so this cast keeps the
            // number.
            integer = std::int64_t(value.get_uint64());
        } else if (value.is_double() && std::isfinite(value.get_double()) && std::trunc(value.get_double()) == value.get_double()
                   && std::abs(value.get_double()) < 9.2e18) {
            // The limit of 9.2e18 lies just below 2^63, about 9.223e18; converting a double beyond
            // the signed range would be undefined behaviour.
            integer = std::int64_t(value.get_double());
        } else {
            return std::nullopt;
        }
        revisions.insert(QString::fromUtf8(key.data(), qsizetype(key.size())), integer);
    }
    return revisions;
}

// Starts the listener and hands back its cancellation flag, which is how the caller stops it. The
// coroutine begins running inside this call, up to its first suspension, and its task object is
// dropped because it carries on by itself.
std::shared_ptr<Cancellation> RelayViewModel::listenForCloudUpdates(const VelmoraRelayAuthority::Access& access,
                                                                    const QList<VelmoraSyncDocument>& documents,
                                                                    const BridgePublisher& publisher)
{
    auto task = std::make_shared<Cancellation>();
    // A coordinator that goes away ends its listeners, and with them their subscriptions.
    QObject::connect(this, &QObject::destroyed, [weak = std::weak_ptr<Cancellation>(task)] {
        // Held weakly, so this connection does not keep the flag of a finished listener alive
        // until the coordinator goes.
        if (const auto held = weak.lock())
            held->cancel();
    });
    runCloudListener(QPointer<RelayViewModel>(this), access, documents, publisher, task);
    return task;
}

VelmoraFirestoreSync& RelayViewModel::cloudSync() const
{
    return m_cloudSync ? *m_cloudSync : VelmoraFirestoreSync::shared();
}

// The outer loop makes one subscription per pass and the inner loop takes its items. The
// coordinator can be destroyed, the task cancelled or the access outdated during any co_await, so
// these three are tested again before the coordinator is used after one.
QCoro::Task<void> RelayViewModel::runCloudListener(QPointer<RelayViewModel> owner, VelmoraRelayAuthority::Access listenerAccess,
                                                   QList<VelmoraSyncDocument> listened, BridgePublisher listenerPublisher,
                                                   std::shared_ptr<Cancellation> taskFlag)
{
    // Copies of the parameters; nothing below captures a parameter.
    const QPointer<RelayViewModel> self = owner;
    const VelmoraRelayAuthority::Access access = listenerAccess;
    const QList<VelmoraSyncDocument> documents = listened;
    const BridgePublisher publisher = listenerPublisher;
    const std::shared_ptr<Cancellation> task = taskFlag;
    if (!self)
        co_return;
    Scheduler& scheduler = self->m_scheduler;

    int backoff = kFirstBackoff;
    for (;;) {
        if (!self || task->isCancelled() || !access.isCurrent())
            co_return;
        // A new stream for each pass keeps items of an earlier subscription out of this one.
        auto stream = std::make_shared<CloudUpdateStream>();
        const VelmoraSyncListening listening = self->cloudSync().observe(
            documents, access, {CloudUpdateStream::yielder(stream), CloudUpdateStream::finisher(stream)});
        CloudListenerState state;
        std::optional<QString> failure;

        bool subscribed = true;
        while (subscribed) {
            auto waiting = CloudUpdateStream::next(stream, task);
            const CloudUpdateStream::Item item = co_await std::move(waiting);
            // An item with neither a batch nor an end finishes the listener for good, without the
            // back-off.
            if (!item.batch && !item.end) {
                listening.stop();
                co_return;
            }
            if (item.end) {
                // An end without an error leaves the shown message alone, but the listener still
                // waits and subscribes again.
                if (item.end->error)
                    failure = item.end->error->localizedDescription();
                break;
            }
            for (const VelmoraDeviceSync::Update& update : *item.batch) {
                // Tested for each update, not once per batch, because handling the previous update
                // may have suspended.
                if (!self || task->isCancelled() || !access.isCurrent()) {
                    listening.stop();
                    co_return;
                }
                // Cached snapshots are never applied and do not reset the back-off; a cached
                // health snapshot only leaves its mark for the reconcile.
                if (update.snapshot.isFromCache) {
                    if (update.document == Doc::statusLiveness)
                        state.sawCachedHealth = true;
                    continue;
                }
                // Reset before the handling, so a failing handler is followed by a wait of 2 s
                // even if the last wait was 32 s.
                backoff = kFirstBackoff;
                auto handling = self->applyCloudUpdate(update, access, publisher, &state, task);
                const CloudHandling outcome = co_await std::move(handling);
                // The coordinator may be gone by now, so only locals are touched on this path.
                if (outcome.endsListener) {
                    listening.stop();
                    co_return;
                }
                if (outcome.failure) {
                    failure = outcome.failure;
                    // The break leaves just the batch loop; this flag ends the item loop too, and
                    // the rest of the batch is dropped.
                    subscribed = false;
                    break;
                }
            }
        }
        listening.stop();

        if (failure) {
            if (!self || task->isCancelled() || !access.isCurrent())
                co_return;
            self->assign(self->m_bridgeMessage,
                         localizedFormat(u"Cloud updates interrupted. Reconnecting: %@", {*failure}));
        }
        const int waited = backoff;
        auto sleeping = sleepUnlessCancelled(scheduler, std::chrono::seconds(waited), task);
        co_await std::move(sleeping);
        if (!self || task->isCancelled() || !access.isCurrent())
            co_return;
        // Doubled after the sleep, so the first wait is the full first step and not twice it.
        backoff = std::min(2 * waited, kLongestBackoff);
    }
}

// Handles one server snapshot. A missing document is a valid state with its own meaning in each
// case, whereas an unreadable one is a failure and leaves the stored state as it was.
QCoro::Task<RelayViewModel::CloudHandling> RelayViewModel::applyCloudUpdate(VelmoraDeviceSync::Update given,
                                                                            VelmoraRelayAuthority::Access givenAccess,
                                                                            BridgePublisher givenPublisher,
                                                                            CloudListenerState* listenerState,
                                                                            std::shared_ptr<Cancellation> taskFlag)
{
    const VelmoraDeviceSync::Update update = given;
    const VelmoraRelayAuthority::Access access = givenAccess;
    const BridgePublisher publisher = givenPublisher;
    // Points into the listener's coroutine frame, which stays alive while it awaits this handler.
    CloudListenerState* const state = listenerState;
    const std::shared_ptr<Cancellation> task = taskFlag;
    const QPointer<RelayViewModel> self(this);
    // To be asked after a co_await and before any member is used, since this object may have been
    // destroyed meanwhile.
    const auto lost = [&self, &access, &task] { return !self || task->isCancelled() || !access.isCurrent(); };
    const std::optional<QByteArray>& data = update.snapshot.data;

    switch (update.document) {
    case Doc::statusLiveness: {
        if (state->needsReconcile || state->sawCachedHealth) {
            auto reconciling = publisher.reconcileRecovery();
            const BridgePublisher::Result<void> reconciled = co_await std::move(reconciling);
            // Both flags are cleared even when the reconcile failed, so it is not repeated for
            // every health snapshot; a new subscription or a cached snapshot brings it back.
            state->needsReconcile = false;
            state->sawCachedHealth = false;
            // A failed reconcile is only reported; the document is still decoded and its work
            // delivered, and the subscription stays.
            if (!reconciled) {
                if (lost())
                    co_return CloudHandling{std::nullopt, true};
                assign(m_bridgeMessage, localizedText(u"Couldn’t reconcile device delivery work. Use Refresh to retry."));
            }
            if (lost())
                co_return CloudHandling{std::nullopt, true};
        }
        state->sawCachedHealth = false;
        if (!data)
            co_return CloudHandling{};
        const auto work = json::decodeJson<VelmoraSyncWork>(*data);
        if (!work)
            co_return CloudHandling{unreadableDocument(), false};
        deliverDeviceUpdates(*work, publisher, 0, std::nullopt);
        co_return CloudHandling{};
    }
    case Doc::threadSource: {
        // The synced source wins while it is valid. With no document, an expired one or one
        // without a value, this device publishes its own source instead.
        bool publishLocal = !data;
        if (data) {
            const auto synced = json::decodeJson<VelmoraSyncValue<CodexThreadSource>>(*data);
            if (!synced)
                co_return CloudHandling{unreadableDocument(), false};
            // An expiry equal to the current time counts as expired: with expiry 1000, the value
            // is adopted at 999 but replaced at 1000.
            if (!(m_clock.nowSecondsSinceEpoch() < synced->effectiveExpiry()) || !synced->value) {
                publishLocal = true;
            } else {
                // An equal value needs neither adoption nor a refresh.
                if (*synced->value != m_threadSource)
                    applyRemoteThreadSource(*synced->value);
                co_return CloudHandling{};
            }
        }
        if (publishLocal) {
            auto sending = publisher.setThreadSource(m_threadSource);
            const BridgePublisher::Result<void> sent = co_await std::move(sending);
            if (!sent)
                co_return CloudHandling{localizedDescription(sent.error()), false};
        }
        co_return CloudHandling{};
    }
    case Doc::completionAcknowledgements: {
        std::optional<VelmoraCompletionReceipts> receipts;
        if (data) {
            auto decoded = json::decodeJson<VelmoraCompletionReceipts>(*data);
            if (!decoded)
                co_return CloudHandling{unreadableDocument(), false};
            receipts = std::move(*decoded);
        }
        m_receiptSnapshot = receipts;
        // Without a document the acknowledgements are cleared. The setter also rebuilds the
        // published task list and board, so the receipts are stored first.
        setAcknowledgedCompletions(receipts ? receipts->latestCompletions(m_clock.nowSecondsSinceEpoch())
                                            : QHash<QString, std::int64_t>());
        co_return CloudHandling{};
    }
    case Doc::speechRecipients: {
        QList<CodexSpeechRecipient> recipients;
        if (data) {
            auto decoded = json::decodeJson<CodexSpeechRecipientList>(*data);
            if (!decoded)
                co_return CloudHandling{unreadableDocument(), false};
            recipients = decoded->recipients;
        }
        // A fixed order by device lets the same recipients in another order compare as an
        // unchanged list.
        std::stable_sort(recipients.begin(), recipients.end(),
                         [](const CodexSpeechRecipient& a, const CodexSpeechRecipient& b) { return a.deviceID < b.deviceID; });
        if (m_speechUploads) {
            // The controller skips an unchanged list and syncs the keys of a changed one when
            // ready; a failure of that sync is its own to retry.
            auto syncing = m_speechUploads->applyStreamedRecipients(recipients);
            co_await std::move(syncing);
        }
        co_return CloudHandling{};
    }
    default:
        break;
    }
    co_return CloudHandling{};
}

void RelayViewModel::applyRemoteThreadSource(CodexThreadSource source)
{
    // Adopted before the refresh, which reads the current source to choose between the pinned
    // threads and the client's own listing.
    adoptThreadSource(source);
    if (m_isConnected)
        requestCodexThreadRefresh();
}

} // namespace velmora
