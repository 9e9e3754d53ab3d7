#include "VelmoraRelay/atmosphere/velmora_holographic_weave_server.h"

#include "VelmoraRelay/platform/loopback_socket_table.h"
#include "VelmoraRelay/platform/main_thread.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <utility>

#include <sys/socket.h>

namespace velmora {

namespace holographic_weave_http {

namespace {

// Sent with every response, served or not: nothing is cached, sniffed or framed, and the page may
// load only its own files from its own origin.
constexpr char kFixedHeaders[] =
    "Connection: close\r\n"
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Cross-Origin-Resource-Policy: same-origin\r\n"
    "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' blob:; connect-src 'self'; frame-ancestors 'none'; "
    "base-uri 'none'; form-action 'none'\r\n";

QByteArray head(const char* status, const QByteArray& type, qsizetype length)
{
    return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
        + QByteArray::number(length) + "\r\n" + kFixedHeaders + "\r\n";
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimmedOfSpaces(QStringView value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && isSpaceOrTab(value[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(value[end - 1]))
        --end;
    return value.sliced(begin, end - begin).toString();
}

} // namespace

QByteArray respond(QByteArrayView requestHead, quint16 port, const VelmoraHolographicWeaveResources& resources)
{
    static const QByteArray notFound = head("404 Not Found", "text/plain", 0);
    // Never fails: invalid sequences become replacement characters.
    const QString text = QString::fromUtf8(requestHead);
    const QStringList lines = text.split(u"\r\n"_qs);
    const QStringList parts = lines.first().split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 3 || (parts[0] != u"GET" && parts[0] != u"HEAD"))
        return notFound;
    // Only the first Host line counts.
    std::optional<QString> host;
    for (qsizetype i = 1; i < lines.size() && !host; ++i) {
        if (lines[i].toLower().startsWith(u"host:"))
            host = trimmedOfSpaces(QStringView(lines[i]).sliced(5));
    }
    if (!host || *host != u"127.0.0.1:"_qs + QString::number(port))
        return notFound;
    const auto* file = resources.resource(parts[1].toUtf8());
    if (!file)
        return notFound;
    QByteArray response = head("200 OK", file->mimeType, file->data.size());
    if (parts[0] == u"GET")
        response += file->data;
    return response;
}

} // namespace holographic_weave_http

class VelmoraHolographicWeaveServer::Engine : public std::enable_shared_from_this<Engine> {
public:
    Engine(SerialQueue& queue, Scheduler& scheduler, VelmoraHolographicWeaveResources resources, Limits limits)
        : m_queue(queue), m_scheduler(scheduler), m_resources(std::move(resources)), m_limits(limits)
    {
    }

    void startListener(std::function<void(const StartResult&)> completion);
    void shutdown();

private:
    struct Connection {
        QTcpSocket* socket = nullptr;
        QByteArray buffer;
        bool answered = false;
        ScheduledWork lifetime;
        ScheduledWork headDeadline;
    };

    void accept();
    void receive(quint64 id);
    void headDeadlinePassed(quint64 id);
    void removeConnection(quint64 id);
    quint16 port() const { return m_listener && m_listener->isListening() ? m_listener->serverPort() : 0; }

    template <class F>
    auto weakly(F work)
    {
        return [weak = weak_from_this(), work = std::move(work)]() mutable {
            if (auto self = weak.lock())
                work(*self);
        };
    }

    SerialQueue& m_queue;
    Scheduler& m_scheduler;
    const VelmoraHolographicWeaveResources m_resources;
    const Limits m_limits;
    QTcpServer* m_listener = nullptr;
    std::map<quint64, Connection> m_connections;
    quint64 m_nextID = 0;
    bool m_acceptQueued = false;
    bool m_reportedStart = false;
};

void VelmoraHolographicWeaveServer::Engine::startListener(std::function<void(const StartResult&)> completion)
{
    auto deliver = [completion = std::move(completion)](StartResult result) {
        if (completion)
            runOnMainThread([completion, result = std::move(result)] { completion(result); });
    };
    if (m_reportedStart || m_listener)
        return;
    m_reportedStart = true;
    m_listener = new QTcpServer(m_queue.context());
    // Connections are taken as they come; the limit on open ones is ours.
    m_listener->setMaxPendingConnections(m_limits.maxConnections + 1);
    // A burst of connections another user opens must not fill the system's queue: a connection
    // that finds it full waits a second for the system to try again.
    m_listener->setListenBacklogSize(SOMAXCONN);
    // The connections that came in one turn are taken together, with one look at the socket tables.
    QObject::connect(m_listener, &QTcpServer::newConnection, m_listener, weakly([](Engine& self) {
        if (std::exchange(self.m_acceptQueued, true))
            return;
        QMetaObject::invokeMethod(self.m_listener, self.weakly([](Engine& engine) {
            engine.m_acceptQueued = false;
            engine.accept();
        }), Qt::QueuedConnection);
    }));
    if (!m_listener->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        const QString message = m_listener->errorString();
        deliver(unexpected(message));
        return;
    }
    deliver(QUrl(u"http://127.0.0.1:%1/"_qs.arg(m_listener->serverPort())));
}

void VelmoraHolographicWeaveServer::Engine::accept()
{
    // One look at the socket tables for the connections taken in this turn.
    LoopbackPeerCheck peers;
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket* socket = m_listener->nextPendingConnection();
        if (!socket)
            return;
        // Another user's connection never counts. (Tables that cannot be read leave the limits as
        // the only bounds.)
        if (qsizetype(m_connections.size()) >= m_limits.maxConnections
            || peers.peerOf(int(socket->socketDescriptor())) == LoopbackPeerCheck::Peer::otherUser) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(m_queue.context());
        // What Qt holds for us is bounded too: one byte over the limit shows the request is too long.
        socket->setReadBufferSize(m_limits.maxRequestBytes + 1);
        const quint64 id = ++m_nextID;
        Connection& connection = m_connections[id];
        connection.socket = socket;
        connection.lifetime = m_scheduler.schedule(m_limits.connectionLifetime, m_queue.context(),
                                                   weakly([id](Engine& self) { self.removeConnection(id); }));
        connection.headDeadline = m_scheduler.schedule(m_limits.headDeadline, m_queue.context(),
                                                       weakly([id](Engine& self) { self.headDeadlinePassed(id); }));
        QObject::connect(socket, &QTcpSocket::readyRead, socket, weakly([id](Engine& self) { self.receive(id); }));
        QObject::connect(socket, &QTcpSocket::disconnected, socket, weakly([id](Engine& self) { self.receive(id); }));
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, weakly([id](Engine& self) { self.receive(id); }));
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, weakly([id](Engine& self) {
            const auto it = self.m_connections.find(id);
            if (it != self.m_connections.end() && it->second.answered && it->second.socket->bytesToWrite() == 0)
                self.removeConnection(id);
        }));
        // Bytes may have arrived with the connection.
        receive(id);
    }
}

