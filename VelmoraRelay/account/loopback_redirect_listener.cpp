#include "VelmoraRelay/account/loopback_redirect_listener.h"

#include "VelmoraRelay/model/localized_text.h"

#include "VelmoraRelay/platform/loopback_socket_table.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include <sys/socket.h>
#include <utility>

namespace velmora {

namespace {

// A browser's GET head is far smaller; anything longer is not a redirect of ours.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    default: return "Method Not Allowed";
    }
}

} // namespace

LoopbackRedirectListener::LoopbackRedirectListener(Check check, Scheduler* scheduler, QObject* parent)
    : QObject(parent)
    , m_check(std::move(check))
    , m_scheduler(scheduler ? scheduler : &SystemScheduler::shared())
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackRedirectListener::accept);
}

LoopbackRedirectListener::~LoopbackRedirectListener() { close(); }

bool LoopbackRedirectListener::listen()
{
    // Connections the server has accepted but this listener not yet taken hold descriptors too:
    // at most one of them.
    m_server->setMaxPendingConnections(1);
    // A burst of connections another user opens must not fill the system's queue: a browser
    // connection that finds it full waits a second for the system to try again.
    m_server->setListenBacklogSize(SOMAXCONN);
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), 0))
        return false;
    m_port = m_server->serverPort();
    return true;
}

bool LoopbackRedirectListener::isListening() const { return m_server->isListening(); }

QUrl LoopbackRedirectListener::redirectURI() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)); }

void LoopbackRedirectListener::close()
{
    m_server->close();
    for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
        socket->abort();
        socket->deleteLater();
    }
}

void LoopbackRedirectListener::accept()
{
    // One look at the socket tables for the connections taken in this turn.
    LoopbackPeerCheck peers;
    while (m_openConnections < kMaxConnections) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        // Another user's connection never counts. (Tables that cannot be read leave the limit and
        // the deadlines as the only bounds.)
        if (peers.peerOf(int(socket->socketDescriptor())) == LoopbackPeerCheck::Peer::otherUser) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        socket->setParent(this);
        // Counted until its descriptor is released (the connection ends or the socket goes), also
        // once answered, when it belongs to no listener any more.
        const auto released = std::make_shared<bool>(false);
        const auto release = [this, released] {
            if (std::exchange(*released, true))
                return;
            connectionClosed();
        };
        connect(socket, &QTcpSocket::disconnected, this, release);
        connect(socket, &QObject::destroyed, this, release);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A connection that waited for its turn may have brought its request already.
        if (socket->bytesAvailable() > 0) {
            QMetaObject::invokeMethod(this, [this, guarded = QPointer<QTcpSocket>(socket)] {
                if (guarded && guarded->parent() == this)
                    read(guarded);
            }, Qt::QueuedConnection);
        }
        const QPointer<QTcpSocket> guarded(socket);
        m_scheduler->schedule(kConnectionDeadline, socket, [guarded] {
            if (!guarded)
                return;
            guarded->abort();
            guarded->deleteLater();
        });
        m_scheduler->schedule(kHeadDeadline, socket, [this, guarded] {
            // Still ours: its head has not been read. What has arrived but not been read yet counts.
            if (!guarded || guarded->parent() != this)
                return;
            if (guarded->state() == QAbstractSocket::ConnectedState)
                guarded->waitForReadyRead(0);
            if (!guarded || guarded->parent() != this)
                return;
            if (guarded->bytesAvailable() > 0)
                read(guarded);
            if (!guarded || guarded->parent() != this)
                return;
            guarded->abort();
            guarded->deleteLater();
        });
    }
    // At the cap the rest waits in the listen queue. (Taking a connection turns accepting back on.)
    if (m_openConnections >= kMaxConnections)
        m_server->pauseAccepting();
}

void LoopbackRedirectListener::connectionClosed()
{
    --m_openConnections;
    if (!m_server->isListening() || m_openConnections >= kMaxConnections)
        return;
    m_server->resumeAccepting();
    // One may have been accepted already and be waiting for its turn.
    accept();
}

void LoopbackRedirectListener::read(QTcpSocket* socket)
{
    QByteArray head = socket->property("velmoraHead").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > kMaxHeadBytes)
            socket->abort();
        else
            socket->setProperty("velmoraHead", head);
        return;
    }
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        answer(socket, 400, {});
        return;
    }
    if (requestLine[0] != "GET") {
        answer(socket, 405, {});
        return;
    }
    const QByteArray& target = requestLine[1];
    QUrl redirect = redirectURI();
    const qsizetype question = target.indexOf('?');
    const QByteArray path = target.left(question < 0 ? target.size() : question);
    if (path != "/") {
        answer(socket, 404, {});
        return;
    }
    if (question >= 0)
        redirect.setQuery(QString::fromUtf8(target.mid(question + 1)), QUrl::StrictMode);
    if (!redirect.isValid()) {
        answer(socket, 400, {});
        return;
    }
    // The answered socket no longer belongs to the listener: it closes itself once the page is
    // sent, even when the check ends the attempt and the listener goes away at once (the listener
    // is not touched after the check).
    socket->setParent(nullptr);
    const Check check = m_check;
    const QPointer<LoopbackRedirectListener> self(this);
    const Verdict verdict = check(redirect);
    // The attempt is over: nothing more is accepted on this port, even while the caller still
    // exchanges what the redirect brought.
    if (verdict != Verdict::dropped && self)
        self->close();
    switch (verdict) {
    case Verdict::completed:
        answer(socket, 200, localizedText(u"Sign-in is complete. You can close this page and return to Velmora Relay."));
        break;
    case Verdict::failed:
        answer(socket, 200, localizedText(u"Sign-in did not complete. You can close this page and return to Velmora Relay."));
        break;
    case Verdict::dropped:
        answer(socket, 400, {});
        break;
    }
}

void LoopbackRedirectListener::answer(QTcpSocket* socket, int status, const QString& text)
{
    socket->setParent(nullptr);
    const QByteArray body = text.isEmpty()
        ? QByteArray()
        : "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Velmora Relay</title></head><body><p>"
            + text.toHtmlEscaped().toUtf8() + "</p></body></html>";
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    reply += "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n";
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(reply);
    socket->disconnectFromHost();
}

} // namespace velmora
