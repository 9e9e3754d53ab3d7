/*
 * Sorts a relay reply into a body or a `BridgeFailure`, then derives from that failure both the
 * wait before a retry and the text for the user. `checkBridgeReply` is the entry: it tests
 * transport, status, service code and rate limit in that order, and the first match decides. For a
 * 429 the wait is worked out once, from the reply's header and the caller's `now`, and carried
 * inside the error to `bridgeRetryDelay`. A failure without a delay is one that waiting is not
 * expected to cure.
 */
#include "VelmoraRelay/relay/bridge_error.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json/value.hpp>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double kMissingRetryAfterSeconds = 60;
constexpr double kTransientRetrySeconds = 15;

// Raises -5 to 1 and cuts 5000 to 900. `std::clamp` would let a NaN through, so callers pass
// finite numbers.
double boundedWait(double seconds) { return std::clamp(seconds, 1.0, kLongestRetryAfterSeconds); }

std::optional<QDateTime> parseHttpDate(const QString& text)
{
    // Only zones of zero offset from GMT are read.
    QString rest;
    // The leading space belongs to the suffix, so chopping it leaves exactly the text the date
    // format expects.
    for (const QLatin1String zone : {QLatin1String(" GMT"), QLatin1String(" UTC"), QLatin1String(" UT")}) {
        if (text.endsWith(zone)) {
            rest = text.chopped(zone.size());
            break;
        }
    }
    if (rest.isEmpty())
        return std::nullopt;
    // The C locale reads English day and month names whatever the system language is.
    QDateTime date = QLocale::c().toDateTime(rest, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    if (!date.isValid())
        return std::nullopt;
    // The parsed value carries local time. This relabels the same clock reading as UTC without
    // shifting it: 12:00:00 stays 12:00:00.
    date.setTimeZone(QTimeZone::utc());
    return date;
}

std::optional<QString> serviceCode(const QByteArray& body)
{
    auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto* code = parsed->as_object().if_contains("code");
    if (!code || !code->is_string())
        return std::nullopt;
    // Copied by length into a `QString`, because the parsed value that owns the text ends with
    // this function.
    const auto& text = code->get_string();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

QString BridgeError::localizedDescription() const
{
    switch (kind) {
    case Kind::rejected: return localizedText(u"Couldn’t update your devices. Try again.");
    case Kind::rateLimited: return localizedText(u"Device updates are temporarily limited. Try again shortly.");
    case Kind::deliveryFailed: return localizedText(u"Couldn’t update your iPhone. Try again.");
    case Kind::publisherReplaced:
        return localizedText(
            u"Cloud publishing moved to another Mac session. Restart Velmora on this Mac to publish from here.");
    case Kind::invalidURL: return localizedText(u"This Mac isn’t ready yet.");
    case Kind::noRegisteredActivities:
        return localizedText(u"Open Velmora on your iPhone to enable Live Activities.");
    }
    // Reached only by a value outside the enumerators, since the switch covers each of them.
    return localizedText(u"Couldn’t update your devices. Try again.");
}

std::optional<double> publicationRetryAfter(const RelayResponse& response, const QDateTime& now)
{
    if (response.status != 429)
        return std::nullopt;
    const std::optional<QByteArray> header = response.header("Retry-After");
    if (!header)
        return kMissingRetryAfterSeconds;
    const QByteArray text = header->trimmed();
    bool isNumber = false;
    const double seconds = text.toDouble(&isNumber);
    if (isNumber && std::isfinite(seconds))
        return boundedWait(seconds);
    if (const std::optional<QDateTime> date = parseHttpDate(QString::fromLatin1(text)))
        return boundedWait(double(now.msecsTo(*date)) / 1000.0);
    // The date is an absolute time, so the wait is its distance from `now`: 12:00:30 read at
    // 12:00:00 gives 30000 ms, or 30 s. A date already past gives a negative distance, raised to 1
    // s.
    return kMissingRetryAfterSeconds;
}

Expected<QByteArray, BridgeFailure> checkBridgeReply(const VelmoraRelayTransport::Result& reply, const QDateTime& now,
                                                     const std::function<void()>& fenceRecovery)
{
    if (!reply)
        return unexpected(BridgeFailure(reply.error()));
    const RelayResponse& response = *reply;
    // Status 0 marks a reply without an HTTP response, which `bridgeRetryDelay` treats as worth
    // retrying.
    if (response.status <= 0)
        return unexpected(BridgeFailure(BridgeError::rejected(0, QStringLiteral("No HTTP response"))));
    if (response.status >= 200 && response.status <= 299)
        return response.body;
    const std::optional<QString> code = serviceCode(response.body);
    // A 409 with no code, or with another code, falls through to the plain rejection below and
    // gets no retry delay.
    if (response.status == 409 && code) {
        if (*code == QLatin1String("publication_sequence_stale"))
            return unexpected(BridgeFailure(VelmoraPublicationRecoveryError::staleSequence));
        if (*code == QLatin1String("publication_body_mismatch"))
            return unexpected(BridgeFailure(VelmoraPublicationRecoveryError::bodyMismatch));
        if (*code == QLatin1String("publisher_epoch_changed")) {
            // Runs before the failure is returned, so the caller sees epochChanged with the fence
            // work already called. An empty `std::function` would throw if called, hence the test.
            if (fenceRecovery)
                fenceRecovery();
            return unexpected(BridgeFailure(VelmoraPublicationRecoveryError::epochChanged));
        }
    }
    // A value comes back only for a 429, so this also serves as the status test.
    if (const std::optional<double> delay = publicationRetryAfter(response, now))
        return unexpected(BridgeFailure(BridgeError::rateLimited(*delay)));
    return unexpected(BridgeFailure(BridgeError::rejected(response.status, QStringLiteral("Request rejected"))));
}

std::optional<double> bridgeRetryDelay(const BridgeFailure& failure)
{
    if (const auto* bridge = std::get_if<BridgeError>(&failure)) {
        switch (bridge->kind) {
        case BridgeError::Kind::rejected:
            // So 0, 408 and 503 wait 15 s, while 404 gives no delay.
            if (bridge->status == 0 || bridge->status == 408 || (bridge->status >= 500 && bridge->status <= 599))
                return kTransientRetrySeconds;
            return std::nullopt;
        // `rateLimited` can be built with any number, so the upper limit is applied here again:
        // 1200 becomes 900, 30 stays 30.
        case BridgeError::Kind::rateLimited: return std::min(bridge->retryAfter, kLongestRetryAfterSeconds);
        default: return std::nullopt;
        }
    }
    if (const auto* transport = std::get_if<RelayTransportError>(&failure)) {
        using K = RelayTransportError::Kind;
        switch (transport->kind) {
        case K::timedOut:
        case K::cannotFindHost:
        case K::cannotConnectToHost:
        case K::networkConnectionLost:
        case K::notConnectedToInternet: return kTransientRetrySeconds;
        default: return std::nullopt;
        }
    }
    // Recovery and authorization errors end here, with no delay.
    return std::nullopt;
}

QString localizedDescription(const BridgeFailure& failure)
{
    return std::visit(
        [](const auto& error) -> QString {
            using T = std::decay_t<decltype(error)>;
            // The recovery error is a plain enum with no text of its own, so it borrows a
            // `BridgeError` text. The 409 does not alter the wording, which depends on the kind
            // alone.
            if constexpr (std::is_same_v<T, VelmoraPublicationRecoveryError>) {
                return error == VelmoraPublicationRecoveryError::epochChanged
                    ? BridgeError::of(BridgeError::Kind::publisherReplaced).localizedDescription()
                    : BridgeError::rejected(409, {}).localizedDescription();
            } else {
                return error.localizedDescription();
            }
        },
        failure);
}

} // namespace velmora
