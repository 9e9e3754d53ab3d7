#pragma once

// The one way a request reaches the relay. A request is admitted only while its Access is current,
// only for an https URL under the access's endpoint (no user, password, query or fragment), and
// only when it already carries "Authorization: DeviceAccess <the access's credential>"; the
// transport adds no header. It sends the request on a connection set of its own that keeps no
// cookies, cache or credentials and never follows a redirect (a 3xx comes back as the response),
// cancels it as soon as the authority is re-authorized, revoked or cleared, checks that the answer
// is for the URL asked for, and revokes the scope when the relay answers 401 or 410.
//
// Tests reach a loopback server by handing its CA in `RelayTransportConfiguration::tls`;
// production passes nothing and trusts only the system's certificate store.

#include "VelmoraRelay/relay/velmora_relay_authority.h"

#include "VelmoraRelay/platform/cancellation.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QSslConfiguration;

namespace velmora {

class Scheduler;
class VelmoraWatchDiagnostics;

using RelayHeader = std::pair<QByteArray, QByteArray>;

// A request as the caller builds it.
struct RelayRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<RelayHeader> headers;
    QByteArray body;
    std::chrono::milliseconds timeout{60'000};

    // Replaces every header of that name (compared without regard to case).
    void setHeader(const QByteArray& name, const QByteArray& value);
    // The value of the first header of that name; nothing when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

struct RelayResponse {
    int status = 0;
    QUrl url;
    QList<RelayHeader> headers;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray& name) const;
};

// Why a relay request did not give a response. The texts never hold a URL or any part of one.
struct RelayTransportError {
    enum class Kind {
        suspended,              // refused, or the access stopped being current
        cancelled,              // the caller or the system cancelled it
        timedOut,               // the request's time-out passed
        cannotFindHost,
        cannotConnectToHost,
        networkConnectionLost,  // the connection ended early (a body cut short included)
        notConnectedToInternet,
        secureConnectionFailed, // TLS handshake or certificate refused
        badServerResponse,      // no answer, or an answer for another URL
        other,
    };

    Kind kind = Kind::other;
    // The network layer's code, for logs only.
    int networkCode = 0;

    bool operator==(const RelayTransportError& other) const { return kind == other.kind; }
    bool isSuspended() const { return kind == Kind::suspended; }
    QString localizedDescription() const;
};

// Lets the caller give up on a request from any thread.
using RelayCancellation = Cancellation;

struct RelayTransportConfiguration {
    // The TLS settings; absent means the system's default configuration (the system store).
    std::shared_ptr<const QSslConfiguration> tls;
    // Where the request time-out is timed; null means the real scheduler.
    Scheduler* scheduler = nullptr;
    // The watch-sync trace; null means the shared one.
    VelmoraWatchDiagnostics* diagnostics = nullptr;
    std::shared_ptr<RelayCancellation> cancellation;
};

namespace VelmoraRelayTransport {

using Result = Expected<RelayResponse, RelayTransportError>;

// Sends the request for the access and gives the response whatever its status (other than 401
// and 410, which revoke the scope and give `suspended`). Must be awaited on a thread that runs a
// Qt event loop; the request runs on that thread. Include <QCoroTask> to await it.
QCoro::Task<Result> data(RelayRequest request, std::optional<VelmoraRelayAuthority::Access> access,
                         RelayTransportConfiguration configuration = {});

// The admission rules alone: true when the request may be sent for the access.
bool admits(const RelayRequest& request, const std::optional<VelmoraRelayAuthority::Access>& access);

} // namespace VelmoraRelayTransport

} // namespace velmora
