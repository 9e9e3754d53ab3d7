/*
 * Connects to a Codex app-server on a loopback port, either one already running or a child it
 * launches, and carries out the initialize handshake over a WebSocket. The client's methods post
 * steps to a serial worker queue, where the Connection and its Qt objects live. A connect stops
 * leftover servers, probes readiness, launches and polls if needed, opens the socket, sends
 * initialize and ends in complete(). Late callbacks are recognised by a connection generation or a
 * socket serial. tearDown() resets everything and discards a pending completion, so errors are
 * reported before it runs.
 */
#include "VelmoraRelay/codex/codex_app_server_client.h"

#include "VelmoraRelay/codex/codex_app_server_access.h"
#include "VelmoraRelay/codex/codex_app_server_connection.h"
#include "VelmoraRelay/model/codex_rate_limit_results.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/loopback_listener_owner.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"

#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QWebSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

constexpr qsizetype kServerOutputCharacters = 4096;
// 40 probes have 39 pauses of 250 ms between them, which makes 9.75 seconds plus the time the
// probes themselves take.
constexpr int kReadinessAttempts = 40;
constexpr std::chrono::milliseconds kReadyzTimeout{500};
constexpr std::chrono::milliseconds kReadinessInterval{250};
constexpr std::chrono::seconds kSocketOpenTimeout{120};
// 64 MiB (64 * 1024 * 1024), set below for whole messages and for single frames alike.
constexpr quint64 kMaxMessageBytes = 67'108'864;

const QLoggingCategory& codexLog() { return logCategory("velmora.codex"); }

bool isExecutableFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // stat() follows links, so a link to an executable is accepted. S_ISREG is needed because a
    // folder can have its execute bit set too.
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0;
}

// The last `count` user-perceived characters of the text.
QString lastCharacters(const QString& text, qsizetype count)
{
    // A user-perceived character takes at least one UTF-16 unit, so a text with no more units than
    // the limit fits without being scanned.
    if (text.size() <= count)
        return text;
    // Stepping back by grapheme keeps the cut from splitting a surrogate pair or a letter and its
    // accent. With a count of 2 and the units a, e, combining accent, b, the position goes from 4
    // to 3 to 1, and the result is the accented e and b.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0)
            return text;
        position = previous;
    }
    return text.mid(position);
}

} // namespace

// ---- errors and texts

QString CodexAppServerClient::ClientError::errorDescription() const
{
    // The detail passed to the error's constructor is not part of this text; users see one of
    // three fixed sentences.
    switch (m_kind) {
    case Kind::codexBinaryMissing:
        return localizedText(u"Codex isn’t available in this build.");
    case Kind::serverLaunchFailed:
        return localizedText(u"Couldn’t start Codex. Try again.");
    case Kind::socketFailed:
    case Kind::invalidResponse:
        break;
    }
    return localizedText(u"Codex stopped responding. Try again.");
}

QString CodexAppServerClient::userFacingText(const ConnectError& error)
{
    if (const auto* clientError = std::get_if<ClientError>(&error))
        return clientError->errorDescription();
    // A platform error is shown with its own message unchanged, unlike a client error, which is
    // mapped to a fixed sentence.
    return std::get<PlatformError>(error).message;
}

QString CodexAppServerClient::stoppedRespondingText()
{
    return localizedText(u"Codex stopped responding. Try again.");
}

QString CodexAppServerClient::signInRequiredText()
{
    return codex_usage_snapshot::signInRequiredText();
}

QString CodexAppServerClient::refreshingText()
{
    return localizedText(u"Refreshing usage…");
}

// ---- the owner's side

CodexAppServerClient::CodexAppServerClient() : CodexAppServerClient(SystemClock::shared(), SystemScheduler::shared()) { }

// The queue has to exist before the connection, which is made on it. sync() waits for that step,
// so m_connection is set by the time the constructor returns and the other methods can pass it on
// at once.
CodexAppServerClient::CodexAppServerClient(Clock& clock, Scheduler& scheduler)
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral(".app-server")))
{
    // Created on the worker, so that its Qt objects live there.
    m_connection = m_queue->sync([&clock, &scheduler] { return std::make_shared<Connection>(clock, scheduler); });
}

