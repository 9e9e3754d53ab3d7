// A scripted stand-in for `codex app-server --listen ws://127.0.0.1:PORT [--ws-auth capability-token
// --ws-token-file PATH]`, for the error paths the real app-server cannot be made to take. It answers
// GET /readyz and accepts one WebSocket at a time on the port (with a token file, only an upgrade
// that presents its token as a bearer token; others get 401, as from the real one), and relays
// everything to a controlling test:
//
//   FAKE_CODEX_CONTROL_PORT  the test's TCP port; every WebSocket message received is sent there as
//                            one line {"received": <text>}, with {"event": "opened"} / "closed" lines;
//                            each line the test sends is a command:
//                              {"send": "<text>"}                       send a text frame
//                              {"close": <code>, "reason": "<text>"}    close the WebSocket
//                              {"abort": true}                          drop the TCP connection
//                              {"exit": <status>}                       end the process
//                            Without a control port, "initialize" is answered with an empty result.
//   FAKE_CODEX_MODE          comma-separated behaviours:
//                              exit=N           print FAKE_CODEX_OUTPUT (if set) and exit with N
//                              readyz=S         answer /readyz with status S (default 200)
//                              ready-after=N    answer 503 to the first N readiness probes
//                              readyz-log=PATH  append one line to PATH per readiness probe
//                              grandchild=PATH  start `sleep 1000` in our process group, its pid in PATH
//                              ignore-term      ignore SIGTERM
//                              pid=PATH         write our process id to PATH
//                              no-listen        run without listening on the port
//   FAKE_CODEX_HOME_LOG      when set, the CODEX_HOME it was given is written to this file.
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Mode {
    // The bearer token an upgrade must present; empty: none is asked for.
    QByteArray token;
    int readyzStatus = 200;
    int readyAfter = 0;
    bool listen = true;
    QString readyzLog;
};

void appendLine(const QString& path, const QByteArray& line)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

class FakeServer : public QObject {
public:
    FakeServer(quint16 port, Mode mode, quint16 controlPort) : m_mode(std::move(mode))
    {
        m_ws.setMaxPendingConnections(4);
        connect(&m_ws, &QWebSocketServer::newConnection, this, [this] { adoptWebSocket(); });
        connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_tcp.nextPendingConnection())
                route(socket);
        });
        if (m_mode.listen && !m_tcp.listen(QHostAddress::LocalHost, port)) {
            std::fprintf(stderr, "cannot listen on %u: %s\n", unsigned(port), qPrintable(m_tcp.errorString()));
            std::exit(3);
        }
        if (controlPort) {
            m_control = new QTcpSocket(this);
            m_control->connectToHost(QHostAddress::LocalHost, controlPort);
            if (!m_control->waitForConnected(5000)) {
                std::fprintf(stderr, "no control connection\n");
                std::exit(4);
            }
            connect(m_control, &QTcpSocket::readyRead, this, [this] { readCommands(); });
            connect(m_control, &QTcpSocket::disconnected, qApp, &QCoreApplication::quit);
        }
        std::fprintf(stdout, "fake app-server listening\n");
        std::fflush(stdout);
    }

