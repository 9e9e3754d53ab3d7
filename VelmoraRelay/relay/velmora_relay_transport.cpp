#include "VelmoraRelay/relay/velmora_relay_transport.h"

#include "VelmoraRelay/relay/velmora_watch_diagnostics.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/ephemeral_network_request.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace velmora {

namespace {

using Access = VelmoraRelayAuthority::Access;
using TransportResult = VelmoraRelayTransport::Result;

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

std::optional<QByteArray> findHeader(const QList<RelayHeader>& headers, const QByteArray& name)
{
    for (const RelayHeader& header : headers) {
        if (sameName(header.first, name))
            return header.second;
    }
    return std::nullopt;
}

TransportResult failure(RelayTransportError::Kind kind, int code = 0)
{
    return unexpected(RelayTransportError{kind, code});
}

const QLoggingCategory& relayLog() { return logCategory("velmora.relay"); }

// The state of one request, shared by the awaiting call, the authority's invalidation handler and
// the caller's cancellation. Lock order: this lock, then the authority's; never the reverse.
struct RequestBox {
    std::mutex lock;
    bool cancelled = false;
    bool completed = false;
    bool timedOut = false;
    QNetworkReply* reply = nullptr;
    std::optional<std::pair<std::shared_ptr<VelmoraRelayAuthority>, QUuid>> registration;
    std::optional<VelmoraWatchDiagnostics::Ticket> diagnostic;
    std::optional<int> diagnosticStatus;

    // Called with the lock held. The abort is queued to the reply's thread: handlers may run on
    // any thread, and a reply must finish in its own thread's event loop.
    void abortReplyLocked()
    {
        if (reply) {
            QNetworkReply* target = reply;
            QMetaObject::invokeMethod(
                target, [target] {
                    if (!target->isFinished())
                        target->abort();
                },
                Qt::QueuedConnection);
        }
    }

    void abortReply()
    {
        std::lock_guard guard(lock);
        abortReplyLocked();
    }

    void cancel()
    {
        std::lock_guard guard(lock);
        cancelled = true;
        abortReplyLocked();
    }

    void markTimedOut()
    {
        std::lock_guard guard(lock);
        timedOut = true;
        abortReplyLocked();
    }

    // True on the first call only; drops the reply and the registration.
    bool finish(std::optional<int> status)
    {
        std::optional<std::pair<std::shared_ptr<VelmoraRelayAuthority>, QUuid>> taken;
        {
            std::lock_guard guard(lock);
            diagnosticStatus = status;
            if (completed)
                return false;
            completed = true;
            taken = std::exchange(registration, std::nullopt);
            reply = nullptr;
        }
        if (taken)
            taken->first->removeRegistration(taken->second);
        return true;
    }
};

// Codes of QNetworkReply that only restate an HTTP status the reply carries. Qt reports 400 and
// 416 as an invalid protocol operation and 407 as a proxy authentication request.
bool restatesHttpStatus(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499)
        || error == QNetworkReply::ProtocolInvalidOperationError || error == QNetworkReply::ProxyAuthenticationRequiredError;
}

RelayTransportError::Kind kindOf(QNetworkReply::NetworkError error, bool timedOut)
{
    using K = RelayTransportError::Kind;
    switch (error) {
    case QNetworkReply::OperationCanceledError: return timedOut ? K::timedOut : K::cancelled;
    case QNetworkReply::TimeoutError: return K::timedOut;
    case QNetworkReply::HostNotFoundError: return K::cannotFindHost;
    case QNetworkReply::ConnectionRefusedError: return K::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError: return K::networkConnectionLost;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return K::notConnectedToInternet;
    case QNetworkReply::SslHandshakeFailedError: return K::secureConnectionFailed;
    default: return K::other;
    }
}

// Deletes the connection set from the event loop: the call may resume inside one of its signals.
struct ManagerRelease {
    QNetworkAccessManager* manager;
    ~ManagerRelease() { manager->deleteLater(); }
};

} // namespace

void RelayRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    headers.removeIf([&](const RelayHeader& header) { return sameName(header.first, name); });
    headers.append(RelayHeader(name, value));
}

std::optional<QByteArray> RelayRequest::header(const QByteArray& name) const { return findHeader(headers, name); }

std::optional<QByteArray> RelayResponse::header(const QByteArray& name) const { return findHeader(headers, name); }

QString RelayTransportError::localizedDescription() const
{
    switch (kind) {
    case Kind::suspended: return VelmoraRelayAuthorizationError::suspended().localizedDescription();
    case Kind::cancelled: return localizedText(u"The request was cancelled.");
    case Kind::timedOut: return localizedText(u"The request timed out.");
    case Kind::cannotFindHost:
    case Kind::cannotConnectToHost:
    case Kind::networkConnectionLost:
    case Kind::notConnectedToInternet:
        return localizedText(u"The relay couldn’t be reached. Check your connection and try again.");
    case Kind::secureConnectionFailed: return localizedText(u"A secure connection to the relay couldn’t be made.");
    case Kind::badServerResponse:
    case Kind::other: break;
    }
    return localizedText(u"The relay sent an answer that couldn’t be read.");
}

