#include "support/claude_peer.h"

#include "support/event_loop_wait.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>

#include <pwd.h>
#include <unistd.h>

namespace velmora::testing {

using namespace std::chrono_literals;

QString claudePeerDirectory()
{
    const passwd* entry = ::getpwuid(::getuid());
    const QString home = entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QDir::homePath();
    return home + "/.cache/velmora-peers/claude";
}

QString claudeBinary()
{
    return claudePeerDirectory() + "/node_modules/.bin/claude";
}

bool ensureClaudeCli()
{
    if (QFileInfo(claudeBinary()).isExecutable())
        return true;
    QProcess install;
    install.start("bash", {velmora::test::sourceDirectory() + "/tests/support/install_npm_peer.sh", "claude", claudePeerDirectory()});
    install.waitForFinished(660'000);
    return QFileInfo(claudeBinary()).isExecutable();
}

FakeMessagesEndpoint::FakeMessagesEndpoint()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void FakeMessagesEndpoint::serve(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    qsizetype length = 0;
    for (const QByteArray& line : buffer.left(end).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (buffer.size() < end + 4 + length)
        return;
    const QByteArray body = buffer.mid(end + 4, length);
    m_buffers.remove(socket);
    ++requests;
    bodies << body;
    if (holdsAnswers)
        return;
    const bool stream = body.contains("\"stream\":true");
    const QByteArray limits = "anthropic-ratelimit-unified-status: allowed\r\n"
                              "anthropic-ratelimit-unified-5h-utilization: 0.42\r\n"
                              "anthropic-ratelimit-unified-5h-reset: " + QByteArray::number(sessionResetsAt) + "\r\n"
                              "anthropic-ratelimit-unified-7d-utilization: 0.1\r\n"
                              "anthropic-ratelimit-unified-7d-reset: " + QByteArray::number(weekResetsAt) + "\r\n";
    const QByteArray usage = R"({"input_tokens":5,"output_tokens":2})";
    if (stream) {
        QByteArray events;
        const auto event = [&](const QByteArray& type, const QByteArray& data) {
            events += "event: " + type + "\ndata: " + data + "\n\n";
        };
        event("message_start", R"({"type":"message_start","message":{"id":"msg_1","type":"message","role":"assistant","model":"claude-test","content":[],"stop_reason":null,"stop_sequence":null,"usage":)" + usage + "}}");
        event("content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})");
        event("content_block_delta", R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Done."}})");
        event("content_block_stop", R"({"type":"content_block_stop","index":0})");
        event("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":2}})");
        event("message_stop", R"({"type":"message_stop"})");
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n" + limits + "Connection: close\r\n\r\n" + events);
    } else {
        const QByteArray message = R"({"id":"msg_1","type":"message","role":"assistant","model":"claude-test","content":[{"type":"text","text":"Done."}],"stop_reason":"end_turn","stop_sequence":null,"usage":)" + usage + "}";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + limits + "Connection: close\r\nContent-Length: "
                      + QByteArray::number(message.size()) + "\r\n\r\n" + message);
    }
    socket->disconnectFromHost();
}

QProcessEnvironment cliEnvironment(const QString& home, quint16 endpointPort)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("ANTHROPIC_BASE_URL", QStringLiteral("http://127.0.0.1:%1").arg(endpointPort));
    environment.remove("ANTHROPIC_API_KEY");
    environment.insert("CLAUDE_CODE_OAUTH_TOKEN", "sk-ant-oat01-velmora-test");
    environment.insert("DISABLE_TELEMETRY", "1");
    environment.insert("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
    environment.insert("DISABLE_AUTOUPDATER", "1");
    return environment;
}

CliResult runCli(const QProcessEnvironment& environment, const QString& folder, const QStringList& arguments)
{
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.setWorkingDirectory(folder);
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(claudeBinary(), arguments);
    CliResult result;
    if (!cli.waitForStarted())
        return result;
    result.finished = runEventLoopUntil([&] { return cli.state() == QProcess::NotRunning; }, 120s);
    if (!result.finished) {
        cli.kill();
        cli.waitForFinished();
    }
    result.exitCode = cli.exitCode();
    result.standardOutput = cli.readAllStandardOutput();
    result.standardError = cli.readAllStandardError();
    return result;
}

} // namespace velmora::testing
