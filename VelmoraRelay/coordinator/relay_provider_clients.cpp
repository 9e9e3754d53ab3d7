/*
 * Adapts the concrete Codex, Grok and Claude clients to the interfaces the coordinator drives.
 * Calls mostly pass straight through; the adapters add something where threads or result types
 * differ. Codex and Claude failures are reduced to plain text, while Grok keeps its own error
 * type. Grok callbacks are installed on that client's worker queue, and the Codex and Grok
 * immediate stops run on the worker while the caller waits. RelayProviderClients::standard builds
 * one adapter of each kind and hands over ownership.
 */
#include "VelmoraRelay/coordinator/relay_provider_clients.h"

#include "VelmoraRelay/claude/claude_code_provider.h"
#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/codex/codex_app_server_client.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"

namespace velmora {

namespace {

// Owns its client by value, so the client lives exactly as long as the adapter. Unlike the Grok
// adapter, it passes callbacks through setter methods of the client.
class StandardCodexClient final : public RelayCodexClient {
public:
    StandardCodexClient(Clock& clock, Scheduler& scheduler) : m_client(clock, scheduler) { }

    void setOnThreads(std::function<void(const QList<CodexRuntimeThread>&)> callback) override
    {
        m_client.setOnThreads(std::move(callback));
    }
    void setOnBoardThreads(std::function<void(const QList<CodexRuntimeThread>&, bool)> callback) override
    {
        m_client.setOnBoardThreads(std::move(callback));
    }
    void setOnUsage(std::function<void(const CodexUsageSnapshot&)> callback) override { m_client.setOnUsage(std::move(callback)); }
    void setOnResetCredits(std::function<void(const CodexResetCreditsSnapshot&)> callback) override
    {
        m_client.setOnResetCredits(std::move(callback));
    }
    void setOnDisconnect(std::function<void(const QString&)> callback) override
    {
        m_client.setOnDisconnect(std::move(callback));
    }
    void connect(const QString& executablePath, int port, const std::optional<QString>& codexHome,
                 std::function<void(const ConnectResult&)> completion) override
    {
        // The completion is moved into the lambda because it has to outlive this call. Success
        // becomes an empty ConnectResult, and an error is turned into its user-facing text here,
        // so callers of the interface do not depend on the Codex client's error type.
        m_client.connect(executablePath, port, codexHome,
                         [completion = std::move(completion)](const CodexAppServerClient::ConnectResult& result) {
                             if (result)
                                 completion(ConnectResult());
                             else
                                 completion(unexpected(CodexAppServerClient::userFacingText(result.error())));
                         });
    }
    void disconnect() override { m_client.disconnect(); }
    // The worker queue never waits for the main thread (its reports are posted to it), so the
    // main thread may wait for the worker.
    void disconnectNow() override
    {
        // Overrides the base version, which would merely call disconnect(). The lambda may capture
        // this without further care because sync() returns only once the lambda has run.
        m_client.workerQueue().sync([this] { m_client.disconnectNow(); });
    }
    void refreshThreads() override { m_client.refreshThreads(); }
    void readThreads(const QList<CodexRuntimeThread>& threads) override { m_client.readThreads(threads); }
    void refreshBoardThreads() override { m_client.refreshBoardThreads(); }
    void refreshUsage() override { m_client.refreshUsage(); }

private:
    CodexAppServerClient m_client;
};

// The Grok client takes its callbacks as members read on its worker queue, so they are assigned
// there.
class StandardGrokClient final : public RelayGrokClient {
public:
    explicit StandardGrokClient(double timeoutSeconds) : m_client(timeoutSeconds) { }

