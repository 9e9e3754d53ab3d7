#pragma once

// The one request by which this computer reads and stores the phone's island preferences at the
// bridge: a GET (load) or a PUT with the record as compact JSON (save) of "v1/island-preferences"
// under the relay scope's endpoint, with "Authorization: DeviceAccess <credential>", sent through
// the relay transport (no cookies, cache or stored credentials, no redirects followed). Only a 200
// counts; its body is the record the bridge now holds. Nothing is cached or retried here: a failed
// call leaves no trace and the caller keeps its draft.

#include "VelmoraRelay/model/velmora_island_preferences.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/relay/velmora_relay_authorization_error.h"
#include "VelmoraRelay/relay/velmora_relay_scope.h"
#include "VelmoraRelay/relay/velmora_relay_transport.h"

#include "VelmoraRelay/platform/expected.h"

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace velmora {

namespace VelmoraIslandPreferencesTransport {

// The bridge answered with a status other than 200.
struct SyncError {
    enum class Kind { unavailable };
    Kind kind = Kind::unavailable;
    // The wait a 429 or 503 asked for in "Retry-After" (whole seconds, at most an hour); callers
    // that ask again on a rhythm wait at least this long.
    std::optional<std::chrono::seconds> retryAfter;

    // Compared by case.
    bool operator==(const SyncError& other) const { return kind == other.kind; }
    // "iPhone customization isn’t available yet. Please try again later." in the chosen language.
    QString localizedDescription() const;
};

// The record could not be written, or a 200 body did not read as a record.
struct CodingError {
    QString description;
    bool operator==(const CodingError&) const = default;
    QString localizedDescription() const { return description; }
};

using Failure = std::variant<VelmoraRelayAuthorizationError, RelayTransportError, SyncError, CodingError>;
using Result = Expected<VelmoraIslandPreferences, Failure>;

// The failure's user-facing message.
QString describe(const Failure& failure);
// The wait a refusal asked for, if any.
std::optional<std::chrono::seconds> retryAfter(const Failure& failure);

struct Context {
    // The authority whose access the request uses; null means the shared one.
    std::shared_ptr<VelmoraRelayAuthority> authority;
    // TLS (tests), the time-out's scheduler and the caller's cancellation.
    RelayTransportConfiguration transport;
};

// "v1/island-preferences" appended to the endpoint's own path; nothing when the endpoint is not a URL.
std::optional<QUrl> requestURL(const QString& endpoint);

// Loads (no preferences) or stores (preferences given) the record for the scope. Fails with
// `suspended` without sending anything when the authority does not hold the scope with a valid
// proof, the endpoint is not a URL or the call was cancelled, and discards any answer that comes
// after the scope changed, the proof became invalid or the call was cancelled. Must be awaited on
// a thread that runs a Qt event loop. Include <QCoroTask> to await it.
QCoro::Task<Result> sync(std::optional<VelmoraIslandPreferences> preferences, VelmoraRelayScope scope, Context context = {});

} // namespace VelmoraIslandPreferencesTransport

} // namespace velmora