private:
    // Looks at the request without consuming it: an upgrade goes to the WebSocket server.
    void route(QTcpSocket* socket)
    {
        auto decide = [this, socket] {
            const QByteArray head = socket->peek(8192);
            if (!head.contains("\r\n\r\n"))
                return;
            socket->disconnect(this);
            if (head.toLower().contains("upgrade: websocket")) {
                if (!m_mode.token.isEmpty() && !presentsToken(head)) {
                    socket->readAll();
                    socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->flush();
                    socket->disconnectFromHost();
                    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                    return;
                }
                m_ws.handleConnection(socket);
                return;
            }
            socket->readAll();
            answerHttp(socket, head);
        };
        connect(socket, &QTcpSocket::readyRead, this, decide);
        decide();
    }

    bool presentsToken(const QByteArray& head) const
    {
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("authorization:"))
                return trimmed.mid(14).trimmed() == "Bearer " + m_mode.token;
        }
        return false;
    }

    void answerHttp(QTcpSocket* socket, const QByteArray& head)
    {
        int status = 404;
        if (head.startsWith("GET /readyz ")) {
            if (!m_mode.readyzLog.isEmpty())
                appendLine(m_mode.readyzLog, "probe");
            status = m_probes++ < m_mode.readyAfter ? 503 : m_mode.readyzStatus;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->flush();
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void adoptWebSocket()
    {
        QWebSocket* ws = m_ws.nextPendingConnection();
        if (!ws)
            return;
        ws->setParent(this);
        m_socket = ws;
        report(QJsonObject{{"event", "opened"}});
        connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString& text) {
            if (ws != m_socket)
                return;
            if (!m_control) {
                const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
                if (message.value("method").toString() == "initialize")
                    ws->sendTextMessage(R"({"id":1,"result":{}})");
                return;
            }
            report(QJsonObject{{"received", text}});
        });
        connect(ws, &QWebSocket::disconnected, this, [this, ws] {
            if (ws == m_socket)
                report(QJsonObject{{"event", "closed"}});
            ws->deleteLater();
        });
    }

    void report(const QJsonObject& line)
    {
        if (m_control)
            m_control->write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }

    void readCommands()
    {
        while (m_control->canReadLine()) {
            const QJsonObject command = QJsonDocument::fromJson(m_control->readLine()).object();
            if (command.contains("exit")) {
                std::fflush(stdout);
                ::_exit(command.value("exit").toInt());
            }
            if (!m_socket)
                continue;
            if (command.contains("send"))
                m_socket->sendTextMessage(command.value("send").toString());
            else if (command.contains("close"))
                m_socket->close(QWebSocketProtocol::CloseCode(command.value("close").toInt()), command.value("reason").toString());
            else if (command.contains("abort"))
                m_socket->abort();
        }
    }

    Mode m_mode;
    int m_probes = 0;
    QTcpServer m_tcp;
    QWebSocketServer m_ws{QStringLiteral("fake-codex"), QWebSocketServer::NonSecureMode};
    QPointer<QWebSocket> m_socket;
    QTcpSocket* m_control = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    // app-server --listen ws://127.0.0.1:PORT [--ws-auth capability-token --ws-token-file PATH]
    const bool withToken = argc == 8 && std::string(argv[4]) == "--ws-auth" && std::string(argv[5]) == "capability-token"
                           && std::string(argv[6]) == "--ws-token-file";
    if ((argc != 4 && !withToken) || std::string(argv[1]) != "app-server" || std::string(argv[2]) != "--listen") {
        std::fprintf(stderr, "usage: %s app-server --listen ws://127.0.0.1:PORT [--ws-auth capability-token --ws-token-file PATH]\n", argv[0]);
        return 2;
    }
    const std::string listen = argv[3];
    const std::string prefix = "ws://127.0.0.1:";
    if (listen.rfind(prefix, 0) != 0)
        return 2;
    const quint16 port = quint16(std::atoi(listen.c_str() + prefix.size()));

    if (const char* homeLog = std::getenv("FAKE_CODEX_HOME_LOG")) {
        const char* home = std::getenv("CODEX_HOME");
        appendLine(QString::fromLocal8Bit(homeLog), home ? QByteArray(home) : QByteArray("<unset>"));
    }

    Mode mode;
    if (withToken) {
        QFile tokenFile(QString::fromLocal8Bit(argv[7]));
        if (!tokenFile.open(QIODevice::ReadOnly) || (mode.token = tokenFile.readAll().trimmed()).isEmpty()) {
            std::fprintf(stderr, "cannot read the token file %s\n", argv[7]);
            return 2;
        }
    }
    const QStringList flags = QString::fromLocal8Bit(std::getenv("FAKE_CODEX_MODE")).split(',', Qt::SkipEmptyParts);
    for (const QString& flag : flags) {
        const QString name = flag.section('=', 0, 0);
        const QString value = flag.section('=', 1);
        if (name == "exit") {
            if (const char* output = std::getenv("FAKE_CODEX_OUTPUT"))
                std::fputs(output, stdout);
            std::fflush(stdout);
            return value.toInt();
        }
        if (name == "readyz")
            mode.readyzStatus = value.toInt();
        else if (name == "ready-after")
            mode.readyAfter = value.toInt();
        else if (name == "readyz-log")
            mode.readyzLog = value;
        else if (name == "no-listen")
            mode.listen = false;
        else if (name == "pid")
            appendLine(value, QByteArray::number(qint64(::getpid())));
        else if (name == "ignore-term")
            std::signal(SIGTERM, SIG_IGN);
        else if (name == "grandchild") {
            pid_t child = -1;
            const char* sleepArgv[] = {"sleep", "1000", nullptr};
            if (posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char**>(sleepArgv), environ) == 0)
                appendLine(value, QByteArray::number(child));
        }
    }

    QCoreApplication app(argc, argv);
    const quint16 controlPort = quint16(qEnvironmentVariableIntValue("FAKE_CODEX_CONTROL_PORT"));
    FakeServer server(port, mode, controlPort);
    return app.exec();
}
