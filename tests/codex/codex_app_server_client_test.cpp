#include "VelmoraRelay/codex/codex_app_server_client.h"

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "codex_test_paths.h"
#include "fake_app_server_control.h"
#include "manual_time_drive.h"
#include "platform/child_process.h"
#include "support/event_loop_wait.h"
#include "support/unused_loopback_port.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::FakeAppServerControl;
using testing::idOf;
using testing::runEventLoopFor;
using testing::runEventLoopUntil;
using ClientError = CodexAppServerClient::ClientError;

const QString kFakeServer = testing::fakeCodexAppServerProgram();

// A process is gone once it no longer exists or is a zombie nobody reaped yet.
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

qint64 readPid(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readLine().trimmed().toLongLong();
}

// Everything the client reports, from its worker thread.
struct Recorder {
    std::mutex mutex;
    QList<QList<CodexRuntimeThread>> threads;
    QList<std::pair<QList<CodexRuntimeThread>, bool>> boardThreads;
    QList<CodexUsageSnapshot> usage;
    QList<CodexResetCreditsSnapshot> resetCredits;
    QStringList usageErrors;
    QStringList disconnects;
    QList<CodexAppServerClient::ConnectResult> completions;

    template <class F>
    auto locked(F f)
    {
        std::lock_guard lock(mutex);
        return f();
    }
    qsizetype count(const auto& list)
    {
        std::lock_guard lock(mutex);
        return list.size();
    }
};

// The usage builders stand in for the usage model's: a result {"current": true} gives current
// usage; reset credits carry the result's "count".
CodexUsageResultParsers simpleParsers()
{
    CodexUsageResultParsers parsers;
    parsers.usageSnapshot = [](const boost::json::value* rateLimits, const boost::json::value* accountUsage, std::int64_t at) {
        const bool current = (rateLimits && rateLimits->as_object().contains("current"))
            || (accountUsage && accountUsage->as_object().contains("current"));
        CodexUsageSnapshot snapshot = current ? CodexUsageSnapshot() : CodexUsageSnapshot::unavailable("no data", at);
        snapshot.generatedAtEpochSeconds = at;
        snapshot.source = QStringLiteral("%1+%2").arg(rateLimits ? "limits" : "-", accountUsage ? "usage" : "-");
        return snapshot;
    };
    parsers.resetCredits = [](const boost::json::value* result, std::int64_t at) {
        CodexResetCreditsSnapshot snapshot;
        snapshot.availability = CodexResetCreditsAvailability::current;
        snapshot.generatedAtEpochSeconds = at;
        snapshot.source = QStringLiteral("Codex");
        if (const auto* count = result->as_object().if_contains("count"))
            snapshot.availableCount = count->as_int64();
        return snapshot;
    };
    return parsers;
}

class AppServerClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(kFakeServer).isExecutable()) << kFakeServer.toStdString();
        qputenv("FAKE_CODEX_CONTROL_PORT", QByteArray::number(control.port()));
        qunsetenv("FAKE_CODEX_MODE");
        qunsetenv("FAKE_CODEX_OUTPUT");
        homeLog = scratch.filePath(QStringLiteral("homes.log"));
        qputenv("FAKE_CODEX_HOME_LOG", QFile::encodeName(homeLog));
        port = velmora::testing::unusedLoopbackPort();
        makeClient();
    }

    void TearDown() override
    {
        client.reset();
        qunsetenv("FAKE_CODEX_CONTROL_PORT");
        qunsetenv("FAKE_CODEX_MODE");
        qunsetenv("FAKE_CODEX_HOME_LOG");
    }

    // With the stand-in usage builders unless told otherwise (then the client keeps its own).
    void makeClient(bool standInParsers = true)
    {
        client = std::make_unique<CodexAppServerClient>(clock, scheduler);
        client->setOnThreads([this](const QList<CodexRuntimeThread>& t) { rec.locked([&] { rec.threads.append(t); }); });
        client->setOnBoardThreads([this](const QList<CodexRuntimeThread>& t, bool truncated) {
            rec.locked([&] { rec.boardThreads.append({t, truncated}); });
        });
        client->setOnUsage([this](const CodexUsageSnapshot& u) { rec.locked([&] { rec.usage.append(u); }); });
        client->setOnResetCredits([this](const CodexResetCreditsSnapshot& r) { rec.locked([&] { rec.resetCredits.append(r); }); });
        client->setOnUsageError([this](const QString& m) { rec.locked([&] { rec.usageErrors.append(m); }); });
        client->setOnDisconnect([this](const QString& m) { rec.locked([&] { rec.disconnects.append(m); }); });
        if (standInParsers)
            client->setUsageResultParsers(simpleParsers());
    }

    void connectClient(const QString& binary = kFakeServer, std::optional<int> atPort = std::nullopt)
    {
        client->connect(binary, atPort.value_or(port), scratch.path(),
                        [this](const CodexAppServerClient::ConnectResult& r) { rec.locked([&] { rec.completions.append(r); }); });
    }

    // Readiness re-polls are moved on only once the fake app-server has started (it reports to the
    // control port as soon as it listens), unless `anytime`.
    bool drive(velmora::testing::FunctionRef<bool()> condition, std::chrono::milliseconds limit = 20s, bool anytime = false)
    {
        return testing::driveManualTime(clock, scheduler, condition, limit, 250ms,
                                        [this, anytime] { return anytime || control.isConnected(); });
    }

    CodexAppServerClient::ConnectResult waitForCompletion()
    {
        EXPECT_TRUE(drive([this] { return rec.count(rec.completions) > 0; }));
        return rec.locked([&] { return rec.completions.value(0, unexpected(ClientError())); });
    }

    // Launches the fake, answers the handshake and waits until the connect succeeded.
    void connected()
    {
        connectClient();
        ASSERT_TRUE(drive([this] { return control.unread() > 0; })) << "no initialize";
        const auto initialize = control.expect("initialize");
        control.reply(1, "{}");
        control.expect("initialized");
        const auto result = waitForCompletion();
        ASSERT_TRUE(result.has_value());
    }

    static std::optional<ClientError> clientError(const CodexAppServerClient::ConnectResult& result)
    {
        if (result.has_value())
            return std::nullopt;
        if (const auto* e = std::get_if<ClientError>(&result.error()))
            return *e;
        return std::nullopt;
    }

    static CodexRuntimeThread listed(const QString& id, std::int64_t updatedAt = 100)
    {
        CodexRuntimeThread t;
        t.id = id;
        t.title = QStringLiteral("Listed ") + id;
        t.statusType = QStringLiteral("notLoaded");
        t.updatedAtEpochSeconds = updatedAt;
        t.workingDirectory = QStringLiteral("/listed");
        return t;
    }

    ManualClock clock;
    ManualScheduler scheduler{clock};
    FakeAppServerControl control;
    QTemporaryDir scratch;
    QString homeLog;
    int port = 0;
    Recorder rec;
    std::unique_ptr<CodexAppServerClient> client;
};

