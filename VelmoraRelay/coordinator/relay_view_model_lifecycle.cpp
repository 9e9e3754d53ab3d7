// Reconnection, sleep and wake, and termination: the one reconnect of the Codex connection with
// its back-off, the pause before the computer sleeps and the resume after it woke, and the orderly
// stop when the application quits.

#include "VelmoraRelay/coordinator/relay_view_model.h"

#include "VelmoraRelay/activity_hooks/agent_activity_store.h"
#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/system_sleep_monitor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr double kLongestReconnectSeconds = 30;
// 2^5 is the first power above the longest wait: from this attempt on the wait is the cap.
constexpr int kFirstCappedAttempt = 5;

const char16_t kClaudeDisconnectedReason[] = u"Claude is disconnected; showing its last known usage.";

} // namespace

double RelayViewModel::reconnectBackoffSeconds(int attempt)
{
    // The power is taken only of counts below the cap, so it never overflows however many
    // attempts failed.
    if (attempt <= 0)
        return 1;
    if (attempt >= kFirstCappedAttempt)
        return kLongestReconnectSeconds;
    return std::min(double(1 << attempt), kLongestReconnectSeconds);
}

void RelayViewModel::scheduleReconnect(const QString& message, std::optional<double> delaySeconds)
{
    if (m_loops) {
        std::optional<std::chrono::milliseconds> delay;
        if (delaySeconds)
            delay = std::chrono::milliseconds(std::llround(std::max(*delaySeconds, 0.0) * 1000));
        m_loops->scheduleReconnect(*this, message, delay);
        return;
    }
    if (!m_wantsConnection || !m_currentConfiguration || isReconnectPending())
        return;
    // A given delay is waited as given; only the back-off stops growing at its longest wait.
    double delay = delaySeconds ? *delaySeconds : reconnectBackoffSeconds(m_reconnectAttempt);
    if (!std::isfinite(delay) || delay < 0)
        delay = 0;
    if (m_reconnectAttempt < std::numeric_limits<int>::max())
        ++m_reconnectAttempt;
    assign(m_connectionMessage, localizedFormat(u"%@ Reconnecting…", {message}));

    startReconnectTask(delay);
}

void RelayViewModel::cancelReconnect()
{
    if (m_loops)
        m_loops->cancelReconnect(*this);
    cancelReconnectTask();
}

void RelayViewModel::observeSleepAndWake()
{
    if (!m_sleepMonitor)
        m_sleepMonitor = SystemSleepMonitor::onSystemBus(this);
    // Called directly (both live on the main thread): the monitor lets the computer sleep as soon
    // as the signal returns, so the pause must have run by then.
    QObject::connect(m_sleepMonitor, &SystemSleepMonitor::willSleep, this, [this] { systemWillSleep(); },
                     Qt::DirectConnection);
    QObject::connect(m_sleepMonitor, &SystemSleepMonitor::didWake, this, [this] { systemDidWake(); },
                     Qt::DirectConnection);
}

void RelayViewModel::systemWillSleep()
{
    if (!m_wantsConnection || m_isTerminating)
        return;
    cancelSpeechUploads();
    cancelPublication(true);
    resetBoardSessionState(standardSessionStateReader());
    cancelReconnect();
    stopPolling();
    m_clients.codex->disconnect();
    m_resetCreditsConnectionGate.currentID.reset();
    m_grokConnectionID.reset();
    m_clients.grok->stop();
    m_claudeConnectionID.reset();
    m_clients.claude->stop();
    if (!m_claudeUsageStore->observations().empty())
        m_claudeUsageStore->refresh(now(), QString::fromUtf16(kClaudeDisconnectedReason));
    assign(m_isConnecting, false);
    assign(m_isConnected, false);
    assign(m_isGrokConnecting, false);
    assign(m_isGrokConnected, false);
    assign(m_isClaudeConnecting, false);
    assign(m_isClaudeConnected, false);
    const QString paused = localizedText(u"Paused while this Mac sleeps");
    assign(m_grokMessage, paused);
    if (m_isClaudeEnabled)
        assign(m_claudeMessage, paused);
    assign(m_connectionMessage, paused);
}

void RelayViewModel::systemDidWake()
{
    if (m_isTerminating)
        return;
    if (!m_wantsConnection || !m_currentConfiguration) {
        startProviders();
        return;
    }
    restartCodexConnection(QStringLiteral("Mac woke up."), std::chrono::seconds(1));
}

void RelayViewModel::prepareForTermination()
{
    if (m_isTerminating)
        return;
    m_isTerminating = true;
    m_agentActivity->stopListening();
    stopRemoteSync();
    cancelSpeechUploads();
    cancelPublication(true);
    m_sessionStateReader = standardSessionStateReader();
    resetBoardSessionState(m_sessionStateReader);
    if (m_worktreeScanRoots)
        m_worktreeScanRoots->stopForTermination();
    m_wantsConnection = false;
    cancelReconnect();
    stopPolling();
    // Both waits are bounded by the clients' own teardown; neither worker queue ever waits for
    // the main thread, so blocking here cannot deadlock.
    m_clients.codex->disconnectNow();
    m_clients.grok->stopNow();
    m_claudeConnectionID.reset();
    m_clients.claude->stop();
    if (!m_claudeUsageStore->observations().empty())
        m_claudeUsageStore->refresh(now(), QString::fromUtf16(kClaudeDisconnectedReason));
}

} // namespace velmora