void VelmoraHolographicWeaveServer::Engine::receive(quint64 id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection& connection = it->second;
    QTcpSocket* socket = connection.socket;
    if (connection.answered) {
        // A body, or a second request: read and forgotten. (Unread bytes would make the close a reset,
        // which can cost the client the end of its response.)
        if (socket->isOpen())
            socket->readAll();
        if (socket->state() != QAbstractSocket::ConnectedState)
            removeConnection(id);
        return;
    }
    if (socket->isOpen())
        connection.buffer += socket->read(m_limits.maxRequestBytes + 1 - connection.buffer.size());
    const qsizetype blank = connection.buffer.indexOf("\r\n\r\n");
    if (blank >= 0 && blank + 4 <= m_limits.maxRequestBytes) {
        connection.answered = true;
        connection.headDeadline.cancel();
        socket->readAll();
        socket->write(holographic_weave_http::respond(QByteArrayView(connection.buffer).first(blank), port(), m_resources));
        connection.buffer.clear();
        if (socket->state() != QAbstractSocket::ConnectedState)
            removeConnection(id);
        return;
    }
    if (connection.buffer.size() > m_limits.maxRequestBytes || socket->state() != QAbstractSocket::ConnectedState
        || socket->error() != QAbstractSocket::UnknownSocketError) {
        // Too long, ended early or failed: dropped without an answer.
        socket->abort();
        removeConnection(id);
    }
}

void VelmoraHolographicWeaveServer::Engine::headDeadlinePassed(quint64 id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second.answered)
        return;
    // What has arrived but not been read yet still counts (readyRead hands it to receive()).
    QTcpSocket* socket = it->second.socket;
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->waitForReadyRead(0);
    it = m_connections.find(id);
    if (it == m_connections.end() || it->second.answered)
        return;
    it->second.socket->abort();
    removeConnection(id);
}

void VelmoraHolographicWeaveServer::Engine::removeConnection(quint64 id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection connection = std::move(it->second);
    m_connections.erase(it);
    connection.lifetime.cancel();
    connection.headDeadline.cancel();
    // An answered connection has handed its response to the system: it closes in order. Anything
    // else is cut off.
    if (connection.answered && connection.socket->bytesToWrite() == 0)
        connection.socket->disconnectFromHost();
    else
        connection.socket->abort();
    connection.socket->deleteLater();
}

void VelmoraHolographicWeaveServer::Engine::shutdown()
{
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto& [id, connection] : connections) {
        connection.lifetime.cancel();
        connection.headDeadline.cancel();
        connection.socket->abort();
        connection.socket->deleteLater();
    }
}

VelmoraHolographicWeaveServer::VelmoraHolographicWeaveServer(VelmoraHolographicWeaveResources resources,
                                                             Scheduler& scheduler, Limits limits)
    : m_queue(std::make_unique<SerialQueue>(u".holographic-resources"_qs))
    , m_engine(std::make_shared<Engine>(*m_queue, scheduler, std::move(resources), limits))
{
}

VelmoraHolographicWeaveServer::VelmoraHolographicWeaveServer(VelmoraHolographicWeaveResources resources)
    : VelmoraHolographicWeaveServer(std::move(resources), SystemScheduler::shared(), Limits{})
{
}

VelmoraHolographicWeaveServer::~VelmoraHolographicWeaveServer()
{
    stop();
    // The queue runs the shutdown before it ends.
    m_queue.reset();
}

void VelmoraHolographicWeaveServer::start(std::function<void(const StartResult&)> completion)
{
    std::weak_ptr<Engine> weak = m_engine;
    m_queue->async([weak, completion = std::move(completion)]() mutable {
        if (auto engine = weak.lock())
            engine->startListener(std::move(completion));
    });
}

void VelmoraHolographicWeaveServer::stop()
{
    // The shutdown keeps the engine alive until it has run.
    m_queue->async([engine = m_engine] { engine->shutdown(); });
}

} // namespace velmora
