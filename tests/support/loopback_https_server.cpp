/*
 * Runs an HTTP/1.1 server on the loopback address, with or without TLS, that records requests and
 * answers them from a script. Each connection goes from incomingConnection() to readFrom(), which
 * collects one whole request, picks a reply and sends, delays, holds or drops it; send() then
 * writes it. The certificates are generated in memory once per process, so servers and client
 * configurations share one CA. Everything but the certificates belongs to the Impl object and
 * moves on by its event loop, so the test has to keep that loop running while it waits.
 */
#include "support/loopback_https_server.h"

#include "support/event_loop_wait.h"

#include "VelmoraRelay/platform/scheduler.h"

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <mutex>

namespace velmora::testing {

namespace {

// The test CA and the server certificate it issues, made once per test binary.
struct TestCertificates {
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;
    // Empty on success. The outcome is kept for the whole process, so one failure makes each TLS
    // server fail to start with this text.
    QString error;
};

// The free function is a template argument, so the pointers carry no extra state and the right
// function is chosen by type.
template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
    void operator()(T* value) const { Free(value); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;

QByteArray bioText(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The memory belongs to the BIO, so the bytes are copied out before the caller frees it.
    return QByteArray(data, int(length));
}

// The context names issuer and subject because values such as "hash" and "keyid:always" are
// computed from those certificates. For the CA both are the same one.
bool addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    // X509_add_ext stores a copy, so the extension is freed here whether or not it was added; -1
    // appends at the end.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// Without an issuer the certificate is self-signed: it names itself as issuer and is signed with
// its own key. Null when an extension or the signature fails.
X509Ptr makeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                        bool isCa)
{
    X509Ptr certificate(X509_new());
    if (!certificate)
        return nullptr;
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Valid from an hour ago (clock skew) for two days: long enough for any test run.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    // Both offsets count from now, so the certificate spans 3600 + 172800 seconds, 49 hours.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 2 * 24 * 3600);
    // Has to come before the extensions, as the CA's key identifier is a hash of this key.
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Velmora Relay tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                               -1, 0);
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (isCa) {
        // A path length of 0 lets this CA issue server certificates but no further CA.
        ok = ok && addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        ok = ok && addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        ok = ok && addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && addExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature");
        ok = ok && addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
        ok = ok && addExtension(certificate.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        // Copied from the issuer's subject key identifier, so the CA must already carry its own;
        // "always" makes a missing one an error.
        ok = ok && addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signed last, because the signature covers everything set above. X509_sign returns the
    // signature's size, or 0 on failure.
    if (!ok || X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        return nullptr;
    return certificate;
}

QByteArray certificatePem(X509* certificate)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1)
        return {};
    return bioText(bio.get());
}

QByteArray privateKeyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return bioText(bio.get());
}

TestCertificates generateCertificates()
{
    TestCertificates result;
    PKeyPtr caKey(EVP_EC_gen("P-256"));
    PKeyPtr serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) {
        result.error = QStringLiteral("could not generate the test keys");
        return result;
    }
    // The CA is made first: the server certificate takes its issuer name and key identifier from
    // it and is signed with its key.
    X509Ptr ca = makeCertificate(caKey.get(), "Velmora Relay test CA", 1, nullptr, nullptr, true);
    if (!ca) {
        result.error = QStringLiteral("could not make the test CA certificate");
        return result;
    }
    X509Ptr server = makeCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get(), false);
    if (!server) {
        result.error = QStringLiteral("could not make the test server certificate");
        return result;
    }
    // The PEM helpers give empty bytes on failure, which Qt turns into null objects; the check
    // below catches that too.
    result.ca = QSslCertificate(certificatePem(ca.get()), QSsl::Pem);
    result.server = QSslCertificate(certificatePem(server.get()), QSsl::Pem);
    result.serverKey = QSslKey(privateKeyPem(serverKey.get()), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (result.ca.isNull() || result.server.isNull() || result.serverKey.isNull())
        result.error = QStringLiteral("Qt could not read the generated test certificates");
    return result;
}