TEST_F(AppServerClientTest, ValidatesExecutableThenPort)
{
    struct Case {
        QString binary;
        int port;
        ClientError expected;
    };
    const QString notExecutable = scratch.filePath(QStringLiteral("codex"));
    QFile(notExecutable).open(QIODevice::WriteOnly);
    const QString port = QStringLiteral("Choose a port from 1024 through 65535.");
    const Case cases[] = {
        {notExecutable, 1023, {ClientError::Kind::codexBinaryMissing, notExecutable}},
        {scratch.path(), 4000, {ClientError::Kind::codexBinaryMissing, scratch.path()}},
        {kFakeServer, 1023, {ClientError::Kind::serverLaunchFailed, port}},
        {kFakeServer, 65536, {ClientError::Kind::serverLaunchFailed, port}},
    };
    for (const Case& c : cases) {
        rec.locked([&] { rec.completions.clear(); });
        connectClient(c.binary, c.port);
        const auto result = waitForCompletion();
        EXPECT_EQ(clientError(result), c.expected) << c.binary.toStdString() << " " << c.port;
    }
    EXPECT_EQ(ClientError(ClientError::Kind::codexBinaryMissing).errorDescription(),
              QString::fromUtf8("Codex isn’t available in this build."));
    EXPECT_EQ(ClientError(ClientError::Kind::serverLaunchFailed).errorDescription(),
              QString::fromUtf8("Couldn’t start Codex. Try again."));
    EXPECT_EQ(ClientError(ClientError::Kind::invalidResponse).errorDescription(), "Codex stopped responding. Try again.");

    // 1024 and 65535 pass the check (and go on to launching).
    for (int edge : {1024, 65535}) {
        rec.locked([&] { rec.completions.clear(); });
        qputenv("FAKE_CODEX_MODE", "exit=9");
        connectClient(kFakeServer, edge);
        EXPECT_EQ(clientError(waitForCompletion()), (ClientError{ClientError::Kind::serverLaunchFailed, "exit code 9"}));
    }
}

TEST_F(AppServerClientTest, LaunchesHandshakesAndPassesTheCodexHome)
{
    connectClient();
    ASSERT_TRUE(drive([this] { return control.unread() > 0; }));
    const auto initialize = control.expect("initialize");
    EXPECT_EQ(boost::json::serialize(initialize),
              R"({"method":"initialize","id":1,"params":{"clientInfo":{"name":"velmora_relay","title":"Velmora",)"
              R"("version":"0.1.0"},"capabilities":{"experimentalApi":true}}})");
    EXPECT_TRUE(control.quietFor()); // nothing before the answer
    EXPECT_EQ(rec.count(rec.completions), 0);
    control.reply(1, "{}");
    const auto initialized = control.expect("initialized");
    EXPECT_FALSE(initialized.contains("id"));
    EXPECT_TRUE(initialized.at("params").as_object().empty());
    EXPECT_TRUE(waitForCompletion().has_value());

    QFile log(homeLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().trimmed(), QFile::encodeName(scratch.path()));

    // The first request of a new client has id 10.
    client->refreshThreads();
    EXPECT_EQ(idOf(control.expect("thread/list")), 10);
}

TEST_F(AppServerClientTest, InitializeErrors)
{
    for (const auto& [error, expected] : {std::pair<QByteArray, QString>{R"({"code":-1,"message":"bad client"})", "bad client"},
                                          std::pair<QByteArray, QString>{R"({"code":-1})", "Initialization failed."}}) {
        rec.locked([&] { rec.completions.clear(); });
        connectClient();
        ASSERT_TRUE(drive([this] { return control.unread() > 0; }));
        control.expect("initialize");
        control.replyError(1, error);
        EXPECT_EQ(clientError(waitForCompletion()), (ClientError{ClientError::Kind::socketFailed, expected}));
        EXPECT_TRUE(control.quietFor()); // no "initialized"
    }
}

TEST_F(AppServerClientTest, ServerExitMessages)
{
    struct Case {
        QByteArray output;
        QString expected;
    };
    const QByteArray tenThousand = QByteArray(5000, 'a') + QByteArray(5000, 'b');
    const Case cases[] = {
        {"", "exit code 1"},
        {" \n  crashed\n\n", "crashed"},
        {tenThousand, QString(4096, QLatin1Char('b'))},
    };
    for (const Case& c : cases) {
        rec.locked([&] { rec.completions.clear(); });
        qputenv("FAKE_CODEX_MODE", "exit=1");
        qputenv("FAKE_CODEX_OUTPUT", c.output);
        connectClient();
        EXPECT_EQ(clientError(waitForCompletion()), (ClientError{ClientError::Kind::serverLaunchFailed, c.expected}));
    }
    qunsetenv("FAKE_CODEX_OUTPUT");
}

