#pragma once

// Another of the owner's computers, read from its relay tenant's status and health documents in
// the cloud document store over the store's REST interface: the read requests, the parsing of the
// store's answers and typed field values, the content state to show for it (marked stale when it
// is old) and the providers to show.

#include "VelmoraRelay/relay/velmora_document_store_request.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <boost/json/value.hpp>

#include <chrono>
#include <optional>
#include <utility>

#include <qcoro/qcorofwd.h>

namespace velmora {

struct VelmoraRemoteComputerError {
    enum class Kind { retryAfter, invalidResponse, accessDenied, unavailable };
    Kind kind = Kind::invalidResponse;
    double retryAfterSeconds = 0; // retryAfter
    // Why the answer was refused, for logs; never shown.
    QString detail;

    static VelmoraRemoteComputerError of(Kind kind, QString detail = {}) { return {kind, 0, std::move(detail)}; }
    static VelmoraRemoteComputerError retryAfter(double seconds) { return {Kind::retryAfter, seconds, {}}; }
    bool operator==(const VelmoraRemoteComputerError& other) const
    {
        return kind == other.kind && retryAfterSeconds == other.retryAfterSeconds;
    }
};

// A request to the document store as it goes out.
using VelmoraRemoteComputerRequest = VelmoraDocumentStoreRequest;

struct VelmoraRemoteComputerSnapshot {
    // The largest answer body read.
    static constexpr qsizetype kMaximumBodyBytes = kDocumentStoreMaximumBodyBytes;

    VelmoraContentState state;
    double observedAt = 0;
    double expiresAt = 0;

    // The batch read of the status and health documents (POST ":batchGet"), or the single status
    // document (GET). `storeBase` is the store's REST endpoint; "v1/..." is appended to it.
    // invalidResponse for a project that does not match ^[a-z][a-z0-9-]{4,62}$, a tenant that is
    // not 64 lower-case hex digits or an empty token.
    static Expected<VelmoraRemoteComputerRequest, VelmoraRemoteComputerError> request(
        const QUrl& storeBase, const QString& project, const QString& tenant, const QString& idToken, bool singleDocument);

    // The snapshot in a 200 answer's body; none when the status document or its "latestState" is
    // missing. invalidResponse for a body over the limit or of the wrong form (the JSON reader's
    // and the state decoder's texts go in `detail`).
    static Expected<std::optional<VelmoraRemoteComputerSnapshot>, VelmoraRemoteComputerError> parse(
        const QByteArray& body, const QString& project, const QString& tenant, bool singleDocument);

    // One store document's "fields" as plain JSON values (maps as objects, timestamps as seconds).
    static Expected<boost::json::object, VelmoraRemoteComputerError> decodeFields(const boost::json::object& document);
    static Expected<boost::json::value, VelmoraRemoteComputerError> decodeTypedValue(const boost::json::value& typed);

    // The state to draw for one provider at `now` (seconds since 1970), marked stale when it is old
    // or `forceStale`; drawn at `now` truncated to whole seconds.
    VelmoraContentState presentedState(AgentProvider provider, double now, bool forceStale) const;
    // The providers to show, in provider order.
    QList<AgentProvider> presentedProviders() const;
};

// Whether an identity token (a JSON web token) is valid for more than 60 s after `now`.
bool idTokenIsFresh(const QString& token, double now);

// How the store's answer statuses read: 401 and 403 accessDenied; 429 and 503 retryAfter with
// "Retry-After" in whole seconds, digits only (60 when absent or of another form) kept within 30-300 s;
// anything else but 200 and 404 unavailable.
std::optional<VelmoraRemoteComputerError> remoteComputerStatusError(int status, const std::optional<QByteArray>& retryAfter);

struct VelmoraRemoteComputerReadOptions {
    // The store's REST endpoint.
    QUrl storeBase;
    // TLS settings; none means the system's defaults (tests hand their loopback CA).
    std::optional<QSslConfiguration> tls;
};

// The read of another computer: the batch request, then the single document when the batch gave
// no snapshot or answered 404. A body is refused as soon as more than the limit has arrived.
// No redirects, cookies or cache. Must be awaited on a thread that runs a Qt event loop.
QCoro::Task<Expected<std::optional<VelmoraRemoteComputerSnapshot>, VelmoraRemoteComputerError>> readRemoteComputer(
    QString project, QString tenant, QString idToken, VelmoraRemoteComputerReadOptions options);

} // namespace velmora
