// The relay binding: the relay lifecycle's resume and suspend handlers, the remote sync (the
// publication recovery's handlers, the stored done marks and the cloud document listener) and its
// stop.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/device_context_digest.h"
#include "VelmoraRelay/relay/velmora_relay_lifecycle.h"

#include <QCoroTask>

#include <boost/json.hpp>

namespace velmora {

namespace {

// Followed by the relay scope's storage identifier, or by "local" when no scope is proven, so each
// scope keeps its own marks.
constexpr char kDoneRevisionsPrefix[] = "velmora.localWorkflowDoneRevisions.";

// The lifecycle as the provider connection asks it to unbind.
class AttachedLifecycleControl final : public RelayLifecycleControl {
public:
    explicit AttachedLifecycleControl(VelmoraRelayLifecycle* lifecycle) : m_lifecycle(lifecycle) { }
    void disconnect(const QString& statusMessage) override
    {
        if (m_lifecycle)
            m_lifecycle->disconnect(statusMessage);
    }

private:
    // A guarded pointer: once the lifecycle is destroyed, disconnect does nothing.
    QPointer<VelmoraRelayLifecycle> m_lifecycle;
};

// The stored done marks when every value is a whole number; otherwise none at all.
QHash<QString, std::int64_t> storedDoneRevisions(const DefaultsStore& defaults, const QString& key)
{
    const std::optional<boost::json::value> stored = defaults.value(key);
    if (!stored || !stored->is_object())
        return {};
    return RelayViewModel::decodeDoneRevisions(stored->as_object()).value_or(QHash<QString, std::int64_t>());
}

} // namespace

// Registers for later changes and then runs the matching handler once for the state the lifecycle
// is in now. A null lifecycle leaves an existing binding untouched.
void RelayViewModel::attach(VelmoraRelayLifecycle* relayLifecycle)
{
    if (!relayLifecycle)
        return;
    m_attachedLifecycle = relayLifecycle;
    m_attachedLifecycleControl = std::make_unique<AttachedLifecycleControl>(relayLifecycle);
    // A plain pointer into the control owned by the line above, so the two must be replaced
    // together.
    m_relayLifecycle = m_attachedLifecycleControl.get();

    QPointer<RelayViewModel> self(this);
    QPointer<VelmoraRelayLifecycle> lifecycle(relayLifecycle);
    VelmoraRelayLifecycle::Observer observer;
    // The observer holds guarded pointers because the lifecycle keeps it and may outlive the
    // coordinator.
    observer.suspend = [self, lifecycle] {
        if (self && lifecycle)
            self->relayBindingDidSuspend();
    };
    observer.resume = [self](const VelmoraRelayConnection& connection) {
        if (self)
            self->relayConnectionDidResume(connection);
    };
    relayLifecycle->addObserver(std::move(observer));

    if (const std::optional<VelmoraRelayConnection>& active = relayLifecycle->activeConnection())
        relayConnectionDidResume(*active);
    else
        relayBindingDidSuspend();
}

// Takes over the connection's address and credential everywhere they are kept before anything
// restarts, so that the Codex connection comes up with the new values.
void RelayViewModel::relayConnectionDidResume(const VelmoraRelayConnection& connection)
{
    m_claudeUsageStore->setRelayContext(deviceContextDigest(connection.bridgeURL, connection.credential));
    assign(m_authorizedConnection, std::optional<RelayConnection>(RelayConnection{connection.bridgeURL, connection.credential}));
    // Only the credential and the address are exchanged; without a configuration there is nothing
    // to update.
    if (m_currentConfiguration)
        m_currentConfiguration = m_currentConfiguration->withCredential(connection.credential, connection.bridgeURL);
    m_bridgeURL = connection.bridgeURL;
    m_credential = connection.credential;
    configureSpeechUploads(m_bridgeURL, m_credential);
    // The relay status tells the binding at once; what it said before (relaying not set up, sign
    // in) no longer holds, and the first publication's result replaces this one.
    if (m_attachedLifecycle)
        assign(m_bridgeMessage, m_attachedLifecycle->statusMessage());
    // The next state is published in full, whatever changed.
    m_lastSpeechRecipientSyncAt.reset();
    m_lastAttemptedPhaseSignature.reset();
    m_lastAttemptedUsage.reset();
    m_lastAttemptedUsageByProvider.reset();
    m_lastPublishAttemptAt.reset();
    // Restarted without delay, but only when a connection is wanted; a resume alone does not open
    // one.
    if (m_wantsConnection)
        restartCodexConnection(QStringLiteral("Relay owner verified."), std::chrono::milliseconds(0));
}

// Undoes what belongs to the relay connection: the sync and the uploads stop first, then the
// values tied to it are cleared, and the published state is refreshed last so that views see the
// result as a whole. Without an attached lifecycle it does nothing.
void RelayViewModel::relayBindingDidSuspend()
{
    if (!m_attachedLifecycle)
        return;
    stopRemoteSync();
    cancelSpeechUploads();
    assign(m_speechUploadsEnabled, false);
    assign(m_isUpdatingSpeechConsent, false);
    m_speechFinalResponseCache.clear();
    assign(m_resetSnapshot, std::optional<VelmoraResetWidgetStorage::Snapshot>());
    m_lastSpeechRecipientSyncAt.reset();
    assign(m_authorizedConnection, std::optional<RelayConnection>());
    m_acknowledgedCompletions.clear();
    m_boardDoneRevisions.clear();
    cancelPublication(false);
    assign(m_bridgeMessage, m_attachedLifecycle->statusMessage());
    refreshPublishedState();
}

// Can be called repeatedly: the same authorization keeps the running sync, a different one
// replaces it, and a missing endpoint or publisher stops it.
void RelayViewModel::startRemoteSync()
{
    if (m_isTerminating)
        return;
    if (!bridgeEndpoint()) {
        stopRemoteSync();
        return;
    }
    const std::optional<BridgePublisher> publisher = currentBridgePublisher();
    if (!publisher) {
        stopRemoteSync();
        return;
    }
    // Relies on currentBridgePublisher returning only publishers that carry an authorization.
    const VelmoraRelayAuthority::Access access = *publisher->authorization();
    if (m_remoteSyncScopeID && *m_remoteSyncScopeID == access.scope.authorizationID)
        return;
    // Must come before the new scope is stored, because stopping also clears the scope ID.
    stopRemoteSync();
    m_remoteSyncScopeID = access.scope.authorizationID;

    // The handlers and the stored done marks are in place before the listener starts, so its
    // updates meet the marks of this scope.
    installDeliveryRecoveryHandlers(*publisher);

    setBoardDoneRevisions(
        storedDoneRevisions(*m_defaults, QString::fromLatin1(kDoneRevisionsPrefix) + access.scope.storageIdentifier()));

    // The listener's cancellation flag is kept so that stopRemoteSync can end it.
    m_remoteSyncTasks.append(listenForCloudUpdates(access, cloudListenerDocuments(), *publisher));
}

void RelayViewModel::stopRemoteSync()
{
    // Cancelling only sets the shared flags; each listener has to notice its own. With no sync
    // running the loop does nothing, so an extra stop does no harm.
    for (const std::shared_ptr<Cancellation>& task : std::as_const(m_remoteSyncTasks))
        task->cancel();
    m_remoteSyncTasks.clear();
    m_remoteSyncScopeID.reset();
    clearReceiptSnapshot();
}

QString RelayViewModel::doneRevisionsKey() const
{
    const std::optional<VelmoraRelayScope> scope = provenRelayScope(*m_relayAuthority);
    // With a proven scope this is the same form of key that startRemoteSync reads, so marks stored
    // under it are found again at the next start for that scope.
    return QString::fromLatin1(kDoneRevisionsPrefix) + (scope ? scope->storageIdentifier() : QStringLiteral("local"));
}

} // namespace velmora
