#pragma once

// The loopback end of a browser sign-in: an HTTP listener on 127.0.0.1 only (port chosen by the
// system; no other address of the host reaches it) that takes GET requests for "/", hands each
// redirect to the attempt's check and answers the browser with a short page. It serves one
// attempt: once a redirect has ended the attempt it stops listening at once, before the caller
// goes on (close(), or its going away, also stops it).
//
// Any local process can connect, so what a connection may cost is bounded: a connection whose
// other end belongs to another user is closed as soon as it is accepted, before it counts; of the
// rest at most kMaxConnections are open at a time (further ones wait in the system's listen queue
// until one closes), each is dropped when its request head has not arrived kHeadDeadline after it
// was accepted, and kConnectionDeadline after it was accepted, answered or not.

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace velmora {

class Scheduler;

class LoopbackRedirectListener : public QObject {
public:
    // What the attempt made of a redirect: taken (it ends the attempt) or dropped.
    enum class Verdict { completed, failed, dropped };
    using Check = std::function<Verdict(const QUrl& redirect)>;

    // A browser opens one or two connections for the redirect.
    static constexpr int kMaxConnections = 8;
    static constexpr std::chrono::milliseconds kConnectionDeadline{std::chrono::seconds(10)};
    // A browser sends its request as soon as it has connected (one it connected ahead of time and
    // finds closed, it opens again).
    static constexpr std::chrono::milliseconds kHeadDeadline{std::chrono::seconds(2)};

    // The deadlines run on `scheduler` (null: the real one), which must outlive the listener's
    // connections.
    explicit LoopbackRedirectListener(Check check, Scheduler* scheduler = nullptr, QObject* parent = nullptr);
    ~LoopbackRedirectListener() override;

    bool listen();
    bool isListening() const;
    // "http://127.0.0.1:<port>/".
    QUrl redirectURI() const;
    // Stops listening and drops every open connection that has not been answered.
    void close();
    // The accepted connections whose descriptors are still held, answered ones included.
    int openConnectionCount() const { return m_openConnections; }

private:
    void accept();
    void connectionClosed();
    void read(QTcpSocket* socket);
    static void answer(QTcpSocket* socket, int status, const QString& text);

    Check m_check;
    Scheduler* m_scheduler = nullptr;
    QTcpServer* m_server = nullptr;
    int m_openConnections = 0;
    // The port, kept once the listener has stopped.
    quint16 m_port = 0;
};

} // namespace velmora
