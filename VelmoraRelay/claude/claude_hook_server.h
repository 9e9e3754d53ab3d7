#pragma once

#include "VelmoraRelay/claude/claude_hook_metadata_event.h"
#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora {

class AgentActivityServer;
class Clock;
class Scheduler;
class SerialQueue;
struct VelmoraQAConfiguration;

// A failure of the Claude observer: domain "Velmora.ClaudeObserver", code 1, and a message.
struct ClaudeObserverError {
    QString domain = QStringLiteral("Velmora.ClaudeObserver");
    int code = 1;
    QString message;
};

// The Claude provider's source of live Claude Code activity. It owns a hook listener of its own on
// the Claude port; when another running copy of the application holds that port, it becomes a
// client of that copy and reads the same events through the shared observer endpoint, and it
// takes the port over when the owner goes away. Either way it hands its owner hook events, usage
// readings and failure messages, always on its own queue (".claude-shared-observer").
class ClaudeHookServer {
public:
    using Completion = std::function<void(const Expected<void, ClaudeObserverError>&)>;

    // `pollInterval` is the pause between successful polls (the provider passes 1 s). Retries and
    // network time-outs go through the scheduler.
    explicit ClaudeHookServer(std::chrono::milliseconds pollInterval, Clock& clock, Scheduler& scheduler);
    explicit ClaudeHookServer(std::chrono::milliseconds pollInterval = std::chrono::seconds(1));
    // Cancels the poll and the timer and stops the listener. Not from its own queue.
    ~ClaudeHookServer();
    ClaudeHookServer(const ClaudeHookServer&) = delete;
    ClaudeHookServer& operator=(const ClaudeHookServer&) = delete;

    // Set by the owner before start.
    void setOnEvent(std::function<void(const ClaudeHookMetadataEvent&)> handler);
    void setOnUsage(std::function<void(const ClaudeStatusLineUsage&)> handler);
    // Failures for which no start completion is waiting.
    void setOnError(std::function<void(const QString&)> handler);

    // Returns at once. The completion runs once on the queue: with success when this copy's
    // listener is ready or its first poll as a client succeeded, with a failure otherwise; a start
    // superseded by another start or a stop never runs it.
    void start(quint16 port, RedactedString token, std::optional<QString> sourceID, Completion completion);
    // Returns at once; the completion runs once the listener has stopped.
    void stop(std::function<void()> completion = {});

    // The Claude port in use (as owner, or as client after a successful poll).
    std::optional<quint16> boundPort() const;
    bool isOwner() const;

    SerialQueue& queue() const;

    // The Claude port: 45194 under a QA configuration that allows provider setup, else 4511.
    static quint16 claudePort();
    static quint16 claudePort(const std::optional<VelmoraQAConfiguration>& configuration);

    // Messages of the failures.
    static QString credentialsMismatchMessage();
    static QString differentFolderMessage();
    static QString unsupportedOwnerMessage();
    static QString unavailableMessage();

    class Impl;

private:
    std::unique_ptr<SerialQueue> m_queue;
    std::unique_ptr<AgentActivityServer> m_server;
    std::shared_ptr<Impl> m_impl;
};

} // namespace velmora
