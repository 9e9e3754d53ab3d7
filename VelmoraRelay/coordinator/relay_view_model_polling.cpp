// The poll loop that drives the providers every 2 s (backing off while no agent is connected) and
// the response watchdog that restarts a Codex app-server which stopped answering.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/relay/velmora_sync_document.h"
#include "VelmoraRelay/reset/codex_reset_signal_feed.h"

#include <QCoroTask>
#include <QPointer>

#include <algorithm>
#include <coroutine>
#include <utility>

namespace velmora {

namespace {

bool isDue(const std::optional<QDateTime>& last, const QDateTime& now, std::chrono::seconds interval)
{
    return !last || last->msecsTo(now) >= std::chrono::duration_cast<std::chrono::milliseconds>(interval).count();
}

} // namespace

void RelayViewModel::startPolling()
{
    startRemoteSync();
    // Each start replaces the running loop: it ends at its next step, a paused one at once.
    ++m_pollGeneration;
    m_isPolling = true;
    m_quietPollPause = std::chrono::milliseconds(0);
    endPollPause();
    // The first pass runs on the next turn of the main thread's event loop, after the caller's work.
    runOnMainThread([self = QPointer<RelayViewModel>(this), generation = m_pollGeneration] {
        if (self && self->pollIsCurrent(generation))
            pollLoop(self, generation);
    });
}

void RelayViewModel::stopPolling()
{
    ++m_pollGeneration;
    m_isPolling = false;
    m_quietPollPause = std::chrono::milliseconds(0);
    endPollPause();
}

bool RelayViewModel::pollIsQuiet() const
{
    const bool codex = m_isCodexEnabled && m_isConnected;
    const bool grok = m_isGrokEnabled && m_isGrokConnected;
    // An observer over a Claude folder with no sessions waits for the hooks' events.
    const bool claude = m_isClaudeEnabled && m_isClaudeConnected && !m_claudeTasks.isEmpty();
    const bool speech = m_speechUploads && m_speechUploadsEnabled;
    return !codex && !grok && !claude && !speech;
}

std::chrono::milliseconds RelayViewModel::nextPollPause()
{
    if (!pollIsQuiet()) {
        m_quietPollPause = std::chrono::milliseconds(0);
        return kPollInterval;
    }
    m_quietPollPause = std::clamp(m_quietPollPause * 2, kPollInterval * 2, kQuietPollCeiling);
    return m_quietPollPause;
}

void RelayViewModel::wakeQuietPolling()
{
    if (m_quietPollPause == std::chrono::milliseconds(0))
        return;
    m_quietPollPause = std::chrono::milliseconds(0);
    endPollPause();
}

void RelayViewModel::endPollPause()
{
    // Only a pause this call stopped is resumed: the scheduled resumption never runs after it.
    if (m_pollPause.cancel())
        runOnMainThread(std::exchange(m_resumePoll, {}));
}

// Suspends the loop for a pause that endPollPause() may cut short.
struct RelayViewModel::PollPause {
    RelayViewModel& coordinator;
    std::chrono::milliseconds delay;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        const auto resume = [handle] { handle.resume(); };
        coordinator.m_resumePoll = resume;
        coordinator.m_pollPause = coordinator.m_scheduler.schedule(delay, nullptr, resume);
    }
    void await_resume() const noexcept { }
};

QCoro::Task<void> RelayViewModel::pollLoop(QPointer<RelayViewModel> self, int generation)
{
    if (!self)
        co_return;
    while (self && self->pollIsCurrent(generation)) {
        self->pollWatchdogAndCompletions();
        // The speech step is awaited before the providers are asked for anything.
        auto syncing = self->syncSpeechRecipientsIfDue();
        co_await std::move(syncing);
        if (!self || !self->pollIsCurrent(generation))
            co_return;
        self->pollProviders();
        co_await refreshResetSignal(self, generation);
        if (!self)
            co_return;
        co_await PollPause{*self, self->nextPollPause()};
    }
}

namespace {

// Resumes the awaiting pass with the feed's answer, on the main thread.
struct ResetSignalAnswer {
    CodexResetSignalFeed& feed;
    std::optional<CodexResetSignalSnapshot> signal;

    bool await_ready() const noexcept { return false; }
    // The feed answers from its cache at once: then the pass goes on without suspending.
    bool await_suspend(std::coroutine_handle<> handle)
    {
        enum class Phase { asking, suspended, answered };
        auto phase = std::make_shared<Phase>(Phase::asking);
        feed.refresh([this, handle, phase](CodexResetSignalSnapshot answer) {
            signal = std::move(answer);
            if (*phase == Phase::suspended)
                handle.resume();
            else
                *phase = Phase::answered;
        });
        if (*phase == Phase::answered)
            return false;
        *phase = Phase::suspended;
        return true;
    }
    std::optional<CodexResetSignalSnapshot> await_resume() { return std::move(signal); }
};

} // namespace

