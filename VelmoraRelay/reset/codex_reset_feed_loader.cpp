#include "VelmoraRelay/reset/codex_reset_feed_loader.h"

#include "VelmoraRelay/platform/bounded_reply_body.h"
#include "VelmoraRelay/platform/ephemeral_network_request.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

namespace velmora {

namespace {

using Kind = CodexResetFeedFailure::Kind;
using Completion = std::function<void(CodexResetSignalFeed::LoadResult)>;

// One download; lives until its reply has finished and the completion has been called.
struct Download {
    // Keeps the connection set alive until this download has ended, even when the loader is gone.
    std::shared_ptr<QNetworkAccessManager> network;
    std::optional<BoundedReplyBody> body;
    std::optional<CodexResetFeedFailure> failure;
    ScheduledWork timeout;
    Completion completion;
};

// A status and an announced length that can carry a feed. 204 has no body at all.
std::optional<CodexResetFeedFailure> refusedHead(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt; // no head yet
    const int code = status.toInt();
    if (code < 200 || code > 299 || code == 204)
        return CodexResetFeedFailure{Kind::invalidResponse, QStringLiteral("status %1").arg(code)};
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > CodexResetSignalFeed::kBodyLimit)
        return CodexResetFeedFailure{Kind::invalidResponse, QStringLiteral("announced length %1").arg(length.toLongLong())};
    return std::nullopt;
}

} // namespace

CodexResetSignalFeed::Loader codexResetFeedLoader(QUrl feedURL, CodexResetFeedLoaderConfiguration configuration)
{
    // Created on first use, on the thread that loads (the main thread), and shared by the loads;
    // deleted from the event loop, never from inside one of its replies' signals.
    auto network = std::make_shared<std::shared_ptr<QNetworkAccessManager>>();
    return [feedURL = std::move(feedURL), configuration = std::move(configuration), network](Completion completion) {
        if (feedURL.scheme() != QLatin1String("https") || feedURL.host().isEmpty()) {
            completion(unexpected(CodexResetFeedFailure{Kind::invalidResponse, QStringLiteral("not an https URL")}));
            return;
        }
        if (!*network) {
            *network = std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager,
                                                              [](QNetworkAccessManager* n) { n->deleteLater(); });
            (*network)->setProxy(QNetworkProxy::NoProxy);
            (*network)->setCookieJar(nullptr);
            (*network)->setCache(nullptr);
            (*network)->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        }
        QNetworkRequest request(feedURL);
        request.setRawHeader("Accept", "application/json");
        // A redirect comes back as the answer and is refused: it could lead off the feed's host.
        makeEphemeral(request);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setTransferTimeout(0); // timed on the injected scheduler instead
        if (configuration.tls)
            request.setSslConfiguration(*configuration.tls);

        QNetworkReply* reply = (*network)->get(request);
        auto download = std::make_shared<Download>();
        download->completion = std::move(completion);
        download->network = *network;
        const QPointer<QNetworkReply> guarded(reply);
        const auto stop = [guarded, download](CodexResetFeedFailure why) {
            if (!download->failure)
                download->failure = std::move(why);
            if (guarded)
                guarded->abort();
        };
        Scheduler& scheduler = configuration.scheduler ? *configuration.scheduler : SystemScheduler::shared();
        download->timeout = scheduler.schedule(CodexResetFeedLoaderConfiguration::kTimeout, reply, [stop] {
            stop({Kind::transport, QStringLiteral("timed out")});
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [guarded, stop] {
            if (guarded) {
                if (auto refused = refusedHead(guarded))
                    stop(std::move(*refused));
            }
        });
        // Whatever the head announced, no more than the limit is ever held.
        download->body.emplace(reply, CodexResetSignalFeed::kBodyLimit, [stop] { stop({Kind::tooLarge, {}}); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [guarded, download] {
            download->timeout.cancel();
            if (guarded)
                guarded->deleteLater();
            const auto network = std::exchange(download->network, {});
            auto completion = std::exchange(download->completion, {});
            if (!completion)
                return;
            if (download->failure) {
                completion(unexpected(*download->failure));
                return;
            }
            if (!guarded || guarded->error() != QNetworkReply::NoError) {
                completion(unexpected(CodexResetFeedFailure{
                    Kind::transport, guarded ? guarded->errorString() : QStringLiteral("reply gone")}));
                return;
            }
            if (auto refused = refusedHead(guarded)) {
                completion(unexpected(std::move(*refused)));
                return;
            }
            QByteArray body = download->body->take(guarded);
            if (download->body->isOversized()) {
                completion(unexpected(CodexResetFeedFailure{Kind::tooLarge, {}}));
                return;
            }
            completion(std::move(body));
        });
    };
}

} // namespace velmora
