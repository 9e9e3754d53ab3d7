// The provider connection: the checks before connecting, the reset of per-connection state, the
// start of the shared Codex app-server connection and how its callbacks are accepted.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/relay/velmora_relay_scope.h"

#include <QPointer>
#include <QUrl>

namespace velmora {

namespace {

// Whether the relay binding the lifecycle verified differs from the one being connected.
bool bindingChanged(const RelayConnection& authorized, const RelayLaunchConfiguration& configuration)
{
    // Endpoints are compared in normalized form, so a mere difference in spelling that normalizing
    // removes is no change. Two URLs that both fail to normalize compare equal, and the credential
    // then decides.
    const std::optional<QString> held = VelmoraRelayScope::normalizedEndpoint(authorized.bridgeURL);
    const std::optional<QString> wanted = VelmoraRelayScope::normalizedEndpoint(configuration.bridgeURL);
    if (held != wanted)
        return true;
    return authorized.credential != configuration.credential;
}

// An http or https URL (the scheme exactly as written) after trimming.
bool isValidBridgeURL(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype colon = trimmed.indexOf(u':');
    if (colon <= 0)
        return false;
    const QStringView scheme = QStringView(trimmed).left(colon);
    if (scheme != u"https" && scheme != u"http")
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

} // namespace

// Sets up every enabled provider, not only Codex: Grok, Claude and polling start first, and the
// Codex app-server connection comes last because it has its own conditions. An invalid bridge URL
// only sets a message, while a missing Codex helper stops the call.
void RelayViewModel::connect(const RelayLaunchConfiguration& configuration)
{
    if (disablesPersonalProviders())
        return;

    if (m_authorizedConnection && bindingChanged(*m_authorizedConnection, configuration) && m_relayLifecycle)
        m_relayLifecycle->disconnect(localizedText(u"Account connection changed. Sign in again before publishing resumes."));

    // The bridge carries the picture to the other devices only: without a usable one the agents
    // still connect here and the relay steps stay off (publication says why).
    if (!(m_qa && m_qa->allowsProviderSetup) && !configuration.bridgeURL.trimmed().isEmpty()
        && !isValidBridgeURL(configuration.bridgeURL))
        assign(m_connectionMessage, localizedText(u"Enter a valid bridge URL first."));
    // Returns before any field of the connection is replaced, so the earlier configuration and
    // reader stay as they were.
    if (m_isCodexEnabled && configuration.codexPath.isEmpty()) {
        assign(m_connectionMessage, localizedText(u"The signed Codex helper is missing from this build."));
        return;
    }

    m_currentConfiguration = configuration;
    m_wantsConnection = true;

    // The new reader takes over the server turns while m_sessionStateReader still holds the old
    // one; assigning the member first would lose them. The board state is reset afterwards, so it
    // is built on the finished reader.
    CodexSessionStateReader reader = configuration.codexHomeURL
                                         ? CodexSessionStateReader(configuration.codexHomeURL->toLocalFile())
                                         : standardSessionStateReader();
    // A turn that was running in the app-server this connection replaces ended with it, and so did
    // one running in the app-server of an earlier run of the program.
    reader.carryServerTurns(m_sessionStateReader);
    reader.rememberServerTurnsIn(m_serverTurnMemory);
    m_sessionStateReader = reader;
    resetBoardSessionState(m_sessionStateReader);

    // bridgeEndpoint and currentBridgePublisher read these two fields, so publications from here
    // on use the new binding.
    m_bridgeURL = configuration.bridgeURL;
    m_credential = configuration.credential;
    assign(m_resetSnapshot, std::optional<VelmoraResetWidgetStorage::Snapshot>());
    m_lastUsageRequestAt.reset();
    m_lastGrokUsageRequestAt.reset();
    m_lastClaudeUsageRefreshCheckAt.reset();

    startGrok(configuration.grokPath, configuration.grokHomeURL, false);

    if (m_isClaudeEnabled && configuration.claudeHomeURL)
        startClaudeObserver(*configuration.claudeHomeURL);
    else
        assign(m_claudeMessage, m_isClaudeEnabled ? localizedText(u"Claude Code needs .claude directory access.")
                                                  : localizedText(u"Claude Code is disabled"));

    startPolling();
    refreshClaudeUsageIfDue();

    // Calling connect again while Codex is connected or connecting refreshes the other providers
    // and the configuration but leaves the running Codex attempt alone.
    if (!m_isCodexEnabled || !configuration.codexHomeURL || m_isConnected || m_isConnecting)
        return;

    assign(m_usage, CodexUsageSnapshot::unavailable(QStringLiteral("Waiting for Codex account usage."), nowEpochSeconds()));
    // A fresh id for each attempt lets the gate tell its callbacks from those of earlier ones. It
    // is set before the callbacks are installed and the client starts, so even an immediate answer
    // finds its id in place.
    const QUuid id = QUuid::createUuid();
    m_resetCreditsConnectionGate.currentID = id;
    assign(m_isConnecting, true);
    assign(m_connectionMessage, localizedText(u"Starting the shared Codex app-server…"));
    installCodexCallbacks(id);

    QPointer<RelayViewModel> self(this);
    // The result passes the same gate as the other callbacks: if another attempt or a disconnect
    // has replaced the id by the time it reaches the main thread, it is dropped.
    m_clients.codex->connect(configuration.codexPath, configuration.appServerPort, configuration.codexHomeURL->toLocalFile(),
                             [self, id](const RelayCodexClient::ConnectResult& result) {
                                 onMainThread(
                                     self, [id](RelayViewModel& c) { return c.m_resetCreditsConnectionGate.accepts(id); },
                                     [result](RelayViewModel& c) { c.applyCodexConnectResult(result); });
                             });
}

// Replaces the client's handlers with ones bound to this connection's id. The check runs on the
// main thread just before the payload is applied, not when the client calls, so a payload queued
// before a disconnect is dropped too.
void RelayViewModel::installCodexCallbacks(const QUuid& id)
{
    QPointer<RelayViewModel> self(this);
    // Each callback copies its payload and hops to the main thread, where it counts only while
    // the gate still names this connection.
    const auto accepted = [id](RelayViewModel& c) { return c.m_resetCreditsConnectionGate.accepts(id); };
    const auto hop = [self, accepted](std::function<void(RelayViewModel&)> apply) {
        onMainThread(self, accepted, std::move(apply));
    };
    m_clients.codex->setOnThreads([hop](const QList<CodexRuntimeThread>& threads) {
        hop([threads](RelayViewModel& c) { c.handleCodexThreads(threads); });
    });
    m_clients.codex->setOnBoardThreads([hop](const QList<CodexRuntimeThread>& threads, bool truncated) {
        hop([threads, truncated](RelayViewModel& c) { c.handleCodexBoardThreads(threads, truncated); });
    });
    m_clients.codex->setOnUsage([hop](const CodexUsageSnapshot& usage) {
        hop([usage](RelayViewModel& c) { c.handleCodexUsage(usage); });
    });
    m_clients.codex->setOnResetCredits([hop](const CodexResetCreditsSnapshot& credits) {
        hop([credits](RelayViewModel& c) { c.handleResetCredits(credits); });
    });
    m_clients.codex->setOnDisconnect([hop](const QString& message) {
        hop([message](RelayViewModel& c) { c.handleCodexDisconnect(message); });
    });
}

// Reached only through the gate, so the result belongs to the current attempt. Success clears the
// retry count; failure leaves it as it is and schedules another attempt.
void RelayViewModel::applyCodexConnectResult(const RelayCodexClient::ConnectResult& result)
{
    assign(m_isConnecting, false);
    if (!result) {
        // With no current id, late callbacks of the failed attempt are no longer accepted.
        m_resetCreditsConnectionGate.currentID.reset();
        assign(m_isConnected, false);
        assign(m_connectionMessage, result.error());
        scheduleReconnect(QStringLiteral("Connection failed."));
        return;
    }
    assign(m_isConnected, true);
    m_reconnectAttempt = 0;
    // Counts the connection itself as a response, so the watchdog measures silence from now and
    // not from a time before the connection.
    m_responseWatchdog.lastResponseAt = m_clock.monotonic();
    assign(m_connectionMessage, localizedText(u"Connected to the shared app-server"));
    startPolling();
}

// Clears the connection's state first, publishes the result, then schedules the reconnect. The
// order matters: publishState must see the failed usage and the emptied reset snapshot, or the
// other devices would be sent the old values.
void RelayViewModel::handleCodexDisconnect(const QString& message)
{
    // Keeping the scope leaves the publication queue in place but forgets the last attempted
    // state, so the publishState call below counts its content as changed.
    cancelPublication(true);
    resetBoardSessionState(standardSessionStateReader());
    m_resetCreditsConnectionGate.currentID.reset();
    stopPolling();
    assign(m_isConnecting, false);
    assign(m_isConnected, false);
    m_hasReceivedCodexBoard = false;
    assign(m_connectionMessage, message);
    assign(m_usage, CodexUsageSnapshot::failed(QStringLiteral("Codex is unavailable. Try again."), nowEpochSeconds()));
    assign(m_resetSnapshot, std::optional<VelmoraResetWidgetStorage::Snapshot>());
    publishState(false);
    scheduleReconnect(QStringLiteral("Codex disconnected."));
}

// Stores the outcome of resolving the Codex home and starts the providers only on success. The
// completion, if given, runs in both cases, after the fields are set.
void RelayViewModel::applyCodexHomeResolution(const Expected<QUrl, CodexHomeAccess::ChooseError>& result,
                                              std::function<void()> completion)
{
    if (!result) {
        assign(m_needsCodexHomeAuthorization, true);
        const QString description = CodexHomeAccess::errorDescription(result.error());
        assign(m_connectionMessage, description);
        // A cancelled choice is the user's decision, not a provider fault: the connection message
        // still shows it, but the provider's error is cleared.
        const auto* access = std::get_if<CodexHomeAccess::AccessError>(&result.error());
        if (access && *access == CodexHomeAccess::AccessError::cancelled)
            setProviderAccessError(AgentProvider::codex, std::nullopt);
        else
            setProviderAccessError(AgentProvider::codex, description);
    } else {
        m_authorizedCodexHomeURL = *result;
        assign(m_codexHomeResolution, CodexHomeResolution::saved(*result));
        assign(m_needsCodexHomeAuthorization, false);
        startProviders();
    }
    if (completion)
        completion();
}

// Used on connect and on disconnect to cut board work loose from the old reader. The revision
// moves on first, so a result made under the earlier one can be told apart from new work.
void RelayViewModel::resetBoardSessionState(const CodexSessionStateReader& reader)
{
    m_boardEnrichmentRevisionGate.advance();
    m_pendingBoardEnrichment.reset();
    // Setting the shared flag tells the running work to stop; resetting the pointer alone would
    // only release this object's hold on it.
    if (m_boardEnrichmentTask) {
        m_boardEnrichmentTask->store(true);
        m_boardEnrichmentTask.reset();
    }
    // Rollout reads of thread lists made for the old reader are dropped too.
    ++m_threadIntakeGeneration;
    m_boardListingIntake.forgetResolved();
    m_boardSessionStateReader = reader;
    // A new resolver replaces the old one instead of being changed in place, so work that still
    // holds the old pointer keeps a valid object and cannot write into the new one.
    m_boardSessionStateResolver = std::make_shared<BoardSessionStateResolver>(reader);
}

} // namespace velmora