namespace VelmoraRelayTransport {

bool admits(const RelayRequest& request, const std::optional<Access>& access)
{
    if (!access || !access->authority || !access->authority->isCurrent(access->scope))
        return false;
    if (request.url.isEmpty() || !request.url.isValid())
        return false;
    // The URL's text must lie under the endpoint; the endpoint is normalised https, so this also
    // rules out plain http and another host or port (QUrl keeps an explicit ":443", which then
    // does not match; it folds the host to lower case, which names the same host).
    const QString text = QString::fromUtf8(request.url.toEncoded());
    const QString prefix = access->scope.endpoint + u'/';
    if (!text.startsWith(prefix) || request.url.scheme() != QLatin1String("https"))
        return false;
    if (!request.url.userInfo().isEmpty())
        return false;
    if (request.url.hasQuery() || request.url.hasFragment())
        return false;
    int authorizations = 0;
    for (const RelayHeader& header : request.headers) {
        if (sameName(header.first, "Authorization"))
            ++authorizations;
    }
    const QByteArray expected = "DeviceAccess " + access->proof.accessCredential.toUtf8();
    return authorizations == 1 && request.header("Authorization") == expected;
}

QCoro::Task<TransportResult> data(RelayRequest request, std::optional<Access> access, RelayTransportConfiguration configuration)
{
    const std::shared_ptr<RelayCancellation> cancellation = configuration.cancellation;
    if (!admits(request, access) || (cancellation && cancellation->isCancelled())) {
        log(relayLog(), {{"event", "relay.request_refused"}, {"method", QString::fromLatin1(request.method)}});
        co_return failure(RelayTransportError::Kind::suspended);
    }
    VelmoraWatchDiagnostics& diagnostics =
        configuration.diagnostics ? *configuration.diagnostics : VelmoraWatchDiagnostics::shared();
    Scheduler& scheduler = configuration.scheduler ? *configuration.scheduler : SystemScheduler::shared();

    auto box = std::make_shared<RequestBox>();
    const int cancelHandler = cancellation ? cancellation->onCancel([box] { box->cancel(); }) : 0;

    // One connection set per request, with nothing kept between requests.
    auto* manager = new QNetworkAccessManager();
    const ManagerRelease release{manager};
    QNetworkRequest networkRequest(request.url);
    for (const RelayHeader& header : std::as_const(request.headers))
        networkRequest.setRawHeader(header.first, header.second);
    makeEphemeral(networkRequest);
    networkRequest.setSslConfiguration(configuration.tls ? *configuration.tls
                                                         : QSslConfiguration::defaultConfiguration());
    const bool watchProfile = access->proof.binding.profile == VelmoraDeviceProfile::watch;

    QNetworkReply* reply = nullptr;
    std::optional<RelayTransportError::Kind> startFailure;
    {
        std::lock_guard guard(box->lock);
        if (box->cancelled) {
            startFailure = RelayTransportError::Kind::cancelled;
        } else {
            const std::optional<QUuid> id = access->authority->registerIfCurrent(
                access->scope, [box] { box->abortReply(); }, [&] {
                    box->diagnostic = diagnostics.beginRequest(request.method, request.url, watchProfile, false);
                    reply = manager->sendCustomRequest(networkRequest, request.method, request.body);
                    box->reply = reply;
                });
            if (id)
                box->registration = std::pair(access->authority, *id);
            else
                startFailure = RelayTransportError::Kind::suspended;
        }
    }

    std::optional<TransportResult> result;
    if (startFailure) {
        box->finish(std::nullopt);
        result = failure(*startFailure);
    } else {
        ScheduledWork timeout = scheduler.schedule(request.timeout, manager, [box] { box->markTimedOut(); });
        if (!reply->isFinished())
            co_await qCoro(reply).waitForFinished();
        timeout.cancel();

        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const std::optional<int> status = statusAttribute.isValid() ? std::optional<int>(statusAttribute.toInt())
                                                                     : std::nullopt;
        if (box->finish(status)) {
            const QNetworkReply::NetworkError error = reply->error();
            bool timedOut = false;
            {
                std::lock_guard guard(box->lock);
                timedOut = box->timedOut;
            }
            if (!access->authority->isCurrent(access->scope)) {
                result = failure(RelayTransportError::Kind::suspended);
            } else if (error != QNetworkReply::NoError && !(status && restatesHttpStatus(error))) {
                result = failure(kindOf(error, timedOut), int(error));
            } else if (!status) {
                result = failure(RelayTransportError::Kind::badServerResponse);
            } else if (reply->url() != request.url) {
                result = failure(RelayTransportError::Kind::badServerResponse);
            } else if (*status == 401 || *status == 410) {
                access->authority->revoke(access->scope);
                log(relayLog(), {{"event", "relay.device_refused"}, {"status", *status}});
                result = failure(RelayTransportError::Kind::suspended);
            } else {
                RelayResponse response;
                response.status = *status;
                response.url = reply->url();
                for (const auto& [name, value] : reply->rawHeaderPairs())
                    response.headers.append(RelayHeader(name, value));
                response.body = reply->readAll();
                result = std::move(response);
            }
        } else {
            result = failure(RelayTransportError::Kind::cancelled);
        }
    }

    if (cancellation && cancelHandler != 0)
        cancellation->removeHandler(cancelHandler);
    const bool cancelled = cancellation && cancellation->isCancelled();
    std::optional<VelmoraWatchDiagnostics::Ticket> ticket;
    std::optional<int> recordedStatus;
    {
        std::lock_guard guard(box->lock);
        ticket = std::exchange(box->diagnostic, std::nullopt);
        recordedStatus = box->diagnosticStatus;
    }
    diagnostics.finishRequest(ticket, recordedStatus, cancelled);
    co_return std::move(*result);
}

} // namespace VelmoraRelayTransport

} // namespace velmora