const TestCertificates& testCertificates()
{
    static std::once_flag once;
    static TestCertificates certificates;
    // Safe to call from several threads: the first generates, the others wait for it and then read
    // the same objects.
    std::call_once(once, [] { certificates = generateCertificates(); });
    return certificates;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // A status not listed, such as 418, is still sent, with this filler as its phrase.
    default: return "Status";
    }
}

bool headerNamed(const HttpHeader& header, const QByteArray& name)
{
    // HTTP header names do not depend on case, so "content-length" also finds "Content-Length".
    return header.first.compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

// The first match wins. A missing header and one with an empty value both give empty bytes;
// hasHeader() tells them apart.
QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const HttpHeader& entry : headers) {
        if (headerNamed(entry, name))
            return entry.second;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const HttpHeader& entry : headers) {
        if (headerNamed(entry, name))
            return true;
    }
    return false;
}

ScriptedReply ScriptedReply::ok(QByteArray body)
{
    ScriptedReply reply;
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::json(int status, QByteArray body)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.append(HttpHeader("Content-Type", "application/json"));
    return reply;
}

ScriptedReply ScriptedReply::redirect(int status, QByteArray location)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers.append(HttpHeader("Location", std::move(location)));
    return reply;
}

// The request is still recorded, but the connection stays open and silent, as a client's timeout
// test needs.
ScriptedReply ScriptedReply::neverAnswered()
{
    ScriptedReply reply;
    reply.never = true;
    return reply;
}

// Appends without replacing, so a name can be sent twice. Returns the reply itself for chaining.
ScriptedReply& ScriptedReply::withHeader(QByteArray name, QByteArray value)
{
    headers.append(HttpHeader(std::move(name), std::move(value)));
    return *this;
}

// The sockets are children of this object, and its containers use their addresses as keys; the
// handler for `destroyed` keeps both in step.
class LoopbackHttpsServer::Impl final : public QTcpServer {
public:
    explicit Impl(Options options) : m_options(options) { }

