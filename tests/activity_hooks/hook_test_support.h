#pragma once

// Shared by the hook installer tests (also included by the Claude tests): real files in a
// temporary home, a loopback HTTP server that records what the installed hooks post, and a way to
// run the generated commands and scripts for real while that server serves.

#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/agent_hook_environment.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include "support/event_loop_wait.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::testing {

inline const RedactedString kToken{QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")};
inline const RedactedString kOtherToken{QStringLiteral("FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210")};

struct CapturedRequest {
    QByteArray requestLine;
    // Header names in lower case.
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

// Serves 127.0.0.1 on a port of the system's choosing: reads one request per connection (headers
// and a Content-Length body), records it, answers "204 No Content" and closes.
class CaptureServer {
public:
    CaptureServer()
    {
        m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (auto request = complete(*buffer)) {
                        m_requests.append(*request);
                        socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    const QList<CapturedRequest>& requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

private:
    static std::optional<CapturedRequest> complete(const QByteArray& buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        CapturedRequest request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        request.requestLine = lines.value(0).trimmed();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < end + 4 + length)
            return std::nullopt;
        request.body = buffer.mid(end + 4, length);
        return request;
    }

    QTcpServer m_server;
    QList<CapturedRequest> m_requests;
};

struct ProcessResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a program with the given standard input, serving the event loop (and so any server of the
// test) until it ends.
inline ProcessResult runProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                                const QString& workingDirectory = {})
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start();
    ProcessResult result;
    if (!process.waitForStarted(5000))
        return result;
    process.write(input);
    process.closeWriteChannel();
    result.finished = runEventLoopUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

// The command run by /bin/sh, as the agents run their hooks.
inline ProcessResult runShell(const QString& command, const QByteArray& input = {})
{
    return runProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, input);
}

// Hooks built for a test: every listener port points at `port`; credential files in the temporary
// home (the current data folder).
inline AgentHookEnvironment testEnvironment(quint16 port = 4512)
{
    AgentHookEnvironment environment = AgentHookEnvironment::current();
    environment.agentHookPort = port;
    environment.claudeHookPort = port;
    environment.claudeUsagePort = port;
    return environment;
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes, unsigned mode = 0644)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

inline unsigned modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

inline bool exists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline bool setAttribute(const QString& path, const char* name, const QByteArray& value)
{
    return ::lsetxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

inline QByteArray attribute(const QString& path, const char* name)
{
    char buffer[256];
    const ssize_t got = ::lgetxattr(QFile::encodeName(path).constData(), name, buffer, sizeof buffer);
    return got < 0 ? QByteArray() : QByteArray(buffer, got);
}

// Runs the hook `commandFor(port)` gives against a port that refuses connections until the
// listener comes up (bound, not listening yet) 400 ms later, as while the application starts again,
// and checks that the hook tries once more and posts `payload` with `requestLine`. The first try is
// refused (a slow start of curl only makes it succeed at once); the listener is up well before the
// retry a second later.
inline void expectARefusedPostToBeTriedAgain(const std::function<QString(quint16 port)>& commandFor,
                                             const QByteArray& payload, const QByteArray& requestLine)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString command = commandFor(ntohs(address.sin_port));
    ASSERT_FALSE(command.isEmpty());

    QProcess hook;
    const auto endHook = qScopeGuard([&hook] {
        if (hook.state() != QProcess::NotRunning) {
            hook.kill();
            hook.waitForFinished(5000);
        }
    });
    hook.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(hook.waitForStarted(5000));
    hook.write(payload);
    hook.closeWriteChannel();
    runEventLoopFor(std::chrono::milliseconds(400));
    ASSERT_EQ(::listen(fd, 4), 0);
    pollfd incoming{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&incoming, 1, 10'000), 1) << "the hook never tried again";
    const int connection = ::accept(fd, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    const auto closeConnection = qScopeGuard([connection] { ::close(connection); });
    QByteArray request;
    char buffer[4096];
    while (!request.endsWith(payload)) {
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, 10'000) != 1)
            break;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, qsizetype(n));
    }
    EXPECT_TRUE(request.startsWith(requestLine + "\r\n")) << request.toStdString();
    EXPECT_TRUE(request.endsWith(payload)) << request.toStdString();
    const QByteArray answer = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(::send(connection, answer.constData(), std::size_t(answer.size()), MSG_NOSIGNAL), answer.size());
    ASSERT_TRUE(hook.waitForFinished(10'000));
    EXPECT_EQ(hook.exitCode(), 0);
}

inline QString failureName(const AgentConfigurationError& error)
{
    return QStringLiteral("domain %1 code %2: %3").arg(int(error.domain)).arg(error.code).arg(error.message);
}

} // namespace velmora::testing

// Prints the error of a failed result.
#define VELMORA_ASSERT_OK(result) ASSERT_TRUE(result) << ::velmora::testing::failureName((result).error()).toStdString()
#define VELMORA_EXPECT_FAILURE(result, failureCase)                                                                    \
    do {                                                                                                               \
        const auto& velmoraResult = (result);                                                                          \
        ASSERT_FALSE(velmoraResult) << "expected a failure";                                                           \
        EXPECT_TRUE(velmoraResult.error().is(failureCase))                                                             \
            << ::velmora::testing::failureName(velmoraResult.error()).toStdString();                                   \
    } while (0)
