#pragma once

#include "VelmoraRelay/claude/claude_hook_server.h"
#include "VelmoraRelay/codex/codex_runtime_thread.h"
#include "VelmoraRelay/grok/grok_acp_client.h"
#include "VelmoraRelay/grok/grok_runtime_session.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class Scheduler;
struct ClaudeStatusLineUsage;
struct CodexResetCreditsSnapshot;
struct CodexUsageSnapshot;

// The three provider clients as the coordinator drives them. Each calls its callbacks and
// completions on its own worker queue; the coordinator hops to the main thread itself. The
// standard implementations are the real clients (the Codex app-server client, the Grok agent
// client, the Claude provider); scenario tests script their own.
class RelayCodexClient {
public:
    // Failure: the user-facing text of the error.
    using ConnectResult = Expected<void, QString>;
    virtual ~RelayCodexClient() = default;
    virtual void setOnThreads(std::function<void(const QList<CodexRuntimeThread>&)> callback) = 0;
    virtual void setOnBoardThreads(std::function<void(const QList<CodexRuntimeThread>&, bool truncated)> callback) = 0;
    virtual void setOnUsage(std::function<void(const CodexUsageSnapshot&)> callback) = 0;
    virtual void setOnResetCredits(std::function<void(const CodexResetCreditsSnapshot&)> callback) = 0;
    virtual void setOnDisconnect(std::function<void(const QString&)> callback) = 0;
    virtual void connect(const QString& executablePath, int port, const std::optional<QString>& codexHome,
                         std::function<void(const ConnectResult&)> completion) = 0;
    virtual void disconnect() = 0;
    // The teardown run to its end before returning (termination): the socket closed and the
    // app-server the client launched stopped.
    virtual void disconnectNow() { disconnect(); }
    virtual void refreshThreads() = 0;
    // Reads exactly these threads; the answer arrives as a thread list.
    virtual void readThreads(const QList<CodexRuntimeThread>& threads) = 0;
    virtual void refreshBoardThreads() = 0;
    virtual void refreshUsage() = 0;
};

class RelayGrokClient {
public:
    using ConnectResult = Expected<void, GrokACPClient::ClientError>;
    virtual ~RelayGrokClient() = default;
    virtual void setOnSessions(std::function<void(const QList<GrokRuntimeSession>&)> callback) = 0;
    virtual void setOnUsage(std::function<void(const CodexUsageSnapshot&)> callback) = 0;
    virtual void setOnUsageError(std::function<void(const QString&)> callback) = 0;
    virtual void setOnError(std::function<void(const QString&)> callback) = 0;
    virtual void setOnDisconnect(std::function<void(const QString&)> callback) = 0;
    virtual void connect(const QString& executablePath, const std::optional<QString>& grokHome,
                         std::function<void(const ConnectResult&)> completion) = 0;
    virtual void refreshSessions() = 0;
    virtual void refreshUsage() = 0;
    virtual void stop() = 0;
    // The stop run to its end before returning (termination): the agent process is gone.
    virtual void stopNow() { stop(); }
};

class RelayClaudeClient {
public:
    // The number of transcript sessions found, or the observer's failure text.
    using StartResult = Expected<qsizetype, QString>;
    virtual ~RelayClaudeClient() = default;
    virtual void setOnSessions(std::function<void(const QList<CodexTaskSnapshot>&)> callback) = 0;
    virtual void setOnUsage(std::function<void(const ClaudeStatusLineUsage&)> callback) = 0;
    virtual void setOnError(std::function<void(const QString&)> callback) = 0;
    virtual void start(const QUrl& claudeHome, const QSet<QString>& excludedWorkingDirectories, const RedactedString& token,
                       std::function<void(const StartResult&)> completion) = 0;
    virtual void refreshTranscriptSessions() = 0;
    virtual void stop() = 0;
};

struct RelayProviderClients {
    std::unique_ptr<RelayCodexClient> codex;
    std::unique_ptr<RelayGrokClient> grok;
    std::unique_ptr<RelayClaudeClient> claude;

    // The real clients on the given clock and scheduler; the Grok client's requests time out
    // after `grokTimeoutSeconds`.
    static RelayProviderClients standard(Clock& clock, Scheduler& scheduler, double grokTimeoutSeconds = 15);
};

} // namespace velmora
