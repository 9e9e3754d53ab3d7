#include "VelmoraRelay/account/loopback_redirect_listener.h"

#include "VelmoraRelay/model/localized_text.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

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

LoopbackRedirectListener::LoopbackRedirectListener(Check check, QObject* parent)
    : QObject(parent), m_check(std::move(check)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackRedirectListener::accept);
}

LoopbackRedirectListener::~LoopbackRedirectListener() { close(); }

bool LoopbackRedirectListener::listen()
{
    m_server->setMaxPendingConnections(8);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackRedirectListener::redirectURI() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server->serverPort()));
}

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
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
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
    switch (check(redirect)) {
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