QCoro::Task<void> RelayViewModel::refreshResetSignal(QPointer<RelayViewModel> self, int generation)
{
    if (!self || self->m_qa || !self->m_resetSignalFeed)
        co_return;
    const std::shared_ptr<VelmoraRelayAuthority> authority = self->m_relayAuthority;
    const std::optional<VelmoraRelayScope> scope = provenRelayScope(*authority);
    std::optional<CodexResetSignalSnapshot> signal = co_await ResetSignalAnswer{*self->m_resetSignalFeed, std::nullopt};
    // A signal fetched for a binding that changed meanwhile is never stored.
    if (!self || !signal || !self->pollIsCurrent(generation) || self->m_isTerminating)
        co_return;
    if (provenRelayScope(*authority) != scope)
        co_return;
    self->applyResetSignal(*signal);
}

void RelayViewModel::applyResetSignal(const CodexResetSignalSnapshot& signal)
{
    const VelmoraRelayAuthority& authority = *m_relayAuthority;
    std::optional<CodexResetCreditsSnapshot> credits;
    if (m_resetSnapshot)
        credits = m_resetSnapshot->credits;
    else if (const auto stored = VelmoraResetWidgetStorage::load(authority))
        credits = stored->credits;
    if (!credits) {
        CodexResetCreditsSnapshot waiting;
        waiting.generatedAtEpochSeconds = nowEpochSeconds();
        waiting.availability = CodexResetCreditsAvailability::unavailable;
        waiting.source = QStringLiteral("Codex");
        waiting.message = QStringLiteral("Waiting for the Mac relay.");
        credits = waiting;
    }
    const VelmoraResetWidgetStorage::Snapshot snapshot{signal, *credits};
    if (m_resetSnapshot == snapshot)
        return;
    m_resetSnapshot = snapshot;
    emit stateChanged();
    if (const std::optional<VelmoraRelayScope> scope = provenRelayScope(authority))
        VelmoraResetWidgetStorage::store(snapshot, authority, scope);
    publishState(false);
}

void RelayViewModel::pollOnce()
{
    pollWatchdogAndCompletions();
    syncSpeechRecipientsIfDue();
    pollProviders();
}

void RelayViewModel::pollWatchdogAndCompletions()
{
    const bool codexConnected = m_isCodexEnabled && m_isConnected;

    // A connection that stays open but answers nothing is restarted; never while a worktree
    // clean-up request to Codex is being sent.
    if (codexConnected && m_tidewardenCodexSignalState != TidewardenCodexSignalState::sending
        && m_responseWatchdog.isOverdue(m_clock.monotonic()))
        restartCodexConnection(QStringLiteral("The Codex app-server stopped responding."), std::chrono::seconds(1));

    refreshAcknowledgedCompletions();
}

void RelayViewModel::pollProviders()
{
    if (m_isCodexEnabled && m_isConnected && isDue(m_lastUsageRequestAt, now(), kUsageInterval)) {
        m_lastUsageRequestAt = now();
        m_clients.codex->refreshUsage();
    }
    if (m_isGrokConnected && isDue(m_lastGrokUsageRequestAt, now(), kUsageInterval)) {
        m_lastGrokUsageRequestAt = now();
        m_clients.grok->refreshUsage();
    }
    if (isDue(m_lastClaudeUsageRefreshCheckAt, now(), kUsageInterval)) {
        m_lastClaudeUsageRefreshCheckAt = now();
        refreshClaudeUsageIfDue();
    }
    if (m_isCodexEnabled && m_isConnected) {
        requestCodexThreadRefresh();
        m_clients.codex->refreshBoardThreads();
    }
    if (m_isGrokEnabled && m_isGrokConnected)
        m_clients.grok->refreshSessions();
    if (m_isClaudeEnabled)
        m_clients.claude->refreshTranscriptSessions();
    if (!m_isGrokConnected && m_currentConfiguration)
        startGrok(m_currentConfiguration->grokPath, m_currentConfiguration->grokHomeURL, false);
}

void RelayViewModel::refreshAcknowledgedCompletions()
{
    // The synced receipts collaborator, else what the cloud update listener last read.
    const VelmoraCompletionReceipts* receipts = m_completionReceipts ? m_completionReceipts->receiptSnapshot()
                                                : m_receiptSnapshot ? &*m_receiptSnapshot
                                                                    : nullptr;
    if (!receipts)
        return;
    const QHash<QString, std::int64_t> latest = receipts->latestCompletions(double(now().toMSecsSinceEpoch()) / 1000.0);
    // The views redraw on every refresh: only a change is published.
    if (latest != m_acknowledgedCompletions)
        setAcknowledgedCompletions(latest);
}

void RelayViewModel::restartCodexConnection(const QString& message, std::chrono::milliseconds delay)
{
    if (!m_wantsConnection)
        return;
    cancelPublication(true);
    resetBoardSessionState(standardSessionStateReader());
    m_resetCreditsConnectionGate.currentID.reset();
    cancelReconnect();
    m_clients.codex->disconnect();
    assign(m_isConnecting, false);
    assign(m_isConnected, false);
    m_hasReceivedCodexBoard = false;
    // The poll loop keeps running and skips the Codex steps until the connection is back.
    scheduleReconnect(message, std::chrono::duration<double>(delay).count());
}

} // namespace velmora