TEST_F(AppServerClientTest, LaunchFailureIsThePlatformError)
{
    // Executable by its mode, but nothing the kernel can run.
    const QString script = scratch.filePath(QStringLiteral("not-a-program"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    connectClient(script);
    const auto result = waitForCompletion();
    ASSERT_FALSE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<PlatformError>(result.error()));
    EXPECT_EQ(std::get<PlatformError>(result.error()).code, ENOEXEC);
    // Later events are ignored until the next connect: the client sends nothing.
    client->refreshThreads();
    EXPECT_TRUE(control.quietFor());
}

TEST_F(AppServerClientTest, NeverReadyAfterFortyPolls)
{
    // The port answers 503 to every probe; the launched server runs without listening.
    QTcpServer unready;
    ASSERT_TRUE(unready.listen(QHostAddress::LocalHost, quint16(port)));
    int probes = 0;
    QObject::connect(&unready, &QTcpServer::newConnection, &unready, [&] {
        while (QTcpSocket* socket = unready.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&probes, socket] {
                if (socket->readAll().startsWith("GET /readyz "))
                    ++probes;
                socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        }
    });
    const QString pidFile = scratch.filePath(QStringLiteral("pid"));
    qputenv("FAKE_CODEX_MODE", QByteArray("no-listen,pid=") + QFile::encodeName(pidFile));
    connectClient();
    EXPECT_EQ(clientError(waitForCompletion()),
              (ClientError{ClientError::Kind::serverLaunchFailed, "The app-server did not become ready within 10 seconds."}));
    runEventLoopFor(100ms);
    EXPECT_EQ(probes, 1 + 40); // the probe for a running server, then 40 readiness polls
    EXPECT_TRUE(runEventLoopUntil([&] { return processGone(readPid(pidFile)); }));
}

TEST_F(AppServerClientTest, TearDownLeavesNoStrayProcess)
{
    const QString pidFile = scratch.filePath(QStringLiteral("pid"));
    const QString grandchildFile = scratch.filePath(QStringLiteral("grandchild"));
    // A server that ignores SIGTERM and has started a child of its own.
    qputenv("FAKE_CODEX_MODE", QByteArray("ignore-term,pid=") + QFile::encodeName(pidFile) + ",grandchild="
                                   + QFile::encodeName(grandchildFile));
    connected();
    const qint64 server = readPid(pidFile);
    const qint64 grandchild = readPid(grandchildFile);
    ASSERT_GT(server, 1);
    ASSERT_GT(grandchild, 1);
    EXPECT_FALSE(processGone(server));
    EXPECT_FALSE(processGone(grandchild));

    QElapsedTimer timer;
    timer.start();
    client.reset(); // tears down synchronously
    EXPECT_GE(timer.elapsed(), 900); // the grace time before SIGKILL
    EXPECT_TRUE(processGone(server));
    EXPECT_TRUE(runEventLoopUntil([&] { return processGone(grandchild); }, 3s));
}

TEST_F(AppServerClientTest, AttachesToARunningServerAndLeavesItRunning)
{
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(kFakeServer, {"app-server", "--listen", QStringLiteral("ws://127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(server.waitForReadyRead(60000)); // node starts slowly on a loaded machine
    ASSERT_TRUE(QFile::remove(homeLog));

    connectClient();
    ASSERT_TRUE(runEventLoopUntil([this] { return control.unread() > 0; }));
    control.expect("initialize");
    control.reply(1, "{}");
    EXPECT_TRUE(waitForCompletion().has_value());
    EXPECT_FALSE(QFile::exists(homeLog)); // no child was launched

    client->disconnect();
    EXPECT_TRUE(runEventLoopUntil([this] { return control.events.contains("closed"); }));
    runEventLoopFor(100ms);
    EXPECT_EQ(server.state(), QProcess::Running);
    server.kill();
    server.waitForFinished();
}

TEST_F(AppServerClientTest, AnswerOtherThanReadyLeadsToALaunch)
{
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKE_CODEX_MODE", "readyz=404");
    environment.remove("FAKE_CODEX_HOME_LOG");
    server.setProcessEnvironment(environment);
    server.start(kFakeServer, {"app-server", "--listen", QStringLiteral("ws://127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(server.waitForReadyRead(60000)); // node starts slowly on a loaded machine

    connectClient();
    const auto error = clientError(waitForCompletion());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ClientError::Kind::serverLaunchFailed);
    EXPECT_TRUE(error->message().startsWith("cannot listen")) << error->message().toStdString(); // our child found the port taken
    EXPECT_TRUE(QFile::exists(homeLog));
    server.kill();
    server.waitForFinished();
}

TEST_F(AppServerClientTest, ProbeTimeOutLeadsToALaunch)
{
    // A listener that accepts and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, quint16(port)));
    connectClient();
    ASSERT_TRUE(runEventLoopUntil([&] { return silent.hasPendingConnections() || scheduler.pendingCount() > 0; }));
    runEventLoopFor(50ms);
    EXPECT_EQ(rec.count(rec.completions), 0);
    clock.advance(500ms);
    const auto error = clientError(waitForCompletion());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message().startsWith("cannot listen")) << error->message().toStdString();
}

// Listens on 127.0.0.1 as the unprivileged user in a child process.
struct ForeignListener {
    explicit ForeignListener(int port)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_stop) != 0)
            return;
        std::fflush(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(m_stop[1]);
            char ok = 0;
            if (::setgroups(0, nullptr) == 0 && ::setgid(testing::kUnprivilegedId) == 0
                && ::setuid(testing::kUnprivilegedId) == 0) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                int one = 1;
                ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(std::uint16_t(port));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0;
            }
            (void)!::write(ready[1], &ok, 1);
            char byte;
            (void)!::read(m_stop[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_stop[0]);
        char ok = 0;
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        listening = ok;
    }
    ~ForeignListener()
    {
        ::close(m_stop[1]);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    bool listening = false;

private:
    int m_stop[2] = {-1, -1};
    pid_t m_pid = -1;
};

TEST_F(AppServerClientTest, RefusesAListenerOfAnotherUser)
{
    ForeignListener foreign(port);
    if (!foreign.listening)
        GTEST_SKIP() << "cannot listen as an unprivileged user (not running as root?)";
    ASSERT_TRUE(QFile::remove(homeLog) || !QFile::exists(homeLog));
    connectClient();
    const auto error = clientError(waitForCompletion());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ClientError::Kind::serverLaunchFailed);
    EXPECT_EQ(error->message(), QStringLiteral("Port %1 is held by a program of another user.").arg(port));
    EXPECT_FALSE(QFile::exists(homeLog)); // nothing launched
}

TEST_F(AppServerClientTest, SocketThatFailsBeforeOpeningCompletesTheConnect)
{
    // Ready on HTTP, but every WebSocket upgrade is refused.
    QTcpServer http;
    ASSERT_TRUE(http.listen(QHostAddress::LocalHost, quint16(port)));
    QObject::connect(&http, &QTcpServer::newConnection, &http, [&] {
        while (QTcpSocket* socket = http.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray head = socket->readAll();
                socket->write(head.startsWith("GET /readyz") ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"
                                                             : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
            });
        }
    });
    connectClient();
    const auto error = clientError(waitForCompletion());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ClientError::Kind::socketFailed);
    runEventLoopFor(100ms);
    EXPECT_EQ(rec.count(rec.disconnects), 0); // reported once, through the completion
}

TEST_F(AppServerClientTest, SocketOpenTimeOutAbortsTheAttempt)
{
    // Ready on HTTP; the WebSocket upgrade is answered only when the test says so.
    QTcpServer http;
    ASSERT_TRUE(http.listen(QHostAddress::LocalHost, quint16(port)));
    QPointer<QTcpSocket> upgrade;
    QByteArray key;
    QByteArray afterUpgrade;
    bool upgradeClosed = false;
    QObject::connect(&http, &QTcpServer::newConnection, &http, [&] {
        while (QTcpSocket* socket = http.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                if (socket == upgrade) {
                    afterUpgrade += socket->readAll();
                    return;
                }
                const QByteArray head = socket->readAll();
                if (head.startsWith("GET /readyz")) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                    return;
                }
                for (const QByteArray& line : head.split('\n')) {
                    if (line.toLower().startsWith("sec-websocket-key:"))
                        key = line.mid(18).trimmed();
                }
                upgrade = socket;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [&] { upgradeClosed = true; });
            });
        }
    });
    connectClient();
    ASSERT_TRUE(runEventLoopUntil([&] { return bool(upgrade); }));
    ASSERT_FALSE(key.isEmpty());

    clock.advance(119'999ms);
    runEventLoopFor(50ms);
    EXPECT_EQ(rec.count(rec.completions), 0);
    clock.advance(1ms);
    EXPECT_EQ(clientError(waitForCompletion()), (ClientError{ClientError::Kind::socketFailed, "The request timed out."}));

    // The handshake answer that comes late finds the attempt gone: no "initialize" goes out.
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    if (upgrade)
        upgrade->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
    EXPECT_TRUE(runEventLoopUntil([&] { return upgradeClosed; })) << "the connecting socket was left open";
    EXPECT_TRUE(afterUpgrade.isEmpty()) << afterUpgrade.toStdString();
    EXPECT_EQ(rec.count(rec.disconnects), 0); // reported once, through the completion
}