CodexAppServerClient::~CodexAppServerClient()
{
    // The connection is released on the worker because its Qt objects must be destroyed on the
    // thread they live on. sync() keeps the client's members valid until that is done.
    m_queue->sync([this] {
        m_connection->disconnect();
        m_connection.reset();
    });
    // The queue goes last, since the release above runs on it. A step posted earlier that runs
    // after the release finds its weak pointer expired and does nothing.
    m_queue.reset();
}

SerialQueue& CodexAppServerClient::workerQueue()
{
    return *m_queue;
}

namespace {

// Runs `step` on the worker with the connection, unless the client is gone by then.
template <class Step>
void onWorker(SerialQueue& queue, const std::shared_ptr<CodexAppServerClient::Connection>& connection, Step step)
{
    // A strong pointer here could make a queued step the last owner and undo the ordering in the
    // destructor. The lambda is mutable so that a step such as the one in connect() can move its
    // captured completion out.
    queue.async([weak = std::weak_ptr(connection), step = std::move(step)]() mutable {
        if (auto strong = weak.lock())
            step(*strong);
    });
}

} // namespace

void CodexAppServerClient::setOnThreads(std::function<void(const QList<CodexRuntimeThread>&)> callback)
{
    // The assignment happens on the worker, where the callback is also used, so it needs no lock.
    // Steps run in the order they were posted: a callback set before connect() is in place when
    // the connect starts. The same holds for the setters below.
    onWorker(*m_queue, m_connection, [callback = std::move(callback)](Connection& c) { c.onThreads = callback; });
}

void CodexAppServerClient::setOnBoardThreads(std::function<void(const QList<CodexRuntimeThread>&, bool)> callback)
{
    onWorker(*m_queue, m_connection, [callback = std::move(callback)](Connection& c) { c.onBoardThreads = callback; });
}

void CodexAppServerClient::setOnUsage(std::function<void(const CodexUsageSnapshot&)> callback)
{
    onWorker(*m_queue, m_connection, [callback = std::move(callback)](Connection& c) { c.onUsage = callback; });
}

void CodexAppServerClient::setOnResetCredits(std::function<void(const CodexResetCreditsSnapshot&)> callback)
{
    onWorker(*m_queue, m_connection, [callback = std::move(callback)](Connection& c) { c.onResetCredits = callback; });
}

void CodexAppServerClient::setOnUsageError(std::function<void(const QString&)> callback)
{
    onWorker(*m_queue, m_connection, [callback = std::move(callback)](Connection& c) { c.onUsageError = callback; });
}

void CodexAppServerClient::setOnDisconnect(std::function<void(const QString&)> callback)
{
    onWorker(*m_queue, m_connection, [callback = std::move(callback)](Connection& c) { c.onDisconnect = callback; });
}

void CodexAppServerClient::setUsageResultParsers(CodexUsageResultParsers parsers)
{
    const CodexUsageResultParsers standard = CodexUsageResultParsers::standard();
    // The parsers are filled in one by one, so a caller can replace one and leave the other empty
    // to get the standard one.
    if (!parsers.usageSnapshot)
        parsers.usageSnapshot = standard.usageSnapshot;
    if (!parsers.resetCredits)
        parsers.resetCredits = standard.resetCredits;
    onWorker(*m_queue, m_connection, [parsers = std::move(parsers)](Connection& c) { c.parsers = parsers; });
}

void CodexAppServerClient::setUsageRequestTimeout(std::chrono::milliseconds timeout)
{
    onWorker(*m_queue, m_connection, [timeout](Connection& c) { c.usageRequestTimeout = timeout; });
}

void CodexAppServerClient::connect(const QString& codexBinaryPath, int port, const std::optional<QString>& codexHome,
                                   ConnectCompletion completion)
{
    // Path, port and home are captured by copy, since the caller's references may be gone when the
    // step runs. If the client is destroyed before then, the completion is not called.
    onWorker(*m_queue, m_connection, [=, completion = std::move(completion)](Connection& c) mutable {
        c.connect(codexBinaryPath, port, codexHome, std::move(completion));
    });
}

