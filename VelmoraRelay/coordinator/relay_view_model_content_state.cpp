// Content state publication: the displayed content state built from the coordinator's fields
// whenever a part it is made of is published anew, written for the desktop widgets on every
// publication and queued for the other devices when it changed, and the publication reset.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/model/codex_usage_reset_markers.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/provider_usage/additional_usage_records.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/relay/velmora_product_event.h"
#include "VelmoraRelay/relay/velmora_relay_lifecycle.h"
#include "VelmoraRelay/relay/velmora_sync_diagnostics.h"

#include <QCoroTask>

#include <algorithm>

namespace velmora {

QList<TaskPhaseSignature> TaskPhaseSignature::of(const QList<CodexTaskSnapshot>& tasks)
{
    QList<TaskPhaseSignature> signature;
    signature.reserve(tasks.size());
    for (const CodexTaskSnapshot& task : tasks)
        signature.append({task.id, task.phase});
    std::stable_sort(signature.begin(), signature.end(),
                     [](const TaskPhaseSignature& a, const TaskPhaseSignature& b) { return a.id < b.id; });
    return signature;
}

namespace {

// Whether the two states (and their credits) differ in content. Credits count only when the new
// state has them; a state whose comparison form cannot be made counts as changed.
bool contentChanged(const std::optional<VelmoraContentState>& previous, const VelmoraContentState& current,
                    const std::optional<CodexResetCreditsSnapshot>& previousCredits,
                    const std::optional<CodexResetCreditsSnapshot>& credits)
{
    if (!previous)
        return true;
    const std::optional<QByteArray> before = previous->comparisonData();
    const std::optional<QByteArray> now = current.comparisonData();
    if (!before || !now || *before != *now)
        return true;
    if (credits)
        return !credits->matchesContent(previousCredits);
    return false;
}

} // namespace

const BridgePublisher::Services& RelayViewModel::bridgeServices()
{
    if (!m_bridgeServices)
        m_bridgeServices = BridgePublisher::Services::shared();
    return *m_bridgeServices;
}

std::optional<QUrl> RelayViewModel::bridgeEndpoint() const
{
    const QString trimmed = m_bridgeURL.trimmed();
    const qsizetype colon = trimmed.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    // The scheme exactly as written: QUrl would fold its case.
    const QStringView scheme = QStringView(trimmed).left(colon);
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (scheme == u"https")
        return url;
    // Plain http carries the device credential in clear: only for a bridge on this computer's
    // loopback address.
    if (scheme == u"http" && url.host() == QLatin1String("127.0.0.1"))
        return url;
    return std::nullopt;
}

std::optional<BridgePublisher> RelayViewModel::currentBridgePublisher()
{
    const std::optional<QUrl> endpoint = bridgeEndpoint();
    if (!endpoint)
        return std::nullopt;
    std::optional<BridgePublisher> publisher =
        BridgePublisher::make(endpoint->toString(), m_credential, *m_relayAuthority, bridgeServices());
    if (!publisher || !publisher->authorization() || !m_relayAuthority->isCurrent(publisher->authorization()->scope))
        return std::nullopt;
    return publisher;
}

const VelmoraContentState& RelayViewModel::buildDisplayedState()
{
    QMap<QString, CodexUsageSnapshot> usageByProvider;
    if (m_additionalUsage)
        for (const AdditionalUsageProvider provider : additional_usage_provider::allCases())
            usageByProvider.insert(rawValue(provider), m_additionalUsage->usageSnapshot(rawValue(provider)));
    usageByProvider.insert(rawValue(AgentProvider::grok), m_grokUsage);
    usageByProvider.insert(rawValue(AgentProvider::claude), usageSnapshot(AgentProvider::claude));

    QStringList enabledProviders;
    for (const AgentProvider provider : agent_provider::allCases())
        if (isProviderEnabled(provider))
            enabledProviders.append(rawValue(provider));

    std::optional<CodexResetSignalSnapshot> signal;
    std::optional<CodexResetCreditsSnapshot> credits;
    if (m_resetSnapshot) {
        signal = m_resetSnapshot->signal;
        credits = m_resetSnapshot->credits;
    }
    VelmoraContentStateDetails details;
    details.usageResetMarkers = CodexUsageResetMarkers::make(signal, credits, nowEpochSeconds());
    details.generatedAtEpochSeconds = nowEpochSeconds();
    details.usage = m_usage;
    details.usageByProvider = usageByProvider;
    details.enabledProviderIDs = enabledProviders;
    // The roster and the legacy list as merged, cut and marked read: taken as they stand.
    VelmoraContentState state(m_tasks, m_legacyTasks, details);

    const bool changed = contentChanged(m_displayedState, state, std::nullopt, std::nullopt);
    m_displayedState = std::move(state);
    writeDisplayedState();
    if (changed)
        emit displayedStateChanged();
    return *m_displayedState;
}

void RelayViewModel::publishState(bool explicitRefresh)
{
    if (m_loops) {
        m_loops->publishState(*this, explicitRefresh);
        return;
    }
    if (m_isTerminating)
        return;

    // Isolated QA.
    if (m_qa && m_qa->allowsProviderSetup)
        return;
    if (m_qa) {
        const QString message = QStringLiteral("Personal providers are disabled in isolated QA.");
        m_codexTasks.clear();
        m_grokTasks.clear();
        m_claudeTasks.clear();
        assign(m_usage, CodexUsageSnapshot::unavailable(message, nowEpochSeconds()));
        assign(m_grokUsage, CodexUsageSnapshot::unavailable(AgentProvider::grok, message, nowEpochSeconds()));
    }

    // The state, and the milestone it may reach.
    std::optional<CodexResetCreditsSnapshot> credits;
    if (m_resetSnapshot)
        credits = m_resetSnapshot->credits;
    const VelmoraContentState state = buildDisplayedState();
    if (!m_qa) {
        QList<CodexUsageSnapshot> usage{*state.usage};
        usage.append(state.usageByProvider->values());
        if (hasProductValue(m_tasks, usage)) {
            VelmoraFunnelMeasurement& funnel = m_funnelMeasurement ? *m_funnelMeasurement : VelmoraFunnelMeasurement::shared();
            funnel.recordOnce(VelmoraProductEvent::productValueReady);
        }
    }

    // This computer's own displays (the window, the tray, the desktop widgets) need no relay.
    if (m_attachedLifecycle)
        m_attachedLifecycle->writeDesktopWidgetDisplay(state);

    // Relay configuration and access: only what goes to the other devices waits for them.
    if (!bridgeEndpoint()) {
        assign(m_bridgeMessage, m_bridgeURL.trimmed().isEmpty() ? localizedText(u"Relaying to other devices is not set up.")
                                                                : localizedText(u"Bridge configuration is invalid"));
        return;
    }
    std::optional<BridgePublisher> publisher = currentBridgePublisher();
    if (!publisher)
        return;
    const VelmoraRelayScope& scope = publisher->authorization()->scope;
    if (m_publicationScope != scope) {
        cancelPublication(false);
        m_publicationScope = scope;
    }

    // Change detection.
    const QList<TaskPhaseSignature> signature = TaskPhaseSignature::of(state.presentedRosterTasks(nowEpochSeconds()));
    const bool phaseChanged = explicitRefresh || !m_lastAttemptedPhaseSignature || *m_lastAttemptedPhaseSignature != signature;
    const bool changed = contentChanged(m_lastAttemptedState, state, m_lastAttemptedCredits, credits);

    VelmoraSyncDiagnostics& diagnostics = syncDiagnostics();
    std::optional<std::int64_t> observation;
    if (diagnostics.enabled) {
        observation = ++diagnostics.publicationObservation;
        const VelmoraPublicationAttribution observed(*observation, m_lastAttemptedState ? &*m_lastAttemptedState : nullptr,
                                                     state, m_lastAttemptedCredits, credits, explicitRefresh, changed);
        const bool unchanged = !changed && !explicitRefresh && m_lastAttemptedState;
        diagnostics.recordPublication(unchanged ? VelmoraSyncDiagnostics::PublicationStage::unchanged
                                                : VelmoraSyncDiagnostics::PublicationStage::observed,
                                      observed);
    }
    if (!changed && !explicitRefresh && m_lastPublishAttemptAt)
        return;

    // Recording and enqueueing.
    m_lastAttemptedState = state;
    m_lastAttemptedCredits = credits;
    m_lastPublishAttemptAt = now();
    m_lastAttemptedPhaseSignature = signature;
    m_lastAttemptedUsage = state.usage;
    m_lastAttemptedUsageByProvider = state.usageByProvider;

    std::optional<VelmoraPublicationAttribution> attribution;
    if (observation)
        attribution = VelmoraPublicationAttribution(
            *observation, m_lastPublishedStatus ? &*m_lastPublishedStatus : nullptr, state, m_lastPublishedCredits, credits,
            explicitRefresh, contentChanged(m_lastPublishedStatus, state, m_lastPublishedCredits, credits));

    if (explicitRefresh) {
        // The outcome is the recovery's own; nothing waits for it here.
        (void)publisher->resumeRecovery();
    }

    const bool wasWaiting = !m_publicationQueue.pending.empty();
    m_publicationQueue.enqueue(PendingRelayPublication{*publisher, state, credits, attribution, explicitRefresh},
                               phaseChanged || changed, explicitRefresh);
    if (diagnostics.enabled)
        diagnostics.recordPublication(wasWaiting ? VelmoraSyncDiagnostics::PublicationStage::replaced
                                                 : VelmoraSyncDiagnostics::PublicationStage::queued,
                                      attribution);
    startPublicationTask();
}

void RelayViewModel::cancelPublication(bool keepingScope)
{
    if (m_loops)
        m_loops->cancelPublication(*this, keepingScope);
    // A new revision ends the running task; the waiting entries and what the bridge accepted last
    // are forgotten.
    resetPublicationTask();
    // Delivery work survives a pause only while the authority still holds a proven scope.
    if (!keepingScope || !provenRelayScope(*m_relayAuthority))
        resetDeviceUpdateDelivery();
    m_lastAttemptedState.reset();
    m_lastAttemptedCredits.reset();
    m_lastPublishedBoardSnapshot.reset();
    m_lastPublishedBoardData.reset();
    m_lastPublishedBoardRevision.reset();
    if (!keepingScope) {
        m_publicationQueue = RelayPublicationQueue();
        m_publicationScope.reset();
        m_lastPublishedBoardWasTruncated.reset();
        m_lastPublishedWorktreeInventory.reset();
    }
}

} // namespace velmora