TEST_F(AppServerClientTest, SocketEndsAreReportedOnce)
{
    connected();
    control.close(4000);
    EXPECT_TRUE(runEventLoopUntil([this] { return rec.count(rec.disconnects) > 0; }));
    runEventLoopFor(100ms);
    EXPECT_EQ(rec.locked([&] { return rec.disconnects; }), QStringList{"Codex stopped responding. Try again."});
    // Requests without an open socket send nothing.
    client->refreshThreads();
    client->refreshUsage();
    EXPECT_TRUE(control.quietFor());

    rec.locked([&] { rec.disconnects.clear(); rec.completions.clear(); });
    connected();
    control.abort();
    EXPECT_TRUE(runEventLoopUntil([this] { return rec.count(rec.disconnects) > 0; }));
    runEventLoopFor(100ms);
    EXPECT_EQ(rec.count(rec.disconnects), 1);

    // The server process ends while connected.
    rec.locked([&] { rec.disconnects.clear(); rec.completions.clear(); });
    connected();
    control.exit(0);
    EXPECT_TRUE(runEventLoopUntil([this] { return rec.count(rec.disconnects) >= 2; }));
    const QStringList reports = rec.locked([&] { return rec.disconnects; });
    EXPECT_TRUE(reports.contains(QString::fromUtf8("Couldn’t start Codex. Try again.")));
    EXPECT_TRUE(reports.contains("Codex stopped responding. Try again."));
}