void CodexAppServerClient::disconnect()
{
    onWorker(*m_queue, m_connection, [](Connection& c) { c.disconnect(); });
}

void CodexAppServerClient::disconnectNow()
{
    // Unlike disconnect(), this has taken effect when it returns. It touches the connection
    // directly, so the caller must already be on the worker; the assertion checks that in debug
    // builds only.
    Q_ASSERT_X(m_queue->isCurrent(), "CodexAppServerClient::disconnectNow", "call it inside workerQueue().sync");
    m_connection->disconnect();
}

void CodexAppServerClient::refreshThreads()
{
    onWorker(*m_queue, m_connection, [](Connection& c) { c.refreshThreads(); });
}

void CodexAppServerClient::readThreads(const QList<CodexRuntimeThread>& threads)
{
    onWorker(*m_queue, m_connection, [threads](Connection& c) { c.readThreads(threads); });
}

void CodexAppServerClient::refreshBoardThreads()
{
    onWorker(*m_queue, m_connection, [](Connection& c) { c.refreshBoardThreads(); });
}

void CodexAppServerClient::refreshUsage()
{
    onWorker(*m_queue, m_connection, [](Connection& c) { c.refreshUsage(); });
}

// ---- the connection (worker side)

CodexAppServerClient::Connection::Connection(Clock& clock, Scheduler& scheduler)
    : clock(clock)
    , scheduler(scheduler)
    , context(std::make_unique<QObject>())
    , network(std::make_unique<QNetworkAccessManager>())
    , outputDecoder(QStringDecoder::Utf8)
{
    network->setProxy(QNetworkProxy::NoProxy);
    // The manager leaves replies alone, and requestReadyz() releases its reply in the finished
    // handler.
    network->setAutoDeleteReplies(false);
}

CodexAppServerClient::Connection::~Connection()
{
    // Set first, so that handlers which still run during the teardown see that the end was asked
    // for.
    disconnectRequested = true;
    tearDown();
}

// Reports the outcome of a connect at most once. With nothing pending it does nothing, so error
// paths can call it without first asking whether a connect is still waiting.
void CodexAppServerClient::Connection::complete(const ConnectResult& result)
{
    if (!connectCompletion)
        return;
    // The member is cleared before the call because the completion may itself start a new connect.
    // Clearing it afterwards would wipe the new connect's completion.
    ConnectCompletion completion = std::move(connectCompletion);
    connectCompletion = nullptr;
    completion(result);
}

void CodexAppServerClient::Connection::connect(const QString& codexBinaryPath, int port,
                                               const std::optional<QString>& codexHome, ConnectCompletion completion)
{
    // Raised before anything else, so callbacks of earlier attempts no longer match. A probe
    // started under generation 3 that answers after this becomes 4 returns without acting.
    const std::int64_t generation = ++connectionGeneration;
    // The flag is up only while the previous connection is taken down, which keeps its handlers
    // quiet, and it is lowered again for the new attempt.
    disconnectRequested = true;
    tearDown();
    disconnectRequested = false;

    connectCompletion = std::move(completion);
    serverOutput.clear();
    // Drops a character left half decoded by the previous server, which would otherwise be joined
    // to the first output of the next one.
    outputDecoder.resetState();
    log(codexLog(), {{"event", "codex.connect"}, {"generation", generation}, {"port", port}});

    // Checked before leftover servers are stopped, so a wrong path does not end any process.
    if (!isExecutableFile(codexBinaryPath)) {
        complete(unexpected(ClientError(ClientError::Kind::codexBinaryMissing, codexBinaryPath)));
        return;
    }
    // 1024 and 65535 are both accepted. The upper limit also lets listenerIsOurs() convert the
    // port to 16 bits without changing its value.
    if (port < 1024 || port > 65535) {
        complete(unexpected(
            ClientError(ClientError::Kind::serverLaunchFailed, QStringLiteral("Choose a port from 1024 through 65535."))));
        return;
    }
    stopLeftoverServers(port);
    probeRunningServer(codexBinaryPath, port, codexHome, generation);
}

