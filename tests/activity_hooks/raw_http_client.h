/*
 * Talks to a listener on the loopback address over a plain TCP socket and hands back the reply
 * bytes unparsed, so that a test controls what is sent and in which pieces. postRequest builds a
 * request, exchange goes from connecting to the reply, and RawReply cuts the status and body out
 * of the bytes. The socket's waitFor calls do the waiting, so a listener that depends on this same
 * thread's event loop gets no turn while a call blocks.
 */
#pragma once

// A blocking loopback client for listener tests: writes chunks exactly as given and reads until
// the listener closes the connection.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>

#include <sys/socket.h>

#include <memory>

namespace velmora::testing {

struct RawReply {
    bool connected = false;
    QByteArray bytes;
    // The status line without "HTTP/1.1 " (empty when nothing came back).
    QByteArray status() const
    {
        if (!bytes.startsWith("HTTP/1.1 "))
            return {};
        // In "HTTP/1.1 200 OK" the line break is at 15, so 6 bytes from position 9 give "200 OK".
        return bytes.mid(9, bytes.indexOf("\r\n") - 9);
    }
    QByteArray body() const
    {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : bytes.mid(end + 4);
    }
};

class RawHttpClient {
public:
    explicit RawHttpClient(quint16 port)
    {
        m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        m_connected = m_socket.waitForConnected(3000);
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    bool isConnected() const { return m_connected; }

    void send(const QByteArray& chunk)
    {
        m_socket.write(chunk);
        // write() may only queue the bytes, so this loop pushes them out. It ends when a wait
        // fails, so a closed connection cannot keep it running.
        while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(3000)) {
        }
    }

    // Ends our side of the stream; the listener can still answer.
    void finishSending()
    {
        m_socket.flush();
        ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR);
    }

    // Reads until the listener closes the connection or `timeoutMs` has passed.
    RawReply readReply(int timeoutMs = 5000)
    {
        RawReply reply;
        reply.connected = m_connected;
        QElapsedTimer timer;
        timer.start();
        while (m_socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < timeoutMs) {
            m_socket.waitForReadyRead(50);
            reply.bytes += m_socket.readAll();
        }
        // Picks up bytes still buffered when the loop ended, such as those that arrived together
        // with the close.
        reply.bytes += m_socket.readAll();
        return reply;
    }

    bool isClosedByPeer(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < timeoutMs)
            m_socket.waitForReadyRead(20);
        // This is also true when the connection was never made.
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }

    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    bool m_connected = false;
};

inline RawReply exchange(quint16 port, const QList<QByteArray>& chunks)
{
    RawHttpClient client(port);
    if (!client.isConnected())
        return {};
    for (const QByteArray& chunk : chunks)
        client.send(chunk);
    return client.readReply();
}

inline QByteArray postRequest(const QByteArray& path, const QByteArray& token, const QByteArray& body,
                              const QList<QByteArray>& extraHeaders = {})
{
    QByteArray out = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const QByteArray& h : extraHeaders)
        out += h + "\r\n";
    return out + "\r\n" + body;
}

} // namespace velmora::testing
