#pragma once

// The loopback end of a browser sign-in: an HTTP listener on 127.0.0.1 (port chosen by the
// system) that takes GET requests for "/", hands each redirect to the attempt's check and answers
// the browser with a short page. It serves one attempt and is closed afterwards (close(), or when
// it goes away).

#include <QObject>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace velmora {

class LoopbackRedirectListener : public QObject {
public:
    // What the attempt made of a redirect: taken (it ends the attempt) or dropped.
    enum class Verdict { completed, failed, dropped };
    using Check = std::function<Verdict(const QUrl& redirect)>;

    explicit LoopbackRedirectListener(Check check, QObject* parent = nullptr);
    ~LoopbackRedirectListener() override;

    bool listen();
    // "http://127.0.0.1:<port>/".
    QUrl redirectURI() const;
    // Stops listening and drops every open connection.
    void close();

private:
    void accept();
    void read(QTcpSocket* socket);
    static void answer(QTcpSocket* socket, int status, const QString& text);

    Check m_check;
    QTcpServer* m_server = nullptr;
};

} // namespace velmora