TEST_F(AppServerClientTest, SupersededConnectsNeverComplete)
{
    const QString pidFile = scratch.filePath(QStringLiteral("pid"));
    qputenv("FAKE_CODEX_MODE", QByteArray("ready-after=1000,pid=") + QFile::encodeName(pidFile));
    bool firstCalled = false;
    client->connect(kFakeServer, port, scratch.path(), [&](const auto&) { firstCalled = true; });
    ASSERT_TRUE(drive([&] { return readPid(pidFile) > 0; }));
    const qint64 first = readPid(pidFile);
    QFile::remove(pidFile);

    // A second connect while the first is polling.
    qputenv("FAKE_CODEX_MODE", QByteArray("pid=") + QFile::encodeName(pidFile));
    connected();
    EXPECT_FALSE(firstCalled);
    EXPECT_TRUE(processGone(first));

    // A disconnect while polling: stopped, never completed.
    QFile::remove(pidFile);
    qputenv("FAKE_CODEX_MODE", QByteArray("ready-after=1000,pid=") + QFile::encodeName(pidFile));
    bool thirdCalled = false;
    client->connect(kFakeServer, port, scratch.path(), [&](const auto&) { thirdCalled = true; });
    ASSERT_TRUE(drive([&] { return readPid(pidFile) > 0; }));
    client->disconnect();
    ASSERT_TRUE(runEventLoopUntil([&] { return processGone(readPid(pidFile)); }));
    drive([] { return false; }, 500ms, true);
    EXPECT_FALSE(thirdCalled);
}

TEST_F(AppServerClientTest, RecentListAndDispatch)
{
    connected();
    client->refreshThreads();
    const auto first = control.expect("thread/list");
    const auto& params = first.at("params").as_object();
    EXPECT_EQ(params.at("limit").as_int64(), 16);
    EXPECT_FALSE(params.contains("cursor"));
    client->refreshThreads();
    const auto second = control.expect("thread/list");

    // The older listing's answer is stale; an answer with an unknown or string id goes nowhere.
    control.reply(idOf(first), R"({"data":[{"id":"stale"}]})");
    control.send(R"({"id":")" + QByteArray::number(idOf(second)) + R"(","result":{"data":[{"id":"wrong"}]}})");
    control.reply(999, R"({"data":[]})");
    control.send("[1,2]");
    control.send("not json");
    control.send("");
    control.reply(idOf(second), R"({"data":[{"id":"a","name":"Alpha"},{"id":"b"}],"nextCursor":"c"})");
    ASSERT_TRUE(runEventLoopUntil([this] { return rec.count(rec.threads) > 0; }));
    control.reply(idOf(second), R"({"data":[{"id":"again"}]})"); // handled once
    runEventLoopFor(100ms);
    auto threads = rec.locked([&] { return rec.threads; });
    ASSERT_EQ(threads.size(), 1);
    ASSERT_EQ(threads[0].size(), 2);
    EXPECT_EQ(threads[0][0].title, "Alpha");

    // An error answer gives an empty list.
    client->refreshThreads();
    control.replyError(idOf(control.expect("thread/list")), R"({"code":-32600,"message":"no"})");
    ASSERT_TRUE(runEventLoopUntil([this] { return rec.count(rec.threads) > 1; }));
    EXPECT_TRUE(rec.locked([&] { return rec.threads[1].isEmpty(); }));
}

TEST_F(AppServerClientTest, ServerRequests)
{
    connected();
    control.send(R"({"method":"item/tool/call","id":"call-7","params":{"tool":"x"}})");
    const auto reply = control.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->at("id").as_string(), "call-7");
    EXPECT_EQ(reply->size(), 2u);
    EXPECT_FALSE(reply->at("result").at("success").as_bool());
    control.send(R"({"method":"item/tool/call","id":12})");
    EXPECT_EQ(control.next()->at("id").as_int64(), 12);

    control.send(R"({"method":"item/tool/call","params":{}})"); // a notification: no reply
    control.send(R"({"method":"execCommandApproval","id":5,"params":{}})");
    control.send(R"({"method":"applyPatchApproval","id":6,"params":{}})");
    control.send(R"({"method":"account/updated","id":7})"); // a request, not the notification
    control.send(R"({"method":"item/completed","params":{}})");
    EXPECT_TRUE(control.quietFor());
    EXPECT_EQ(rec.count(rec.usage), 0);
}

TEST_F(AppServerClientTest, ReadBatches)
{
    connected();
    client->readThreads({});
    ASSERT_TRUE(runEventLoopUntil([this] { return rec.count(rec.threads) > 0; }));
    EXPECT_TRUE(rec.locked([&] { return rec.threads[0].isEmpty(); }));
    EXPECT_TRUE(control.quietFor(50ms));

    client->readThreads({listed("t1", 100), listed("t2", 200), listed("t3", 300)});
    QList<boost::json::object> reads;
    for (int i = 0; i < 3; ++i)
        reads.append(control.expect("thread/read"));
    EXPECT_EQ(idOf(reads[1]), idOf(reads[0]) + 1);
    EXPECT_EQ(idOf(reads[2]), idOf(reads[0]) + 2);
    EXPECT_FALSE(reads[0].at("params").at("includeTurns").as_bool());
    EXPECT_EQ(reads[2].at("params").at("threadId").as_string(), "t3");

    control.reply(idOf(reads[2]), R"({"thread":{"id":"t3","name":"Third","status":{"type":"active"},"updatedAt":999}})");
    control.replyError(idOf(reads[1]), R"({"message":"gone"})");
    control.reply(idOf(reads[0]), R"({"thread":{"id":"t1","name":"First","cwd":"/read"}})");
    ASSERT_TRUE(runEventLoopUntil([this] { return rec.count(rec.threads) > 1; }));
    const auto batch = rec.locked([&] { return rec.threads[1]; });
    ASSERT_EQ(batch.size(), 3);
    EXPECT_EQ(batch[0].title, "First");
    EXPECT_EQ(batch[0].updatedAtEpochSeconds, 100); // the listed time
    EXPECT_EQ(batch[0].workingDirectory, "/read");
    EXPECT_EQ(batch[1], listed("t2", 200)); // unchanged
    EXPECT_EQ(batch[2].statusType, "active");
    EXPECT_EQ(batch[2].workingDirectory, "/listed");

    // A recent listing issued meanwhile makes the batch's result stale.
    client->readThreads({listed("t1")});
    const auto read = control.expect("thread/read");
    client->refreshThreads();
    control.expect("thread/list");
    control.reply(idOf(read), R"({"thread":{"id":"t1"}})");
    runEventLoopFor(150ms);
    EXPECT_EQ(rec.count(rec.threads), 2);
}

