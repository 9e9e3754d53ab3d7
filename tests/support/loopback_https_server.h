#pragma once

// Loopback HTTPS server for network tests.
//
// Every test of a network client talks to one of these instead of a real service. The server
// listens on 127.0.0.1 on a port the system picks, and serves TLS with a server certificate for
// "127.0.0.1" and "localhost" issued by a test certificate authority that is generated with
// OpenSSL when the first server of the test binary starts (no key is ever committed). Clients
// trust that CA only through their own seam: hand `clientConfiguration()` (or `caCertificates()`)
// to the code under test where production passes the system's default configuration.
//
// Each test scripts the answers:
//
//     velmora::testing::LoopbackHttpsServer server;
//     ASSERT_TRUE(server.isListening()) << server.errorString().toStdString();
//     server.enqueue(ScriptedReply::json(200, R"({"ok":true})"));          // next request
//     server.enqueue(ScriptedReply::redirect(302, "https://elsewhere/"));  // the one after
//     server.setHandler([](const RecordedRequest& r) { return ScriptedReply::ok(r.body); });
//     ... run the client against server.url(u"/v2/status") ...
//     ASSERT_TRUE(server.waitForRequests(1));
//     EXPECT_EQ(server.requests()[0].header("authorization"), "DeviceAccess ...");
//
// Queued replies answer requests in arrival order; when the queue is empty the handler answers;
// without either the server answers 501 "no scripted reply". A reply can be
// - `held`: kept back until the test calls `releaseHeld()` (the way to order events without
//   waiting for time to pass);
// - delayed by `delay` on the server's `Scheduler` (pass a ManualScheduler in `Options` and
//   advance its clock; the real scheduler is the default);
// - `never` answered: the request is read and recorded, the connection stays open and silent
//   until the client gives up or `closeConnections()` is called;
// - `cutAfter` bytes long: the head announces the whole body but the connection closes after
//   that many body bytes;
// - sent without `announcesLength`: no "Content-Length", the body ends when the connection closes;
//   with `keepsOpen` as well, the connection stays open after the body (a body that never ends).
// Redirects are ordinary replies with a 3xx status and a "Location" header (`redirect()`).
//
// Every request is recorded once its head and body (by "Content-Length") have arrived: method,
// path, query, headers and body. Each answer closes its connection ("Connection: close"), so each
// request of a client arrives on a fresh connection. `Options::transport` PlainHttp serves
// plain HTTP on the same terms, for code that must refuse or accept http on loopback.
//
// The server lives on the thread that created it (normally the test's main thread) and does its
// work in that thread's event loop: run the loop (runEventLoopUntil, a QCoro wait, waitForRequests)
// while the client works. It is not thread-safe.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QSslCertificate;
class QSslConfiguration;

namespace velmora {
class Scheduler;
}

namespace velmora::testing {

// One header line; the name keeps the case it was written in.
using HttpHeader = std::pair<QByteArray, QByteArray>;

struct RecordedRequest {
    QByteArray method;
    // The request target before "?", as sent (still percent-encoded).
    QByteArray path;
    // The text after "?" (empty when there is none; `hasQuery` tells "?" alone from no "?").
    QByteArray query;
    bool hasQuery = false;
    QList<HttpHeader> headers;
    QByteArray body;

    // The value of the first header with this name, compared without regard to case; empty when
    // the header is missing (see hasHeader).
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

struct ScriptedReply {
    int status = 200;
    QList<HttpHeader> headers;
    QByteArray body;
    // Answer only after this delay on the server's scheduler.
    std::chrono::milliseconds delay{0};
    // Keep the answer back until releaseHeld().
    bool held = false;
    // Never answer; the connection stays open.
    bool never = false;
    // Announce the whole body in "Content-Length" but close after this many body bytes.
    std::optional<qsizetype> cutAfter;
    // Write "Content-Length" (unless a header of the reply already names it).
    bool announcesLength = true;
    // Leave the connection open after the body instead of closing it.
    bool keepsOpen = false;

    static ScriptedReply ok(QByteArray body = {});
    // A reply with "Content-Type: application/json".
    static ScriptedReply json(int status, QByteArray body);
    // A redirect to `location` (301, 302, 303, 307 or 308).
    static ScriptedReply redirect(int status, QByteArray location);
    static ScriptedReply neverAnswered();

    ScriptedReply& withHeader(QByteArray name, QByteArray value);
};

class LoopbackHttpsServer {
public:
    enum class Transport { Tls, PlainHttp };
    struct Options {
        Transport transport = Transport::Tls;
        // Where delayed replies are timed; null means the real scheduler.
        Scheduler* scheduler = nullptr;
    };

    LoopbackHttpsServer();
    explicit LoopbackHttpsServer(Options options);
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

    bool isListening() const;
    // Why the server is not listening (certificate generation or bind failure).
    QString errorString() const;
    quint16 port() const;
    // "https://127.0.0.1:<port>" (or "http://..." for PlainHttp), without a trailing slash.
    QUrl baseUrl() const;
    // The base URL followed by `pathAndQuery` (which starts with "/").
    QUrl url(QStringView pathAndQuery) const;

    // The test CA's certificate, the only one a client needs to trust this server.
    static QList<QSslCertificate> caCertificates();
    // The default client configuration with the test CA as its only CA certificate.
    static QSslConfiguration clientConfiguration();
    // The server certificate (issued by the test CA for "127.0.0.1" and "localhost") and its
    // private key, in PEM, for a server of another process that a test starts.
    static QByteArray serverCertificatePem();
    static QByteArray serverKeyPem();

    void enqueue(ScriptedReply reply);
    void setHandler(std::function<ScriptedReply(const RecordedRequest&)> handler);

    // Requests received so far, in arrival order.
    const QList<RecordedRequest>& requests() const;
    int requestCount() const;
    // Runs the event loop until at least `count` requests have arrived (gives up after 10 s).
    bool waitForRequests(int count);

    // Replies kept back (held, not yet released) whose connection is still open.
    int heldCount() const;
    // Sends every held reply now (in arrival order).
    void releaseHeld();
    // Closes every open connection, answered or not.
    void closeConnections();
    // TLS handshakes that failed (a client that does not trust the test CA, for instance).
    int failedHandshakes() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace velmora::testing
