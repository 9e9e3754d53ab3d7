#pragma once

#include "VelmoraRelay/grok/grok_runtime_session.h"
#include "VelmoraRelay/platform/expected.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class Scheduler;
class SerialQueue;
struct CodexUsageSnapshot;

// Runs the Grok command-line agent ("grok --no-auto-update agent stdio") as a child process and
// talks to it with newline-delimited JSON-RPC on its standard input and output: the initialize
// handshake, the session roster ("_x.ai/sessions/list", asked again on "_x.ai/sessions/changed")
// and the billing reading ("_x.ai/billing", at most one in flight, with a time-out).
//
// All state lives on the worker queue ".grok-acp"; the callbacks are called there and must not
// block it for long. Every connect and disconnect starts a new generation: output, exit notices
// and time-outs of an earlier child are dropped. Set the callbacks before the first connect.
class GrokACPClient {
public:
    struct ClientError {
        enum class Kind {
            binaryMissing,           // "Grok Build CLI not found at %@."
            launchFailed,            // "Couldn’t start Grok Build: %@"
            requestFailed,           // "Grok Build roster failed: %@"
            usageRequestFailed,      // "Grok Build usage failed: %@"
            sandboxExecutionBlocked, // "Grok access is saved. App Sandbox can’t launch the external CLI."
            invalidResponse,         // "Grok Build returned an unreadable ACP response."
            usageRequestTimedOut,    // "Grok Build usage request timed out."
        };
        Kind kind = Kind::invalidResponse;
        QString payload;

        // Looked up in the application language at the moment it is asked for.
        QString description() const;
        friend bool operator==(const ClientError&, const ClientError&) = default;
    };

    struct Dependencies {
        const Clock* clock = nullptr;
        Scheduler* scheduler = nullptr;
        // Whether this process runs in an application sandbox (APP_SANDBOX_CONTAINER_ID is set).
        std::function<bool()> isSandboxed;
        // The application's own folder; an agent inside it may run even in a sandbox.
        std::optional<QString> bundlePath;

        // The system clock and scheduler, the process environment.
        static Dependencies standard();
    };

    static constexpr std::int64_t kInitializeRequestID = 1;
    static constexpr std::int64_t kFirstRequestID = 10;
    // Standard output without a line end may grow to this many bytes.
    static constexpr qsizetype kMaximumOutputBytes = 4 * 1024 * 1024;
    static constexpr qsizetype kMaximumErrorOutputCharacters = 4096;
    static constexpr qsizetype kMaximumErrorMessageCharacters = 240;

    // `billingTimeoutSeconds` is raised to 0.01 s at least.
    explicit GrokACPClient(double billingTimeoutSeconds);
    GrokACPClient(double billingTimeoutSeconds, Dependencies dependencies);
    // Stops the child on the worker queue and waits for it.
    ~GrokACPClient();
    GrokACPClient(const GrokACPClient&) = delete;
    GrokACPClient& operator=(const GrokACPClient&) = delete;

    std::function<void(const QList<GrokRuntimeSession>&)> onSessions;
    std::function<void(const CodexUsageSnapshot&)> onUsage;
    std::function<void(const QString&)> onUsageError;
    // Roster failures and failures after the connect completed.
    std::function<void(const QString&)> onError;
    // The child exited on its own after the connect completed.
    std::function<void(const QString&)> onDisconnect;

    // Returns at once. The completion is called at most once, on the worker queue: with success
    // when the agent answered initialize; never when a later connect or a disconnect replaced it.
    void connect(const QString& executablePath, const std::optional<QString>& grokHome,
                 std::function<void(Expected<void, ClientError>)> completion);
    // Return at once; do nothing while no child runs.
    void refreshSessions();
    void refreshUsage();
    // Returns at once; stops the child on the worker queue.
    void disconnect();
    // Stops the child on the calling thread, which must be the worker queue.
    void disconnectNow();

    SerialQueue& workerQueue() const { return *m_queue; }

    // The error message of an agent's error object: its non-empty "message" cut to 240 characters,
    // else "Unknown ACP error.".
    static QString errorMessage(const boost::json::object& error);
    // Whether the executable lies inside the bundle folder (standardized, followed by "/").
    static bool isInsideBundle(const QString& path, const std::optional<QString>& bundlePath);

private:
    struct Core;
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<Core> m_core;
};

} // namespace velmora
