#include "VelmoraRelay/account/velmora_account_url_session.h"

#include "VelmoraRelay/account/account_service_checks.h"

#include "VelmoraRelay/platform/ephemeral_network_request.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace velmora {

namespace {

using TransportKind = VelmoraAccountTransportError::Kind;

TransportKind kindOf(QNetworkReply::NetworkError error, bool timedOut)
{
    switch (error) {
    case QNetworkReply::OperationCanceledError: return timedOut ? TransportKind::timedOut : TransportKind::cancelled;
    case QNetworkReply::TimeoutError: return TransportKind::timedOut;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return TransportKind::cannotConnect;
    case QNetworkReply::RemoteHostClosedError: return TransportKind::connectionLost;
    case QNetworkReply::SslHandshakeFailedError: return TransportKind::secureConnectionFailed;
    default: return TransportKind::other;
    }
}

// Errors of the connection itself, as opposed to codes that restate an HTTP status the reply has
// (Qt reports 4xx and 5xx answers as content, protocol or server errors).
bool isConnectionError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return code > 0 && code < 200;
}

// The connection set (and the reply, its child) go from the event loop: the call resumes inside
// the reply's finished signal.
struct LaterDeleter {
    void operator()(QNetworkAccessManager* manager) const { manager->deleteLater(); }
};

} // namespace

bool VelmoraAccountURLSession::admits(const QUrl& url) const
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return url.scheme() == QLatin1String("https") || (allowsPlainLoopback && isPlainLoopbackURL(url));
}

std::optional<QString> VelmoraAccountURLSession::currentAttestationToken() const
{
    if (!attestationToken)
        return std::nullopt;
    std::optional<QString> token = attestationToken();
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

QCoro::Task<Expected<RelayResponse, VelmoraAccountTransportError>> VelmoraAccountURLSession::data(
    RelayRequest request) const
{
    if (!admits(request.url))
        co_return unexpected(VelmoraAccountTransportError{TransportKind::insecureURL, 0});
    Scheduler& clock = scheduler ? *scheduler : SystemScheduler::shared();

    // One connection set per request, with nothing kept between requests.
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> manager(new QNetworkAccessManager);
    manager->setCookieJar(new NoCookieJar(manager.get()));
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (isPlainLoopbackURL(request.url))
        manager->setProxy(QNetworkProxy::NoProxy);

    QNetworkRequest networkRequest(request.url);
    for (const RelayHeader& header : std::as_const(request.headers))
        networkRequest.setRawHeader(header.first, header.second);
    makeEphemeral(networkRequest);
    networkRequest.setTransferTimeout(0); // timed below, on the scheduler
    if (request.url.scheme() == QLatin1String("https"))
        networkRequest.setSslConfiguration(tls ? *tls : QSslConfiguration::defaultConfiguration());

    QNetworkReply* raw = manager->sendCustomRequest(networkRequest, request.method, request.body);
    auto timedOut = std::make_shared<bool>(false);
    ScheduledWork timeout = clock.schedule(request.timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    timeout.cancel();

    const QNetworkReply::NetworkError error = raw->error();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*timedOut || isConnectionError(error) || !status.isValid()) {
        if (error == QNetworkReply::NoError)
            co_return unexpected(VelmoraAccountTransportError{TransportKind::other, 0});
        co_return unexpected(VelmoraAccountTransportError{kindOf(error, *timedOut), int(error)});
    }
    RelayResponse response;
    response.status = status.toInt();
    response.url = raw->url();
    for (const auto& [name, value] : raw->rawHeaderPairs())
        response.headers.append(RelayHeader(name, value));
    response.body = raw->readAll();
    co_return response;
}

const VelmoraAccountURLSession& VelmoraAccountURLSession::shared()
{
    static const VelmoraAccountURLSession session;
    return session;
}

} // namespace velmora
