/*
 * Runs one HTTP GET per call and ends it with either the body or a failure. While the transfer
 * runs, the head check, the size-bounded body and the caller's cancellation share one `cancel`
 * function, which records the reason and aborts the reply. The reply's finished handler is the one
 * place that runs the completion, and it reads the recorded reason before the reply's own error.
 * The Transfer record, shared by these handlers, carries that reason and the completion between
 * them.
 */
#include "VelmoraRelay/work_value/codex_work_value_public_feed_download.h"

#include "VelmoraRelay/platform/bounded_reply_body.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/ephemeral_network_request.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

namespace velmora {

namespace {

using Failure = CodexWorkValuePublicFeedFailure;
using Download = CodexWorkValuePublicFeedDownload;

// A transfer that runs into no answer at all still ends.
constexpr int kTransferTimeoutMilliseconds = 60'000;

Download::Response responseOf(QNetworkReply* reply)
{
    Download::Response r;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt gives no status attribute without an HTTP answer; toInt() then yields 0.
    r.isHTTP = status.isValid();
    r.statusCode = status.toInt();
    if (!reply->url().isEmpty())
        r.responseURL = reply->url();
    if (!reply->request().url().isEmpty())
        r.requestURL = reply->request().url();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    r.expectedContentLength = length.isValid() ? length.toLongLong() : -1;
    return r;
}

// One transfer; lives until its reply has finished and the completion has run.
struct Transfer {
    std::shared_ptr<QNetworkAccessManager> network;
    std::optional<BoundedReplyBody> body;
    std::optional<Failure> failure;
    std::shared_ptr<Cancellation> cancellation;
    int cancelHandler = 0;
    Download::Completion completion;
};

} // namespace

Download::Decision Download::check(const Response& response)
{
    if (!response.isHTTP || response.statusCode != 200)
        return Decision::cancel;
    if (response.responseURL.has_value() != response.requestURL.has_value())
        return Decision::cancel;
    if (response.responseURL && *response.responseURL != *response.requestURL)
        return Decision::cancel;
    // Exactly 20,971,520 declared bytes and an unknown length (-1) pass; 20,971,521 cancels.
    return response.expectedContentLength < kBodyLimit + 1 ? Decision::allow : Decision::cancel;
}

// Subtracts instead of adding, so a huge chunk cannot overflow the sum: with 20,971,500 bytes
// held, a chunk of 20 fits and one of 21 does not.
bool Download::acceptsChunk(std::int64_t held, std::int64_t chunk) { return kBodyLimit - held >= chunk; }

Download::Transport Download::transport(Configuration configuration)
{
    // Created on first use on the fetching thread and shared by the fetches; deleted from the
    // event loop, never from inside one of its replies' signals.
    auto network = std::make_shared<std::shared_ptr<QNetworkAccessManager>>();
    // The manager's pointer sits in a shared slot so that copies of the returned function use the
    // same manager; a pointer captured directly would be const here and could not be filled in on
    // first use.
    return [configuration = std::move(configuration), network](const QUrl& url, std::shared_ptr<Cancellation> cancellation,
                                                               Completion completion) {
        if (!*network) {
            *network = std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager,
                                                              [](QNetworkAccessManager* n) { n->deleteLater(); });
            (*network)->setProxy(QNetworkProxy::NoProxy);
            (*network)->setCookieJar(new NoCookieJar);
            (*network)->setCache(nullptr);
            (*network)->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        }
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "application/json");
        // A redirect comes back as the answer, and the response check refuses it.
        makeEphemeral(request);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setTransferTimeout(kTransferTimeoutMilliseconds);
        if (configuration.tls)
            request.setSslConfiguration(*configuration.tls);

        QNetworkReply* reply = (*network)->get(request);
        auto transfer = std::make_shared<Transfer>();
        transfer->network = *network;
        transfer->completion = std::move(completion);
        const QPointer<QNetworkReply> guarded(reply);
        const auto cancel = [guarded, transfer](QString why) {
            // Keeps the first reason; later calls leave it unchanged. It is set before abort(),
            // because abort() emits finished at once and that handler reads it.
            if (!transfer->failure)
                transfer->failure = Failure{Failure::Kind::cancelled, std::move(why)};
            if (guarded)
                guarded->abort();
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [guarded, cancel] {
            if (!guarded)
                return;
            const Response response = responseOf(guarded);
            if (check(response) == Decision::cancel)
                cancel(QStringLiteral("refused answer (status %1)").arg(response.statusCode));
        });
        transfer->body.emplace(reply, qsizetype(kBodyLimit), [cancel] { cancel(QStringLiteral("body over the limit")); });
        if (cancellation) {
            transfer->cancellation = cancellation;
            // Runs on the cancelling thread; the reply is aborted on its own.
            transfer->cancelHandler = cancellation->onCancel([guarded, cancel] {
                // Queued to the reply's thread; Qt drops the call if the reply is deleted first.
                QMetaObject::invokeMethod(
                    guarded, [cancel] { cancel(QStringLiteral("cancelled")); }, Qt::QueuedConnection);
            });
        }
        QObject::connect(reply, &QNetworkReply::finished, reply, [guarded, transfer] {
            // Deletion waits for the event loop, so the reply can still be read below.
            if (guarded)
                guarded->deleteLater();
            // The cancellation can outlive this transfer and serve later ones, and its handler
            // holds the transfer, so it is removed here.
            if (transfer->cancellation && transfer->cancelHandler)
                transfer->cancellation->removeHandler(transfer->cancelHandler);
            // Holds the manager until this handler returns, even if the completion destroys the
            // transport.
            const auto keepNetwork = std::exchange(transfer->network, {});
            // Taken out before it runs, so that it runs once.
            auto completion = std::exchange(transfer->completion, {});
            if (!completion)
                return;
            // Comes before the error test: an aborted reply also carries an error, and would
            // otherwise be reported as a transport failure.
            if (transfer->failure) {
                completion(unexpected(*transfer->failure));
                return;
            }
            // A time-out lands here, since Qt then aborts the reply without going through
            // `cancel`.
            if (!guarded || guarded->error() != QNetworkReply::NoError) {
                completion(unexpected(Failure{Failure::Kind::transport,
                                              guarded ? guarded->errorString() : QStringLiteral("reply gone")}));
                return;
            }
            // An answer whose head arrived with its end is checked here too.
            if (check(responseOf(guarded)) == Decision::cancel) {
                completion(unexpected(Failure{Failure::Kind::cancelled, QStringLiteral("refused answer")}));
                return;
            }
            QByteArray bytes = transfer->body->take(guarded);
            // The head check passes an undeclared length, so the bytes received are tested too.
            if (transfer->body->isOversized()) {
                completion(unexpected(Failure{Failure::Kind::cancelled, QStringLiteral("body over the limit")}));
                return;
            }
            completion(std::move(bytes));
        });
    };
}

} // namespace velmora