void CodexAppServerClient::Connection::stopLeftoverServers(int port)
{
    // A server launched by an earlier run of ours that outlived it (same user, same port, our own
    // command line with our token file): it would answer the probe and refuse our new token.
    const QList<pid_t> leftovers = CodexAppServerAccess::processesWithArguments(
        CodexAppServerAccess::launchArguments(port, CodexAppServerAccess::tokenFilePath(port)));
    if (leftovers.isEmpty())
        return;
    // This blocks the worker for up to about two seconds, one after SIGTERM and one after SIGKILL.
    // The result is only logged; the connect continues even if a process is still running.
    const bool stopped = CodexAppServerAccess::stopProcesses(leftovers, std::chrono::seconds(1));
    log(codexLog(), LogLevel::Warning,
        {{"event", "codex.leftover_stopped"}, {"count", qint64(leftovers.size())}, {"result", stopped ? "ended" : "running"}});
}

void CodexAppServerClient::Connection::disconnect()
{
    // Both marks are needed: the new generation makes running probes stale, and the flag, which
    // stays set until the next connect(), silences handlers that do not compare generations.
    ++connectionGeneration;
    disconnectRequested = true;
    tearDown();
}

// mustExist separates two moments. Before a launch a free port is fine, so false is passed; once
// something has answered there must be a listener, and finding none counts as a refusal.
bool CodexAppServerClient::Connection::listenerIsOurs(int port, bool mustExist) const
{
    switch (loopbackListenerOwnership(quint16(port))) {
    case LoopbackListenerOwnership::currentUser:
        return true;
    case LoopbackListenerOwnership::none:
        return !mustExist;
    case LoopbackListenerOwnership::otherUser:
    // An owner that cannot be determined is treated like another user's, so doubt leads to a
    // refusal.
    case LoopbackListenerOwnership::unknown:
        break;
    }
    return false;
}

void CodexAppServerClient::Connection::refuseListener(int port)
{
    log(codexLog(), LogLevel::Warning, {{"event", "codex.listener_refused"}, {"port", port}});
    // Reported before the teardown, which would discard the completion uncalled.
    complete(unexpected(ClientError(ClientError::Kind::serverLaunchFailed,
                                    QStringLiteral("Port %1 is held by a program of another user.").arg(port))));
    disconnectRequested = true;
    tearDown();
}

namespace {

// GET http://127.0.0.1:<port>/readyz; `done` gets whether the answer had a status of 200 to 299.
void requestReadyz(QNetworkAccessManager& network, Scheduler& scheduler, QObject* context, int port,
                   std::function<void(bool ready)> done)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/readyz").arg(port)));
    // A redirect is not followed, so a 302 counts as not ready.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A cached answer would say nothing about whether the server is up now.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply = network.get(request);
    // The reply may already be deleted when the timer runs, hence the guarded pointer. abort()
    // makes the reply emit finished, so a timeout reaches `done` through the same handler as an
    // answer.
    QPointer<QNetworkReply> guarded(reply);
    ScheduledWork timeout = scheduler.schedule(kReadyzTimeout, context, [guarded] {
        if (guarded)
            guarded->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, timeout, done = std::move(done)]() mutable {
        timeout.cancel();
        // If there was no HTTP answer, as after a refused connection or an abort, the attribute is
        // invalid and toInt() gives 0, which falls outside the range.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The handler runs inside a signal of this reply, so deletion has to wait for the event
        // loop.
        reply->deleteLater();
        done(status >= 200 && status <= 299);
    });
}

} // namespace

