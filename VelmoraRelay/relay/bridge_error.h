#pragma once

#include "VelmoraRelay/relay/velmora_relay_transport.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

class QDateTime;

namespace velmora {

// A bridge reply that was not a success, as the publisher reports it.
struct BridgeError {
    enum class Kind { rejected, rateLimited, deliveryFailed, publisherReplaced, invalidURL, noRegisteredActivities };

    Kind kind = Kind::rejected;
    int status = 0;          // rejected
    QString message;         // rejected, deliveryFailed (not shown)
    double retryAfter = 0;   // rateLimited, seconds

    static BridgeError rejected(int status, QString message) { return {Kind::rejected, status, std::move(message), 0}; }
    static BridgeError rateLimited(double retryAfter) { return {Kind::rateLimited, 0, {}, retryAfter}; }
    static BridgeError deliveryFailed(QString message) { return {Kind::deliveryFailed, 0, std::move(message), 0}; }
    static BridgeError of(Kind kind) { return {kind, 0, {}, 0}; }

    bool operator==(const BridgeError&) const = default;
    // The user's text for the case, in the chosen language; payloads never appear in it.
    QString localizedDescription() const;
};

// What the publication recovery refuses (the reply check raises three of them for service codes).
enum class VelmoraPublicationRecoveryError { staleSequence, bodyMismatch, epochChanged, invalidReceipt };

// Every failure of a bridge publisher request.
using BridgeFailure = std::variant<RelayTransportError, BridgeError, VelmoraPublicationRecoveryError,
                                   VelmoraRelayAuthorizationError>;

// The longest wait a "Retry-After" may ask for; a longer one is cut to this.
inline constexpr double kLongestRetryAfterSeconds = 900;

// The wait a rate-limit reply asks for, in seconds: nothing unless the status is 429; then the
// "Retry-After" header as a number of seconds (any finite one, a negative one too) or an HTTP date
// ("EEE, dd MMM yyyy HH:mm:ss GMT"), at least 1 s, at most kLongestRetryAfterSeconds, and 60 s
// when the header is missing or unreadable.
std::optional<double> publicationRetryAfter(const RelayResponse& response, const QDateTime& now);

// The reply check of the publisher's requests: the body of a 2xx reply, else its failure.
// Transport failures pass unchanged. A 409 with "publication_sequence_stale" or
// "publication_body_mismatch" gives that recovery error; with "publisher_epoch_changed" it runs
// `fenceRecovery` (when given) before giving epochChanged. A 429 gives rateLimited, anything else
// rejected with "Request rejected".
Expected<QByteArray, BridgeFailure> checkBridgeReply(const VelmoraRelayTransport::Result& reply, const QDateTime& now,
                                                     const std::function<void()>& fenceRecovery = {});

// How long to wait before trying a failed bridge request again, in seconds; nothing when the
// failure gives no reason to retry. 15 s for no HTTP response, 408 and 5xx, and for a time-out or
// a connection that could not be made or was lost; a rate limit's own wait.
std::optional<double> bridgeRetryDelay(const BridgeFailure& failure);

// The user's text of any bridge failure; never holds a URL.
QString localizedDescription(const BridgeFailure& failure);

} // namespace velmora