    ~Impl() override
    {
        // Aborted here, while the sets that the disconnect handlers read still exist. The guarded
        // pointers skip sockets already deleted.
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
            if (socket)
                socket->abort();
        }
    }

    bool start()
    {
        if (m_options.transport == Transport::Tls) {
            const TestCertificates& certificates = testCertificates();
            if (!certificates.error.isEmpty()) {
                m_error = certificates.error;
                return false;
            }
            if (!QSslSocket::supportsSsl()) {
                m_error = QStringLiteral("this Qt has no TLS backend");
                return false;
            }
        }
        // Port 0 lets the system pick a free one, so servers running side by side do not collide.
        if (!listen(QHostAddress::LocalHost, 0)) {
            m_error = errorString();
            return false;
        }
        return true;
    }

    // Takes over the descriptor itself, so the connection never enters QTcpServer's queue of
    // pending connections.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (m_options.transport == Transport::Tls) {
            auto* tls = new QSslSocket(this);
            if (!tls->setSocketDescriptor(descriptor)) {
                delete tls;
                return;
            }
            const TestCertificates& certificates = testCertificates();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(certificates.server);
            configuration.setPrivateKey(certificates.serverKey);
            // The server asks the client for no certificate. This leaves the client's own check of
            // the server untouched.
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(configuration);
            QObject::connect(tls, &QSslSocket::encrypted, this, [this, tls] { m_encrypted.insert(tls); });
            // A connection that ends before `encrypted` counts as a failed handshake, for instance
            // when the client rejects the certificate. The entry in `m_encrypted` is removed
            // later, on destruction, so it is still there to be looked up now.
            QObject::connect(tls, &QSslSocket::disconnected, this, [this, tls] {
                if (!m_encrypted.contains(tls))
                    ++m_failedHandshakes;
            });
            // Comes after the certificate, key and signal connections, as the handshake uses all
            // of them.
            tls->startServerEncryption();
            socket = tls;
        } else {
            socket = new QTcpSocket(this);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
        }
        m_sockets.append(socket);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Deleted later and not at once, because the signal is still being delivered and other
        // handlers use the socket.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A new socket can get the address of a deleted one; without this it would inherit the old
        // buffer and the mark of having been answered.
        QObject::connect(socket, &QObject::destroyed, this, [this, socket] {
            m_encrypted.remove(socket);
            m_answering.remove(socket);
            m_buffers.remove(socket);
        });
    }

    // Called for each arrival of data. It parses from the start again until the request is
    // complete, and records nothing before that.
    void readFrom(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // One request per connection: the answer closes it.
        if (m_answering.contains(socket))
            return;
        // For "GET /a?b=1 HTTP/1.1", "Host: x" and the blank line, the head ends at 28 and a body
        // would start at 32.
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const qsizetype question = target.indexOf('?');
        request.path = question < 0 ? target : target.left(question);
        // Kept apart from `query` because "/a?" has a query that is empty, while "/a" has none.
        request.hasQuery = question >= 0;
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Skips lines without a colon or without a name before it.
            if (colon <= 0)
                continue;
            HttpHeader header{line.left(colon).trimmed(), line.mid(colon + 1).trimmed()};
            if (headerNamed(header, "content-length"))
                contentLength = header.second.toLongLong();
            request.headers.append(std::move(header));
        }
        // With a length of 5 and 35 bytes received after a head ending at 28, 3 body bytes are
        // here and the rest is awaited. Without the header the length is 0 and the request is
        // complete at once.
        if (buffer.size() - (headEnd + 4) < contentLength)
            return;
        request.body = buffer.mid(headEnd + 4, contentLength);
        // Marked before the reply is chosen, so that more data on this connection cannot record
        // the request a second time.
        m_answering.insert(socket);
        m_requests.append(request);

        ScriptedReply reply;
        // Queued replies come first, each used once, then the handler. With neither, the 501 shows
        // the test that it got a request it had not planned for.
        if (!m_queue.isEmpty()) {
            reply = m_queue.takeFirst();
        } else if (m_handler) {
            reply = m_handler(request);
        } else {
            reply.status = 501;
            reply.body = "no scripted reply";
        }
        if (reply.never)
            return;
        // The client may hang up before a held or delayed reply is due; the pointer is then null
        // and send() does nothing.
        QPointer<QTcpSocket> guarded(socket);
        if (reply.held) {
            m_held.append({guarded, std::move(reply)});
            return;
        }
        if (reply.delay > std::chrono::milliseconds::zero()) {
            // A scheduler in the options lets the test decide when the delay has passed; otherwise
            // the shared system one is used.
            Scheduler& scheduler = m_options.scheduler ? *m_options.scheduler : SystemScheduler::shared();
            scheduler.schedule(reply.delay, this, [this, guarded, reply] { send(guarded, reply); });
            return;
        }
        send(guarded, reply);
    }

    void send(const QPointer<QTcpSocket>& socket, const ScriptedReply& reply)
    {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        bool hasLength = false;
        for (const HttpHeader& header : reply.headers) {
            hasLength = hasLength || headerNamed(header, "content-length");
            head += header.first + ": " + header.second + "\r\n";
        }
        // A scripted Content-Length wins, even a wrong one. With no length at all, the client
        // takes the closing of the connection as the end of the body.
        if (!hasLength && reply.announcesLength)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        // The announced length is that of the full body: with 10 bytes cut after 4, the client is
        // promised 10, gets 4 and sees the connection end early.
        socket->write(reply.cutAfter ? reply.body.left(*reply.cutAfter) : reply.body);
        socket->flush();
        // disconnectFromHost() sends what is still buffered before it closes, which abort() would
        // throw away.
        if (!reply.keepsOpen)
            socket->disconnectFromHost();
    }

    Options m_options;
    QString m_error;
    // Entries stay after their socket is deleted and turn null, so each use checks them first.
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QSet<QTcpSocket*> m_answering;
    QSet<QTcpSocket*> m_encrypted;
    QList<ScriptedReply> m_queue;
    std::function<ScriptedReply(const RecordedRequest&)> m_handler;
    QList<RecordedRequest> m_requests;
    // Replies kept back until releaseHeld(), in the order their requests came.
    QList<std::pair<QPointer<QTcpSocket>, ScriptedReply>> m_held;
    int m_failedHandshakes = 0;
};