QByteArray page(int first, int count, const QByteArray& cursor)
{
    QByteArray data;
    for (int i = first; i < first + count; ++i)
        data += (data.isEmpty() ? "" : ",") + QByteArray("{\"id\":\"t") + QByteArray::number(i) + "\"}";
    return "{\"data\":[" + data + "]" + (cursor.isEmpty() ? QByteArray() : ",\"nextCursor\":\"" + cursor + "\"") + "}";
}

TEST_F(AppServerClientTest, BoardListingStopsAtFiveHundredThreads)
{
    connected();
    client->refreshBoardThreads();
    for (int p = 0; p < 5; ++p) {
        const auto request = control.expect("thread/list");
        EXPECT_EQ(request.at("params").at("limit").as_int64(), 100);
        EXPECT_EQ(request.at("params").as_object().contains("cursor"), p > 0);
        control.reply(idOf(request), page(p * 100, 100, "c" + QByteArray::number(p)));
    }
    ASSERT_TRUE(runEventLoopUntil([this] { return rec.count(rec.boardThreads) > 0; }));
    EXPECT_TRUE(control.quietFor(50ms));
    const auto [threads, truncated] = rec.locked([&] { return rec.boardThreads[0]; });
    EXPECT_EQ(threads.size(), 500);
    EXPECT_TRUE(truncated);
}

TEST_F(AppServerClientTest, BoardListingEnds)
{
    connected();
    // Each page is a result, or empty for an error answer.
    auto listing = [&](const QList<QByteArray>& pages) {
        clock.advance(11s); // a fresh listing each time
        const qsizetype before = rec.count(rec.boardThreads);
        client->refreshBoardThreads();
        for (const QByteArray& result : pages) {
            const auto request = control.expect("thread/list");
            if (result.isEmpty())
                control.replyError(idOf(request), R"({"message":"fail"})");
            else
                control.reply(idOf(request), result);
        }
        EXPECT_TRUE(runEventLoopUntil([&] { return rec.count(rec.boardThreads) > before; }));
        EXPECT_TRUE(control.quietFor(50ms));
        return rec.locked([&] { return rec.boardThreads.last(); });
    };

    // No further cursor: complete. A repeated thread is listed once.
    auto [complete, completeTruncated] = listing({page(0, 3, "c1"), page(2, 3, "")});
    EXPECT_EQ(complete.size(), 5);
    EXPECT_FALSE(completeTruncated);
    // The same cursor again: stop, truncated.
    auto [repeated, repeatedTruncated] = listing({page(0, 1, "same"), page(1, 1, "same")});
    EXPECT_EQ(repeated.size(), 2);
    EXPECT_TRUE(repeatedTruncated);
    // An error: what was collected, truncated.
    auto [failed, failedTruncated] = listing({page(0, 2, "c1"), QByteArray()});
    EXPECT_EQ(failed.size(), 2);
    EXPECT_TRUE(failedTruncated);
    // Twenty pages at most.
    QList<QByteArray> twenty;
    for (int p = 0; p < 20; ++p)
        twenty.append(page(p, 1, "p" + QByteArray::number(p)));
    auto [paged, pagedTruncated] = listing(twenty);
    EXPECT_EQ(paged.size(), 20);
    EXPECT_TRUE(pagedTruncated);
}

TEST_F(AppServerClientTest, BoardListingIsReusedForTenSeconds)
{
    connected();
    client->refreshBoardThreads();
    const auto first = control.expect("thread/list");
    client->refreshBoardThreads();
    EXPECT_TRUE(control.quietFor(100ms));
    clock.advance(11s);
    client->refreshBoardThreads();
    const auto second = control.expect("thread/list");
    control.reply(idOf(first), page(0, 1, "")); // the older generation's page is dropped
    runEventLoopFor(100ms);
    EXPECT_EQ(rec.count(rec.boardThreads), 0);
    control.reply(idOf(second), page(5, 2, ""));
    ASSERT_TRUE(runEventLoopUntil([this] { return rec.count(rec.boardThreads) > 0; }));
    EXPECT_EQ(rec.locked([&] { return rec.boardThreads[0].first.value(0).id; }), "t5");
}

// ---- usage

class UsageTest : public AppServerClientTest {
protected:
    struct Batch {
        boost::json::object rateLimits;
        boost::json::object usage;
    };
    Batch startBatch()
    {
        client->refreshUsage();
        Batch batch{control.expect("account/rateLimits/read"), control.expect("account/usage/read")};
        EXPECT_FALSE(batch.rateLimits.contains("params"));
        EXPECT_EQ(idOf(batch.usage), idOf(batch.rateLimits) + 1);
        return batch;
    }
    template <class T>
    T last(const QList<T>& list)
    {
        return rec.locked([&] { return list.last(); });
    }
    // Waits until the client has made at least this many reports of each kind. One step of the
    // client reports through several callbacks, one after another on its worker, so a test waits
    // for every report it then reads.
    bool waitForReports(qsizetype usage, qsizetype resetCredits = 0, qsizetype usageErrors = 0)
    {
        return runEventLoopUntil([&] {
            return rec.locked([&] {
                return rec.usage.size() >= usage && rec.resetCredits.size() >= resetCredits
                    && rec.usageErrors.size() >= usageErrors;
            });
        });
    }
};

