/*
 * Runs one request for a relay scope's island preferences and turns the outcome into a record or a
 * typed failure. The call gets access for the scope, builds the URL and request, sends it, and
 * then decodes the answer. Whether the access still holds is checked just before the credential is
 * attached and again after the reply arrives.
 */
#include "VelmoraRelay/island/velmora_island_preferences_transport.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QCoroTask>

#include <algorithm>

namespace velmora::VelmoraIslandPreferencesTransport {

namespace {

constexpr std::chrono::seconds kLongestRetryAfter{3600};

// "Retry-After" in delta seconds; an HTTP date or anything else reads as no wait.
std::optional<std::chrono::seconds> retryAfterHeader(const RelayResponse& response)
{
    const std::optional<QByteArray> value = response.header("Retry-After");
    if (!value)
        return std::nullopt;
    bool ok = false;
    // The number is trimmed, parsed and capped: " 120 " gives 120 seconds and "7200" gives 3600,
    // while "-5" or a date gives no wait.
    const qlonglong seconds = value->trimmed().toLongLong(&ok);
    if (!ok || seconds < 0)
        return std::nullopt;
    return std::min(std::chrono::seconds(seconds), kLongestRetryAfter);
}

// The cancellation object is optional; without one, only the access decides.
bool stillCurrent(const VelmoraRelayAuthority::Access& access, const RelayTransportConfiguration& configuration)
{
    return access.isCurrent() && !(configuration.cancellation && configuration.cancellation->isCancelled());
}

} // namespace

QString SyncError::localizedDescription() const
{
    return localizedText(u"iPhone customization isn’t available yet. Please try again later.");
}

QString describe(const Failure& failure)
{
    return std::visit([](const auto& error) { return error.localizedDescription(); }, failure);
}

std::optional<std::chrono::seconds> retryAfter(const Failure& failure)
{
    // The other failure types carry no wait, so they yield nothing here.
    const auto* refusal = std::get_if<SyncError>(&failure);
    return refusal ? refusal->retryAfter : std::nullopt;
}

std::optional<QUrl> requestURL(const QString& endpoint)
{
    QUrl url(endpoint, QUrl::StrictMode);
    if (endpoint.isEmpty() || !url.isValid() || url.isRelative())
        return std::nullopt;
    QString path = url.path();
    // The slash is added only where it is missing: a path of "/relay" or "/relay/" becomes
    // "/relay/v1/island-preferences", and an empty path becomes "/v1/island-preferences".
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("v1/island-preferences"));
    return url;
}

QCoro::Task<Result> sync(std::optional<VelmoraIslandPreferences> preferences, VelmoraRelayScope scope, Context context)
{
    const std::shared_ptr<VelmoraRelayAuthority> authority =
        context.authority ? context.authority : VelmoraRelayAuthority::shared();
    const std::optional<VelmoraRelayAuthority::Access> access = authority->access(scope);
    if (!access)
        co_return unexpected(Failure(VelmoraRelayAuthorizationError::suspended()));
    const std::optional<QUrl> url = requestURL(access->scope.endpoint);
    if (!url)
        co_return unexpected(Failure(VelmoraRelayAuthorizationError::suspended()));

    RelayRequest request;
    request.url = *url;
    request.timeout = std::chrono::milliseconds(60'000);
    if (preferences) {
        request.method = "PUT";
        request.setHeader("Content-Type", "application/json");
        // An encoding failure ends the call here, before anything is sent.
        auto body = json::encodeJson(*preferences);
        if (!body)
            co_return unexpected(Failure(CodingError{body.error().message}));
        request.body = std::move(*body);
    }
    if (!stillCurrent(*access, context.transport))
        co_return unexpected(Failure(VelmoraRelayAuthorizationError::suspended()));
    // The credential is taken from the same access object that is handed to the transport, so
    // header and access belong together.
    request.setHeader("Authorization", "DeviceAccess " + access->proof.accessCredential.toUtf8());

    VelmoraRelayTransport::Result reply = co_await VelmoraRelayTransport::data(std::move(request), access, context.transport);
    // A failed send is the transport's to report, also when the scope ended meanwhile (the
    // transport notices that itself); only an answer that came in is discarded.
    if (!reply)
        co_return unexpected(Failure(reply.error()));
    // The scope can change or the caller can cancel while the coroutine is suspended in the await,
    // so the earlier check no longer counts.
    if (!stillCurrent(*access, context.transport))
        co_return unexpected(Failure(VelmoraRelayAuthorizationError::suspended()));
    // The status is tested before the body is read, so an error body is not decoded as a record.
    if (reply->status != 200)
        co_return unexpected(Failure(SyncError{SyncError::Kind::unavailable, retryAfterHeader(*reply)}));
    auto decoded = json::decodeJson<VelmoraIslandPreferences>(reply->body);
    if (!decoded)
        co_return unexpected(Failure(CodingError{decoded.error().description()}));
    co_return std::move(*decoded);
}

} // namespace velmora::VelmoraIslandPreferencesTransport