void CodexAppServerClient::Connection::probeRunningServer(const QString& codexBinaryPath, int port,
                                                          const std::optional<QString>& codexHome, std::int64_t generation)
{
    // Nothing is said to a listener of another user, not even a readiness probe.
    if (!listenerIsOurs(port, false)) {
        refuseListener(port);
        return;
    }
    // The path and the home are copied into the lambda because the answer arrives after this
    // method has returned, when the references may no longer be valid.
    requestReadyz(*network, scheduler, context.get(), port, [=, this](bool ready) {
        if (disconnectRequested || generation != connectionGeneration)
            return;
        if (ready) {
            // The first check allowed a free port, and the listener may have changed while the
            // request was under way. Ownership is therefore checked again, and this time a
            // listener must exist.
            if (!listenerIsOurs(port, true)) {
                refuseListener(port);
                return;
            }
            log(codexLog(), {{"event", "codex.attach"}, {"generation", generation}});
            // On this path serverProcess stays null. openSocket() therefore takes the token from
            // the port's file, and a later teardown leaves the attached server running.
            openSocket(port);
            return;
        }
        launchServer(codexBinaryPath, port, codexHome, generation);
    });
}

void CodexAppServerClient::Connection::launchServer(const QString& binaryPath, int port,
                                                    const std::optional<QString>& codexHome, std::int64_t generation)
{
    // Only a client that presents the fresh token gets a WebSocket from the server.
    Expected<QByteArray> token = CodexAppServerAccess::writeFreshToken(port);
    if (!token) {
        log(codexLog(), LogLevel::Warning, {{"event", "codex.launch"}, {"result", "no_token"}, {"code", token.error().code}});
        complete(unexpected(token.error()));
        disconnectRequested = true;
        tearDown();
        return;
    }
    ChildProcess::Options options;
    options.executable = binaryPath;
    // The command line carries the path of the token file and not the token, so the file has to be
    // written before the process starts.
    options.arguments = CodexAppServerAccess::launchArguments(port, CodexAppServerAccess::tokenFilePath(port));
    if (codexHome) {
        // The list starts from the whole system environment, and insert() replaces a CODEX_HOME
        // that is already there. Without a home the option is left as it was.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CODEX_HOME"), *codexHome);
        options.environment = environment.toStringList();
    }
    auto launched = ChildProcess::spawn(options);
    if (!launched) {
        log(codexLog(), LogLevel::Warning, {{"event", "codex.launch"}, {"result", "failed"}, {"code", launched.error().code}});
        // serverToken is not set yet, so the teardown below would not remove the file that was
        // just written.
        CodexAppServerAccess::removeToken(port);
        complete(unexpected(launched.error()));
        disconnectRequested = true;
        tearDown();
        return;
    }
    // Process, token and port are stored before watch(), because handleServerExit() compares with
    // serverProcess, and stopServer() needs the other two to remove the token file.
    serverProcess = std::move(*launched);
    serverToken = *token;
    serverPort = port;
    // The exit handler uses this pointer as an identity: an exit reported for an earlier child
    // does not match the current serverProcess and is ignored.
    const ChildProcess* process = serverProcess.get();
    ChildProcess::Handlers handlers;
    handlers.onOutput = [this](const QByteArray& bytes) { appendServerOutput(bytes); };
    handlers.onExit = [this, process](int status) { handleServerExit(process, status); };
    serverProcess->watch(std::move(handlers));
    log(codexLog(), {{"event", "codex.launch"}, {"result", "started"}, {"pid", qint64(process->pid())}});
    pollReadiness(port, kReadinessAttempts, generation);
}

void CodexAppServerClient::Connection::appendServerOutput(const QByteArray& bytes)
{
    // The decoder keeps its state between calls, so a UTF-8 character split over two chunks is
    // decoded whole. Just the tail of the output is kept, which bounds memory while the server
    // runs.
    serverOutput = lastCharacters(serverOutput + outputDecoder.decode(bytes), kServerOutputCharacters);
}