TEST_F(UsageTest, BothReadsGiveUsageAndCredits)
{
    connected();
    const Batch batch = startBatch();
    client->refreshUsage(); // one batch at a time
    control.send(R"({"method":"account/rateLimits/updated","params":{}})");
    EXPECT_TRUE(control.quietFor());
    control.reply(idOf(batch.rateLimits), R"({"current":true,"count":2})");
    control.reply(idOf(batch.usage), R"({"days":[]})");
    ASSERT_TRUE(waitForReports(1, 1));
    const CodexUsageSnapshot usage = last(rec.usage);
    EXPECT_EQ(usage.availability, CodexUsageAvailability::current);
    EXPECT_EQ(usage.source, "limits+usage");
    EXPECT_EQ(last(rec.resetCredits).availableCount, 2);
    EXPECT_EQ(rec.count(rec.usageErrors), 0);

    // The notification starts the next batch once none runs.
    control.send(R"({"method":"account/rateLimits/updated","params":{}})");
    control.expect("account/rateLimits/read");
    control.expect("account/usage/read");
}

TEST_F(UsageTest, CurrentOnlyThroughTheTokenHistoryIsAFailure)
{
    connected();
    const Batch batch = startBatch();
    control.reply(idOf(batch.rateLimits), R"({})");
    control.reply(idOf(batch.usage), R"({"current":true})");
    ASSERT_TRUE(waitForReports(1, 1, 1));
    // Not published as current; the failure report rebuilds from both results and marks them stale.
    EXPECT_EQ(last(rec.usage).availability, CodexUsageAvailability::stale);
    EXPECT_EQ(last(rec.usage).message, "Codex stopped responding. Try again.");
    EXPECT_EQ(last(rec.usageErrors), "Codex stopped responding. Try again.");
}

TEST_F(UsageTest, ExpiredSignInIsRefreshedOncePerBatch)
{
    connected();
    const Batch batch = startBatch();
    control.replyError(idOf(batch.rateLimits), R"({"code":401,"message":"expired"})");
    const auto refresh = control.expect("account/read");
    EXPECT_TRUE(refresh.at("params").at("refreshToken").as_bool());
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(last(rec.usage).availability, CodexUsageAvailability::error);
    EXPECT_EQ(last(rec.usage).message, QString::fromUtf8("Refreshing usage…"));
    EXPECT_EQ(rec.count(rec.usageErrors), 0);
    control.reply(idOf(batch.usage), R"({"current":true})"); // forgotten
    EXPECT_TRUE(control.quietFor(100ms));

    control.reply(idOf(refresh), R"({"account":{"type":"chatgpt"}})");
    const auto again = control.expect("account/rateLimits/read");
    const auto againUsage = control.expect("account/usage/read");
    control.replyError(idOf(again), R"({"message":"Authentication token has expired"})");
    control.reply(idOf(againUsage), R"({})");
    ASSERT_TRUE(waitForReports(2, 1, 1));
    const QString signIn = QString::fromUtf8("Codex \u00B7 Sign in");
    EXPECT_EQ(last(rec.usageErrors), signIn);
    EXPECT_EQ(last(rec.resetCredits).availability, CodexResetCreditsAvailability::error);
    EXPECT_EQ(last(rec.resetCredits).message, signIn);
    EXPECT_TRUE(control.quietFor(100ms)); // no second refresh
}

TEST_F(UsageTest, RefreshWithoutAccountNeedsSignIn)
{
    connected();
    const Batch batch = startBatch();
    control.replyError(idOf(batch.usage), R"({"message":"HTTP 401 Unauthorized"})");
    const auto refresh = control.expect("account/read");
    control.reply(idOf(refresh), R"({"account":null})");
    ASSERT_TRUE(waitForReports(2, 1, 1)); // "Refreshing usage…", then the sign-in
    EXPECT_EQ(last(rec.usageErrors), QString::fromUtf8("Codex \u00B7 Sign in"));
    EXPECT_EQ(last(rec.resetCredits).availability, CodexResetCreditsAvailability::error);
    EXPECT_EQ(last(rec.usage).message, QString::fromUtf8("Codex \u00B7 Sign in"));
}

