#pragma once

#include "VelmoraRelay/claude/claude_hook_server.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class Scheduler;
class SerialQueue;
struct ClaudeStatusLineUsage;
struct VelmoraQAConfiguration;

// Turns what the system learns about running Claude Code sessions into tasks of the provider
// `claude`, and passes Claude's usage readings on. Two sources: live sessions from the hook events
// that its hook server delivers (from this copy's own Claude listener, or from the copy that owns
// the Claude port), and the recent transcripts in the Claude folder, which cover sessions that
// began earlier or sent no hook yet. Sessions quiet for an hour, or that Claude reported as ended,
// are forgotten; the two sources are merged into one list, duplicate titles are told apart, and
// the whole list goes to the owner whenever it is published.
//
// All state lives on the provider's own queue (".claude-provider"). Every operation returns at once
// and does its work there; the owner's callbacks are called there. A start begins a new run: what
// the hook server hands over for an older run is dropped.
class ClaudeCodeProvider {
public:
    using SessionsHandler = std::function<void(const QList<CodexTaskSnapshot>&)>;
    using UsageHandler = std::function<void(const ClaudeStatusLineUsage&)>;
    using ErrorHandler = std::function<void(const QString&)>;
    // The number of transcript sessions the start-up scan found, or the hook server's failure.
    using StartCompletion = std::function<void(const Expected<qsizetype, ClaudeObserverError>&)>;

    // Transcripts are scanned at most this often.
    static constexpr std::chrono::seconds kTranscriptRefreshInterval{10};

    // With the system clock and scheduler; the hook server polls every second.
    ClaudeCodeProvider();
    // For tests: the clock and scheduler of the provider and its hook server, and a listener port
    // to use instead of the Claude port.
    ClaudeCodeProvider(Clock& clock, Scheduler& scheduler, std::optional<quint16> listenerPort = std::nullopt);
    // Stops the hook server; queued work is dropped. Not from the provider's queue.
    ~ClaudeCodeProvider();
    ClaudeCodeProvider(const ClaudeCodeProvider&) = delete;
    ClaudeCodeProvider& operator=(const ClaudeCodeProvider&) = delete;

    // Set by the owner (from any thread); each is called on the provider's queue.
    // The complete Claude task list at every publication.
    void setOnSessions(SessionsHandler handler);
    // Every usage reading, exactly as the hook server delivered it.
    void setOnUsage(UsageHandler handler);
    // Every failure message of the hook server after its start.
    void setOnError(ErrorHandler handler);

    // Starts a new run on the Claude folder the user granted: scans its transcripts (skipping
    // sessions whose working folder is one of `excludedWorkingDirectories`), publishes, and starts
    // the hook server on the Claude port with the Claude integration's token and the folder's
    // source identifier. `completion` gets the number of transcript sessions found once the hook
    // server has started, or its failure; it may run on the hook server's queue. Live sessions of
    // an earlier run are kept.
    void start(const QUrl& claudeHome, QSet<QString> excludedWorkingDirectories, RedactedString token,
               StartCompletion completion);
    // Rescans the transcripts when the last scan is 10 s old or more, then publishes.
    void refreshTranscriptSessions();
    // Stops the hook server and forgets every session; nothing is published.
    void stop();

    SerialQueue& queue() const;
    ClaudeHookServer& hookServer() const;

    // The port of the Claude listener: 45194 under a QA configuration that allows provider setup,
    // else 4511.
    static quint16 listenerPort(const std::optional<VelmoraQAConfiguration>& configuration);
    // The SHA-256 of the folder's path (symbolic links resolved, standardised) in lower-case
    // hexadecimal: how the owner of the Claude port tells which Claude folder a copy watches.
    static QString sourceIdentifier(const QUrl& claudeHome);
    // The working folder of the Claude usage probe, whose transcript sessions are never shown:
    // "usage-probe-home/workspace" in the application's data folder, fixed on first use.
    static QUrl usageProbeWorkspace();
    // Its standardised path, the one member of the excluded working directories.
    static QString usageProbeWorkspacePath();

    class Impl;

private:
    std::unique_ptr<SerialQueue> m_queue;
    std::unique_ptr<ClaudeHookServer> m_server;
    std::shared_ptr<Impl> m_impl;
};

} // namespace velmora