void CodexAppServerClient::Connection::handleServerExit(const ChildProcess* process, int exitStatus)
{
    if (disconnectRequested || !process || process != serverProcess.get())
        return;
    // The server's last output explains the failure better than a number. A silent exit with
    // status 1 gives "exit code 1" instead.
    QString message = serverOutput.trimmed();
    if (message.isEmpty())
        message = QStringLiteral("exit code %1").arg(exitStatus);
    log(codexLog(), LogLevel::Warning, {{"event", "codex.server_exit"}, {"status", exitStatus}});
    const ClientError error(ClientError::Kind::serverLaunchFailed, message);
    // While a connect is waiting, the exit is its result and the completion gets the server's
    // output. Later it is a lost connection, and onDisconnect gets the fixed user text.
    if (connectPending()) {
        complete(unexpected(error));
        return;
    }
    if (onDisconnect)
        onDisconnect(error.errorDescription());
}

void CodexAppServerClient::Connection::pollReadiness(int port, int attemptsLeft, std::int64_t generation)
{
    // Decides whether polling may go on. A child that has exited ends it without a message here,
    // because handleServerExit() reports that failure.
    auto admitted = [this, generation] {
        return !disconnectRequested && generation == connectionGeneration && serverProcess && serverProcess->isRunning();
    };
    if (!admitted())
        return;
    requestReadyz(*network, scheduler, context.get(), port, [=, this](bool ready) {
        // Asked again because the child may have exited, or another connect may have begun, while
        // the request was under way.
        if (!admitted())
            return;
        if (ready) {
            // The answer must come from our own child's listener, not from someone who took the port.
            if (!listenerIsOurs(port, true)) {
                refuseListener(port);
                return;
            }
            openSocket(port);
            return;
        }
        // The count starts at 40 and falls by one per retry, so the probe that runs with 1 left is
        // the last.
        if (attemptsLeft < 2) {
            complete(unexpected(ClientError(ClientError::Kind::serverLaunchFailed,
                                            QStringLiteral("The app-server did not become ready within 10 seconds."))));
            tearDown();
            return;
        }
        // The scheduled call goes through the check at the top of pollReadiness(), so a disconnect
        // during the pause ends the polling.
        scheduler.schedule(kReadinessInterval, context.get(),
                           [this, port, attemptsLeft, generation] { pollReadiness(port, attemptsLeft - 1, generation); });
    });
}

void CodexAppServerClient::Connection::openSocket(int port)
{
    // The socket has no parent; tearDown() or abortSocket() releases it. A connect tears the old
    // connection down before it gets here, so no earlier socket is overwritten.
    auto* ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
    ws->setProxy(QNetworkProxy::NoProxy);
    ws->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    ws->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    // The handlers below capture this number. An event of an earlier socket then carries a
    // different serial and is dropped.
    const std::uint64_t serial = ++socketSerial;
    socket = ws;
    socketOpened = false;
    // A failing socket can emit both an error and a disconnect. This flag lets the first one be
    // reported and the second ignored.
    socketEndReported = false;

    QObject::connect(ws, &QWebSocket::connected, ws, [this, serial] { handleSocketOpened(serial); });
    QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [this, serial](const QString& text) {
        if (serial != socketSerial || !socket)
            return;
        // Text is turned back into UTF-8 so that text and binary messages take the same path
        // through handleMessage(). Empty messages are skipped in both cases.
        const QByteArray bytes = text.toUtf8();
        if (!bytes.isEmpty())
            handleMessage(bytes);
    });
    QObject::connect(ws, &QWebSocket::binaryMessageReceived, ws, [this, serial](const QByteArray& bytes) {
        if (serial != socketSerial || !socket)
            return;
        if (!bytes.isEmpty())
            handleMessage(bytes);
    });
    QObject::connect(ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), ws,
                     [this, serial, ws](QAbstractSocket::SocketError) { handleSocketFailure(serial, ws->errorString()); });
    QObject::connect(ws, &QWebSocket::disconnected, ws, [this, serial, ws] {
        handleSocketClosed(serial, int(ws->closeCode()), ws->closeReason());
    });
    // The timer is not cancelled when the socket opens; its handler sees socketOpened and returns.
    scheduler.schedule(kSocketOpenTimeout, context.get(), [this, serial] { handleSocketOpenTimeout(serial); });
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    // The token of the server we launched; a server we attach to gets the one its launcher (a
    // client of ours) left in our private folder, if any.
    const std::optional<QByteArray> token = serverProcess ? serverToken : CodexAppServerAccess::readToken(port);
    // Without a token the request goes out with no Authorization header, and the server decides
    // whether to accept it.
    if (token)
        request.setRawHeader("Authorization", "Bearer " + *token);
    // Opened after the handlers are connected, so no signal of the attempt can be missed.
    ws->open(request);
}