TEST_F(UsageTest, TimeOutAfterFifteenSeconds)
{
    connected();
    const Batch batch = startBatch();
    clock.advance(14'999ms);
    runEventLoopFor(50ms);
    EXPECT_EQ(rec.count(rec.usageErrors), 0);
    clock.advance(1ms);
    ASSERT_TRUE(waitForReports(1, 1, 1));
    EXPECT_EQ(last(rec.usageErrors), "Codex stopped responding. Try again.");
    EXPECT_EQ(last(rec.resetCredits).availability, CodexResetCreditsAvailability::error);
    EXPECT_EQ(last(rec.usage).availability, CodexUsageAvailability::error);
    control.reply(idOf(batch.rateLimits), R"({"current":true})");
    control.reply(idOf(batch.usage), R"({})");
    runEventLoopFor(100ms);
    EXPECT_EQ(rec.count(rec.usage), 1);
}

TEST_F(UsageTest, FailedReadFallsBackToTheOtherOne)
{
    connected();
    const Batch batch = startBatch();
    control.reply(idOf(batch.rateLimits), R"({"current":true,"count":1})");
    control.replyError(idOf(batch.usage), R"({"code":-32000,"message":"boom"})");
    ASSERT_TRUE(waitForReports(1, 1, 1));
    const CodexUsageSnapshot usage = last(rec.usage);
    EXPECT_EQ(usage.availability, CodexUsageAvailability::stale);
    EXPECT_EQ(usage.message, "Codex stopped responding. Try again.");
    EXPECT_EQ(usage.source, "limits+-"); // rebuilt from the rate limits alone
    EXPECT_EQ(last(rec.usageErrors), "Codex stopped responding. Try again.");
}

TEST_F(UsageTest, AccountUpdatedRestartsTheBatch)
{
    connected();
    const Batch first = startBatch();
    control.reply(idOf(first.rateLimits), R"({"current":true})");
    control.reply(idOf(first.usage), R"({})");
    ASSERT_TRUE(waitForReports(1, 1));

    const Batch running = startBatch();
    control.send(R"({"method":"account/updated","params":{}})");
    ASSERT_TRUE(waitForReports(2, 2)); // the placeholders of both kinds
    EXPECT_EQ(last(rec.usage).availability, CodexUsageAvailability::unavailable);
    EXPECT_EQ(last(rec.usage).message, QString::fromUtf8("Refreshing usage…"));
    EXPECT_EQ(last(rec.resetCredits).availability, CodexResetCreditsAvailability::unavailable);
    const auto restarted = control.expect("account/rateLimits/read");
    control.expect("account/usage/read");
    EXPECT_GT(idOf(restarted), idOf(running.usage));

    // The old batch's answers no longer count; the known usage was forgotten.
    control.reply(idOf(running.rateLimits), R"({"current":true})");
    control.reply(idOf(running.usage), R"({})");
    runEventLoopFor(100ms);
    EXPECT_EQ(rec.count(rec.usage), 2);
}

TEST_F(UsageTest, TheUsageModelReadsTheResultsUnlessToldOtherwise)
{
    client.reset();
    makeClient(false);
    connected();
    const Batch batch = startBatch();
    const std::int64_t now = clock.nowEpochSeconds();
    const std::string limits = R"({"rateLimits":{"primary":{"usedPercent":25,"windowDurationMins":300,"resetsAt":)"
        + std::to_string(now + 3600) + R"(}},"rateLimitResetCredits":{"available":1}})";
    control.reply(idOf(batch.rateLimits), QByteArray::fromStdString(limits));
    control.reply(idOf(batch.usage), R"({})");
    ASSERT_TRUE(waitForReports(1, 1));
    const CodexUsageSnapshot usage = last(rec.usage);
    EXPECT_EQ(usage.availability, CodexUsageAvailability::current);
    ASSERT_EQ(usage.windows.size(), 1);
    EXPECT_EQ(usage.windows[0].horizon, CodexUsageHorizon::fiveHour);
    EXPECT_DOUBLE_EQ(usage.windows[0].usedFraction, 0.25);
    EXPECT_EQ(usage.generatedAtEpochSeconds, now);
    EXPECT_EQ(last(rec.resetCredits).availability, CodexResetCreditsAvailability::current);
    EXPECT_EQ(last(rec.resetCredits).availableCount, 1);
    EXPECT_EQ(rec.count(rec.usageErrors), 0);
}

TEST_F(UsageTest, SignedOutAccountIsAskedToSignIn)
{
    const QString signIn = QString::fromUtf8("Codex \u00B7 Sign in");
    struct Case {
        QByteArray rateLimitsError;
        QByteArray usageError;
    };
    // The real app-server's answers without a sign-in, and without a ChatGPT account.
    const Case cases[] = {
        {R"({"code":-32600,"message":"codex account authentication required to read rate limits"})",
         R"({"code":-32600,"message":"codex account authentication required to read token usage"})"},
        {R"({"code":-32600,"message":"chatgpt authentication required to read rate limits"})",
         R"({"code":-32600,"message":"chatgpt authentication required to read token usage"})"},
    };
    connected();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rateLimitsError.toStdString());
        rec.locked([&] { rec.usage.clear(); rec.resetCredits.clear(); rec.usageErrors.clear(); });
        const Batch batch = startBatch();
        control.replyError(idOf(batch.usage), c.usageError);
        control.replyError(idOf(batch.rateLimits), c.rateLimitsError);
        ASSERT_TRUE(waitForReports(1, 1, 1));
        EXPECT_EQ(last(rec.usageErrors), signIn);
        EXPECT_EQ(last(rec.usage).availability, CodexUsageAvailability::error);
        EXPECT_EQ(last(rec.usage).message, signIn);
        EXPECT_EQ(last(rec.resetCredits).availability, CodexResetCreditsAvailability::error);
        EXPECT_EQ(last(rec.resetCredits).message, signIn);
        EXPECT_TRUE(control.quietFor(100ms)); // no token refresh can help: no "account/read"
    }

    // What tells a missing sign-in apart from other failures.
    const std::pair<const char*, bool> errors[] = {
        {R"({"code":-32600,"message":"codex account authentication required to read rate limits"})", true},
        {R"({"message":"ChatGPT Authentication Required"})", true},
        {R"({"code":-32600,"message":"Invalid request: missing field `id`"})", false},
        {R"({"code":-32603,"message":"internal error"})", false},
        {R"({"code":-32600})", false},
    };
    for (const auto& [error, signedOut] : errors)
        EXPECT_EQ(CodexAppServerClient::isSignedOut(json::parse(QByteArray(error))->as_object()), signedOut) << error;
}

} // namespace
} // namespace velmora
