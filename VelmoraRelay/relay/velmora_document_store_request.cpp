/*
 * Builds store URLs and runs one HTTP exchange, from the URL check to the answer, inside a single
 * coroutine. A URL that could expose the credential is refused before any network object exists;
 * otherwise the request uses a manager that lives only for this call. Callbacks that run during
 * the wait set shared flags saying why a reply was cut short, and the code after the wait reads
 * them before it looks at the status.
 */
#include "VelmoraRelay/relay/velmora_document_store_request.h"

#include "VelmoraRelay/platform/bounded_reply_body.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/ephemeral_network_request.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace velmora {

using StoreFailure = VelmoraDocumentStoreFailure;

// Strict parsing turns a path with characters a URL may not hold into an invalid QUrl, which
// sendDocumentStoreRequest() refuses, so the path must come already encoded.
QUrl documentStoreURL(const QUrl& base, const QString& path)
{
    QString text = base.toString(QUrl::FullyEncoded);
    if (!text.endsWith(u'/'))
        text += u'/';
    return QUrl(text + path, QUrl::StrictMode);
}

QCoro::Task<Expected<VelmoraDocumentStoreAnswer, StoreFailure>> sendDocumentStoreRequest(
    VelmoraDocumentStoreRequest request, std::optional<QSslConfiguration> tls, std::shared_ptr<Cancellation> cancellation)
{
    // The Bearer credential never travels in clear, except to an emulator on this computer.
    const bool plainLoopback = request.allowsPlainLoopback && request.url.scheme() == u"http"
                               && QHostAddress(request.url.host()).isLoopback();
    if (!request.url.isValid() || (request.url.scheme() != u"https" && !plainLoopback) || request.url.host().isEmpty())
        co_return unexpected(StoreFailure{StoreFailure::Kind::notSecure, {}});
    if (cancellation && cancellation->isCancelled())
        co_return unexpected(StoreFailure{StoreFailure::Kind::cancelled, {}});

    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setCookieJar(new NoCookieJar(manager.get()));
    manager->setCache(nullptr);
    manager->setProxy(QNetworkProxy::NoProxy);
    // A 3xx comes back as a plain status, so the credential is not resent to the place it points
    // to.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest network(request.url);
    makeEphemeral(network);
    network.setTransferTimeout(int(request.timeout.count()));
    for (const auto& [name, value] : request.headers)
        network.setRawHeader(name, value);
    if (tls)
        network.setSslConfiguration(*tls);

    // Any method other than exactly "POST" goes out as a GET, without the body.
    QNetworkReply* reply = request.method == "POST" ? manager->post(network, request.body) : manager->get(network);
    const QPointer<QNetworkReply> guarded(reply);
    auto oversized = std::make_shared<bool>(false);
    auto aborted = std::make_shared<bool>(false);
    // The cap holds while the body arrives: an announced or a received length over it ends the read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, oversized] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!*oversized && length.isValid() && length.toLongLong() > kDocumentStoreMaximumBodyBytes) {
            *oversized = true;
            reply->abort();
        }
    });
    BoundedReplyBody bounded(reply, kDocumentStoreMaximumBodyBytes, [oversized] { *oversized = true; });
    int handler = 0;
    if (cancellation) {
        // The abort is queued to the reply's own thread rather than run inside the cancelling
        // call; the guarded pointer covers a reply deleted before then.
        handler = cancellation->onCancel([guarded, aborted] {
            *aborted = true;
            if (guarded)
                QMetaObject::invokeMethod(guarded.data(), [guarded] { if (guarded) guarded->abort(); }, Qt::QueuedConnection);
        });
    }
    co_await qCoro(reply).waitForFinished();
    // Declared after the manager, so on return the reply is deleted before its parent.
    std::unique_ptr<QNetworkReply> owned(reply);
    if (cancellation && handler != 0)
        cancellation->removeHandler(handler);
    // Cancellation and size are checked before the status: an aborted reply may already carry a
    // 200 from its headers and would pass as a complete answer.
    if (*aborted || (cancellation && cancellation->isCancelled()))
        co_return unexpected(StoreFailure{StoreFailure::Kind::cancelled, {}});
    if (*oversized)
        co_return unexpected(StoreFailure{StoreFailure::Kind::oversized, QStringLiteral("The answer is larger than 3 MiB")});
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 or 500 still has a status and is returned as an answer, not a failure.
    if (!status.isValid())
        co_return unexpected(StoreFailure{StoreFailure::Kind::noAnswer, reply->errorString()});
    VelmoraDocumentStoreAnswer answer;
    answer.status = status.toInt();
    if (reply->hasRawHeader("Retry-After"))
        answer.retryAfter = reply->rawHeader("Retry-After");
    answer.body = bounded.take(reply);
    if (bounded.isOversized())
        co_return unexpected(StoreFailure{StoreFailure::Kind::oversized, QStringLiteral("The answer is larger than 3 MiB")});
    co_return answer;
}

} // namespace velmora