bool CodexAppServerClient::Connection::hasOpenSocket() const
{
    return socket && socketOpened;
}

void CodexAppServerClient::Connection::handleSocketOpened(std::uint64_t serial)
{
    if (serial != socketSerial || !socket)
        return;
    socketOpened = true;
    boost::json::object clientInfo{{"name", "velmora_relay"}, {"title", "Velmora"}, {"version", "0.1.0"}};
    boost::json::object capabilities{{"experimentalApi", true}};
    boost::json::object params{{"clientInfo", std::move(clientInfo)}, {"capabilities", std::move(capabilities)}};
    // An open socket does not finish the connect. The completion stays pending until
    // handleInitializeResponse() has dealt with the answer to this request.
    send(boost::json::object{{"method", "initialize"}, {"id", 1}, {"params", std::move(params)}});
}

void CodexAppServerClient::Connection::handleInitializeResponse(const boost::json::object& message)
{
    if (const boost::json::value* error = message.if_contains("error"); error && error->is_object()) {
        const boost::json::value* text = error->get_object().if_contains("message");
        // A message that is absent or not a string is replaced by a general one, so the error has
        // a text either way.
        const QString failure = text && text->is_string()
            ? QString::fromUtf8(text->get_string().data(), qsizetype(text->get_string().size()))
            : QStringLiteral("Initialization failed.");
        log(codexLog(), LogLevel::Warning, {{"event", "codex.initialize"}, {"result", "error"}});
        complete(unexpected(ClientError(ClientError::Kind::socketFailed, failure)));
        return;
    }
    // Sent before the completion runs, so requests that the completion triggers reach the server
    // after this notification.
    send(boost::json::object{{"method", "initialized"}, {"params", boost::json::object()}});
    log(codexLog(), {{"event", "codex.initialize"}, {"result", "ok"}});
    // If send() has already ended the connect with an error, this call finds no completion and
    // changes nothing.
    complete({});
}

void CodexAppServerClient::Connection::handleSocketFailure(std::uint64_t serial, const QString& description)
{
    if (serial != socketSerial || !socket || disconnectRequested || socketEndReported)
        return;
    // Set before any callback runs, so that an event raised from inside the callback is not
    // reported a second time.
    socketEndReported = true;
    log(codexLog(), LogLevel::Warning, {{"event", "codex.socket_failed"}, {"opened", socketOpened}});
    // Also before the socket opened: the connect ends with the failure instead of waiting.
    if (connectPending()) {
        complete(unexpected(ClientError(ClientError::Kind::socketFailed, description)));
        return;
    }
    if (onDisconnect)
        onDisconnect(stoppedRespondingText());
}

void CodexAppServerClient::Connection::handleSocketClosed(std::uint64_t serial, int code, const QString& reason)
{
    if (serial != socketSerial || !socket || disconnectRequested || socketEndReported)
        return;
    socketEndReported = true;
    // The server's reason comes first; with an empty one, code 1006 gives "WebSocket closed with
    // code 1006."
    const QString message = !reason.isEmpty() ? reason : QStringLiteral("WebSocket closed with code %1.").arg(code);
    log(codexLog(), LogLevel::Warning, {{"event", "codex.socket_closed"}, {"code", code}, {"opened", socketOpened}});
    const ClientError error(ClientError::Kind::socketFailed, message);
    if (!socketOpened && connectPending()) {
        complete(unexpected(error));
        return;
    }
    if (onDisconnect)
        onDisconnect(error.errorDescription());
}