    void setOnSessions(std::function<void(const QList<GrokRuntimeSession>&)> callback) override
    {
        // The lambda is mutable because it moves its captured callback into the client; in a const
        // lambda std::move would quietly copy instead. The setter itself only queues the
        // assignment and does not report when it has happened.
        onQueue([this, callback = std::move(callback)]() mutable { m_client.onSessions = std::move(callback); });
    }
    void setOnUsage(std::function<void(const CodexUsageSnapshot&)> callback) override
    {
        onQueue([this, callback = std::move(callback)]() mutable { m_client.onUsage = std::move(callback); });
    }
    void setOnUsageError(std::function<void(const QString&)> callback) override
    {
        onQueue([this, callback = std::move(callback)]() mutable { m_client.onUsageError = std::move(callback); });
    }
    void setOnError(std::function<void(const QString&)> callback) override
    {
        onQueue([this, callback = std::move(callback)]() mutable { m_client.onError = std::move(callback); });
    }
    void setOnDisconnect(std::function<void(const QString&)> callback) override
    {
        onQueue([this, callback = std::move(callback)]() mutable { m_client.onDisconnect = std::move(callback); });
    }
    void connect(const QString& executablePath, const std::optional<QString>& grokHome,
                 std::function<void(const ConnectResult&)> completion) override
    {
        // No translation is needed here: the interface's ConnectResult already carries the Grok
        // client's own error type, so the completion is handed on as it is.
        m_client.connect(executablePath, grokHome, std::move(completion));
    }
    void refreshSessions() override { m_client.refreshSessions(); }
    void refreshUsage() override { m_client.refreshUsage(); }
    // The interface speaks of stopping where the client speaks of disconnecting. This form does
    // not wait for the teardown, as stopNow does.
    void stop() override { m_client.disconnect(); }
    // As for the Codex client: the worker posts to the main thread and never waits for it.
    void stopNow() override
    {
        m_client.workerQueue().sync([this] { m_client.disconnectNow(); });
    }

private:
    // The one way in for all five callback setters, which keeps the writes to the client's
    // callback members on the queue that reads them. A new setter should go through here too,
    // since assigning from the calling thread would race with a callback in progress.
    void onQueue(std::function<void()> work) { m_client.workerQueue().async(std::move(work)); }

    GrokACPClient m_client;
};

// Has no immediate stop, as its interface declares only stop(). Sessions, usage and errors arrive
// through the three callbacks, while the result of starting goes to the completion alone.
class StandardClaudeClient final : public RelayClaudeClient {
public:
    StandardClaudeClient(Clock& clock, Scheduler& scheduler) : m_provider(clock, scheduler) { }

    void setOnSessions(std::function<void(const QList<CodexTaskSnapshot>&)> callback) override
    {
        m_provider.setOnSessions(std::move(callback));
    }
    void setOnUsage(std::function<void(const ClaudeStatusLineUsage&)> callback) override
    {
        m_provider.setOnUsage(std::move(callback));
    }
    void setOnError(std::function<void(const QString&)> callback) override { m_provider.setOnError(std::move(callback)); }
    void start(const QUrl& claudeHome, const QSet<QString>& excluded, const RedactedString& token,
               std::function<void(const StartResult&)> completion) override
    {
        // A success passes the count on, so 7 sessions found arrive as StartResult(7), and 0 is
        // still a success. A failure keeps just the message of the observer's error, because the
        // interface promises text.
        m_provider.start(claudeHome, excluded, token,
                         [completion = std::move(completion)](const Expected<qsizetype, ClaudeObserverError>& result) {
                             if (result)
                                 completion(StartResult(*result));
                             else
                                 completion(unexpected(result.error().message));
                         });
    }
    void refreshTranscriptSessions() override { m_provider.refreshTranscriptSessions(); }
    void stop() override { m_provider.stop(); }

private:
    ClaudeCodeProvider m_provider;
};

} // namespace

// Each call makes a fresh, independent set. Only the Codex and Claude clients take the clock and
// scheduler; the Grok client gets its timeout in seconds instead.
RelayProviderClients RelayProviderClients::standard(Clock& clock, Scheduler& scheduler, double grokTimeoutSeconds)
{
    RelayProviderClients clients;
    clients.codex = std::make_unique<StandardCodexClient>(clock, scheduler);
    clients.grok = std::make_unique<StandardGrokClient>(grokTimeoutSeconds);
    clients.claude = std::make_unique<StandardClaudeClient>(clock, scheduler);
    return clients;
}

} // namespace velmora