LoopbackHttpsServer::LoopbackHttpsServer() : LoopbackHttpsServer(Options{}) { }

LoopbackHttpsServer::LoopbackHttpsServer(Options options) : m_impl(std::make_unique<Impl>(options))
{
    // A failure does not throw: the test sees it in isListening() and reads the cause from
    // errorString().
    m_impl->start();
}

LoopbackHttpsServer::~LoopbackHttpsServer() = default;

bool LoopbackHttpsServer::isListening() const { return m_impl->isListening(); }

QString LoopbackHttpsServer::errorString() const { return m_impl->m_error; }

quint16 LoopbackHttpsServer::port() const { return m_impl->serverPort(); }

QUrl LoopbackHttpsServer::baseUrl() const
{
    const QString scheme = m_impl->m_options.transport == Transport::Tls ? QStringLiteral("https")
                                                                         : QStringLiteral("http");
    return QUrl(scheme + QStringLiteral("://127.0.0.1:") + QString::number(port()));
}

QUrl LoopbackHttpsServer::url(QStringView pathAndQuery) const
{
    return QUrl(baseUrl().toString() + pathAndQuery.toString());
}

QList<QSslCertificate> LoopbackHttpsServer::caCertificates()
{
    const TestCertificates& certificates = testCertificates();
    if (certificates.ca.isNull())
        return {};
    return {certificates.ca};
}

QByteArray LoopbackHttpsServer::serverCertificatePem() { return testCertificates().server.toPem(); }

QByteArray LoopbackHttpsServer::serverKeyPem() { return testCertificates().serverKey.toPem(); }

QSslConfiguration LoopbackHttpsServer::clientConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the system's authorities, so a client with this configuration accepts the test CA
    // and no public one.
    configuration.setCaCertificates(caCertificates());
    return configuration;
}

void LoopbackHttpsServer::enqueue(ScriptedReply reply) { m_impl->m_queue.append(std::move(reply)); }

void LoopbackHttpsServer::setHandler(std::function<ScriptedReply(const RecordedRequest&)> handler)
{
    m_impl->m_handler = std::move(handler);
}

// A reference to the live list, which grows as the event loop runs; copy it to keep a snapshot.
const QList<RecordedRequest>& LoopbackHttpsServer::requests() const { return m_impl->m_requests; }

int LoopbackHttpsServer::requestCount() const { return int(m_impl->m_requests.size()); }

bool LoopbackHttpsServer::waitForRequests(int count)
{
    // `count` is the total since the server was made, not the number of new requests.
    return runEventLoopUntil([&] { return requestCount() >= count; });
}

int LoopbackHttpsServer::heldCount() const
{
    int count = 0;
    for (const auto& [socket, reply] : m_impl->m_held) {
        // A client that has hung up is not counted, though its entry stays in the list until
        // releaseHeld().
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    }
    return count;
}

void LoopbackHttpsServer::releaseHeld()
{
    // The list is emptied before anything is sent, so a reply held from now on waits for the next
    // release.
    const auto held = std::exchange(m_impl->m_held, {});
    for (const auto& [socket, reply] : held)
        m_impl->send(socket, reply);
}

// Also closes connections whose replies are held or delayed; send() later finds them unconnected
// and skips them. The server goes on listening.
void LoopbackHttpsServer::closeConnections()
{
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_impl->m_sockets)) {
        if (socket)
            socket->disconnectFromHost();
    }
}

int LoopbackHttpsServer::failedHandshakes() const { return m_impl->m_failedHandshakes; }

} // namespace velmora::testing