void CodexAppServerClient::Connection::handleSocketOpenTimeout(std::uint64_t serial)
{
    if (serial != socketSerial || !socket || socketOpened)
        return;
    // The completion called in here may start another connect or disconnect. That is why serial
    // and socket are compared again before the abort, which could otherwise hit the new socket.
    handleSocketFailure(serial, QStringLiteral("The request timed out."));
    // The attempt ends here: a handshake that completes later must not bring up a connection that
    // was reported failed.
    if (serial == socketSerial && socket && !socketOpened)
        abortSocket();
}

void CodexAppServerClient::Connection::abortSocket()
{
    // The caller must have checked that there is a socket. The member is cleared first, so that
    // code running during the abort finds none.
    QWebSocket* ws = socket;
    socket = nullptr;
    socketOpened = false;
    // Must come before abort(), which can itself emit disconnected and would look like a second
    // failure.
    QObject::disconnect(ws, nullptr, nullptr, nullptr);
    ws->abort();
    ws->deleteLater();
}

void CodexAppServerClient::Connection::send(const boost::json::object& message)
{
    const Expected<QByteArray> bytes = json::write(message);
    // A message that cannot be written, or a missing socket, ends a waiting connect with
    // invalidResponse. When no connect is waiting, complete() has no effect.
    if (!bytes || !socket) {
        complete(unexpected(ClientError(ClientError::Kind::invalidResponse)));
        return;
    }
    const QString text = QString::fromUtf8(*bytes);
    const qint64 sent = socket->sendTextMessage(text);
    if (sent <= 0) {
        const std::uint64_t serial = socketSerial;
        const QString description = socket->errorString();
        // Queued so that the failure is handled after the caller has finished its own work, not in
        // the middle of it. Serial and text are captured now because the socket may be replaced
        // before the call runs; a newer serial then makes handleSocketFailure() ignore it. With
        // context as the receiver, the call is dropped once the connection is destroyed.
        QMetaObject::invokeMethod(
            context.get(), [this, serial, description] { handleSendFailure(serial, description); }, Qt::QueuedConnection);
    }
}

void CodexAppServerClient::Connection::handleSendFailure(std::uint64_t serial, const QString& description)
{
    if (disconnectRequested)
        return;
    handleSocketFailure(serial, description.isEmpty() ? QStringLiteral("The message could not be sent.") : description);
}

void CodexAppServerClient::Connection::stopServer()
{
    if (!serverProcess)
        return;
    // Removed first, so that the exit caused by stop() does not come back through
    // handleServerExit() as a failure.
    serverProcess->removeHandlers();
    serverProcess->stop(std::chrono::seconds(1));
    serverProcess.reset();
    // serverToken is set only for a server launched here, so this removes the file belonging to
    // that launch, and only after the server was told to stop.
    if (serverToken)
        CodexAppServerAccess::removeToken(serverPort);
    serverToken.reset();
}

// Returns the connection to its idle state. It can run when nothing is open, as on the first
// connect, because it checks for a socket and a process and the remaining steps only clear values.
void CodexAppServerClient::Connection::tearDown()
{
    if (socket) {
        QWebSocket* ws = socket;
        // Cleared before the close, so that hasOpenSocket() is false and message handlers drop
        // anything that still arrives. Disconnecting the signals keeps this deliberate close from
        // being reported as a lost connection.
        socket = nullptr;
        socketOpened = false;
        QObject::disconnect(ws, nullptr, nullptr, nullptr);
        ws->close(QWebSocketProtocol::CloseCodeGoingAway);
        ws->deleteLater();
    }
    stopServer();
    // The request records below belong to the session that has just ended. Keeping them would let
    // ids and half-filled batches mix with those of the next one.
    listRequestGenerations.clear();
    boardListRequestGenerations.clear();
    boardListBatch.reset();
    readRequests.clear();
    readBatches.clear();
    usageRequests.clear();
    // The next connection may use another home, so it must not start from the usage seen on this
    // one.
    lastKnownUsage.reset();
    usageBatch.reset();
    usageAuthRefreshRequestID.reset();
    // Discards a waiting completion without calling it, which is why paths that owe the caller an
    // answer call complete() first.
    connectCompletion = nullptr;
}

} // namespace velmora
