#pragma once

// The worker-side state and steps of CodexAppServerClient. Internal to the Codex code; everything
// here runs on the client's worker queue.

#include "VelmoraRelay/codex/codex_app_server_client.h"
#include "VelmoraRelay/platform/child_process.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/clock.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QObject;
class QWebSocket;

namespace velmora {

class Scheduler;

class CodexAppServerClient::Connection {
public:
    // ---- request records ----
    struct BoardListBatch {
        std::int64_t generation = 0;
        Clock::Monotonic startedAt{0};
        QList<CodexRuntimeThread> threads;
        QSet<QString> seenThreadIDs;
        QSet<QString> seenCursors;
        int pageCount = 0;
    };
    struct ThreadReadBatch {
        std::int64_t generation = 0;
        QStringList orderedThreadIDs;
        QSet<std::int64_t> pendingRequestIDs;
        QHash<QString, CodexRuntimeThread> threadsByID;
    };
    struct ThreadReadRequest {
        std::int64_t batchID = 0;
        QString threadID;
    };
    enum class UsageResponseKind { rateLimits, tokenUsage };
    static const char* method(UsageResponseKind kind);
    struct UsageBatch {
        std::int64_t id = 0;
        bool refreshedAuthentication = false;
        int completed = 0;
        // The results, each a JSON object.
        std::optional<boost::json::value> rateLimits;
        std::optional<boost::json::value> tokenUsage;
        std::optional<QString> failureMessage;
    };
    using ResetCreditsHandler = std::function<void(const CodexResetCreditsSnapshot&)>;
    struct UsageRequest {
        UsageResponseKind kind = UsageResponseKind::rateLimits;
        ResetCreditsHandler resetCreditsHandler;
        std::int64_t batchID = 0;
    };

    Connection(Clock& clock, Scheduler& scheduler);
    ~Connection();

    // ---- owner operations ----
    void connect(const QString& codexBinaryPath, int port, const std::optional<QString>& codexHome,
                 ConnectCompletion completion);
    void disconnect();
    void refreshThreads();
    void readThreads(const QList<CodexRuntimeThread>& threads);
    void refreshBoardThreads();
    void refreshUsage() { startUsageBatch(false); }

    // ---- callbacks and settings ----
    std::function<void(const QList<CodexRuntimeThread>&)> onThreads;
    std::function<void(const QList<CodexRuntimeThread>&, bool)> onBoardThreads;
    std::function<void(const CodexUsageSnapshot&)> onUsage;
    ResetCreditsHandler onResetCredits;
    std::function<void(const QString&)> onUsageError;
    std::function<void(const QString&)> onDisconnect;
    CodexUsageResultParsers parsers = CodexUsageResultParsers::standard();
    std::chrono::milliseconds usageRequestTimeout{15'000};

    // ---- life cycle ----
    void stopLeftoverServers(int port);
    void probeRunningServer(const QString& codexBinaryPath, int port, const std::optional<QString>& codexHome,
                            std::int64_t generation);
    void launchServer(const QString& binaryPath, int port, const std::optional<QString>& codexHome, std::int64_t generation);
    void appendServerOutput(const QByteArray& bytes);
    void handleServerExit(const ChildProcess* process, int exitStatus);
    void pollReadiness(int port, int attemptsLeft, std::int64_t generation);
    void openSocket(int port);
    void handleSocketOpened(std::uint64_t socketSerial);
    void handleSocketFailure(std::uint64_t socketSerial, const QString& description);
    void handleSocketClosed(std::uint64_t socketSerial, int code, const QString& reason);
    void handleSocketOpenTimeout(std::uint64_t socketSerial);
    // Drops the current socket at once, without a close handshake and without reporting it.
    void abortSocket();
    void send(const boost::json::object& message);
    void handleSendFailure(std::uint64_t socketSerial, const QString& description);
    void tearDown();
    void stopServer();
    bool hasOpenSocket() const;

    // ---- dispatch ----
    void handleMessage(const QByteArray& bytes);
    void handleInitializeResponse(const boost::json::object& message);

    // ---- threads ----
    void requestBoardPage(const std::optional<QString>& cursor, std::int64_t generation);
    void handleBoardPage(const boost::json::object& message, std::int64_t generation);
    void handleThreadRead(std::int64_t requestID, std::int64_t batchID, const QString& threadID,
                          const boost::json::object& message);

    // ---- usage ----
    void startUsageBatch(bool refreshedAuthentication);
    void handleUsageResponse(UsageResponseKind kind, const ResetCreditsHandler& resetCreditsHandler, std::int64_t batchID,
                             const boost::json::object& message);
    void refreshAuthentication();
    void handleAccountRefresh(const boost::json::object& message);
    void scheduleUsageTimeout(std::int64_t batchID);
    void usageTimedOut(std::int64_t batchID);
    void deliverUsageFailure(const QString& message, const UsageBatch* batch, bool notifyError);
    void handleAccountUpdated();
    CodexUsageSnapshot makeUsageSnapshot(const boost::json::value* rateLimits, const boost::json::value* accountUsage,
                                         std::int64_t now) const;
    CodexResetCreditsSnapshot makeResetCredits(const boost::json::value& rateLimits, std::int64_t now) const;
    static CodexResetCreditsSnapshot resetCreditsPlaceholder(CodexResetCreditsAvailability availability,
                                                             const QString& message, std::int64_t now);

    // ---- helpers ----
    std::int64_t takeRequestID() { return nextRequestID++; }
    std::int64_t now() const { return clock.nowEpochSeconds(); }
    void complete(const ConnectResult& result);
    bool connectPending() const { return bool(connectCompletion); }
    // Refuses a listener on the port that belongs to another user (or that cannot be checked).
    bool listenerIsOurs(int port, bool mustExist) const;
    void refuseListener(int port);

    Clock& clock;
    Scheduler& scheduler;
    // Receiver of everything this connection schedules or queues: dropped with the connection.
    std::unique_ptr<QObject> context;
    std::unique_ptr<QNetworkAccessManager> network;

    // ---- state ----
    std::unique_ptr<ChildProcess> serverProcess;
    // The capability token the launched server accepts, and its port.
    std::optional<QByteArray> serverToken;
    int serverPort = 0;
    QString serverOutput;
    QStringDecoder outputDecoder;
    QWebSocket* socket = nullptr;
    std::uint64_t socketSerial = 0;
    bool socketOpened = false;
    // The current socket's end has been reported (to the connect completion or onDisconnect).
    bool socketEndReported = false;
    std::int64_t nextRequestID = 10;
    std::int64_t requestGeneration = 0;
    QMap<std::int64_t, std::int64_t> listRequestGenerations;
    std::int64_t boardRequestGeneration = 0;
    QMap<std::int64_t, std::int64_t> boardListRequestGenerations;
    std::optional<BoardListBatch> boardListBatch;
    std::int64_t nextReadBatchID = 1;
    QMap<std::int64_t, ThreadReadRequest> readRequests;
    QMap<std::int64_t, ThreadReadBatch> readBatches;
    QMap<std::int64_t, UsageRequest> usageRequests;
    std::optional<CodexUsageSnapshot> lastKnownUsage;
    std::optional<UsageBatch> usageBatch;
    std::optional<std::int64_t> usageAuthRefreshRequestID;
    ConnectCompletion connectCompletion;
    bool disconnectRequested = false;
    std::int64_t connectionGeneration = 0;
};

} // namespace velmora
