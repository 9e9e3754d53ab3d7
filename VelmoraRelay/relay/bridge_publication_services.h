#pragma once

// What the bridge publisher uses of the process-wide publication pacer and publication recovery.
// The publisher reaches both through these interfaces only; the application hands it the shared
// pacer and recovery, tests hand it stand-ins. The records follow the recovery's own.

#include "VelmoraRelay/relay/bridge_error.h"
#include "VelmoraRelay/relay/velmora_relay_authority.h"
#include "VelmoraRelay/relay/velmora_relay_transport.h"
#include "VelmoraRelay/relay/velmora_sync_document.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <qcoro/qcorofwd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// Keeps the paced requests of one relay binding apart (one lane per scope storage identifier).
class BridgePublicationPacing {
public:
    virtual ~BridgePublicationPacing() = default;
    // Waits for the caller's slot on the lane; `cancelled` when the cancellation comes first.
    virtual QCoro::Task<Expected<double, RelayTransportError>> waitForTurn(QString key,
                                                                           std::shared_ptr<RelayCancellation> cancellation) = 0;
    // Lets the lane send nothing before now plus `seconds`.
    virtual void deferLane(const QString& key, double seconds) = 0;
};

// POST "/v1/status", POST "/v2/status", POST "/v2/delivery-work" and PUT "/v1/speech-responses",
// by method and URL path exactly.
bool isPacedBridgeRequest(const RelayRequest& request);

// Sequences, replays and fences the status publications of one relay scope at a time.
class BridgePublicationRecovery {
public:
    using Access = VelmoraRelayAuthority::Access;
    using Cancellation = std::shared_ptr<RelayCancellation>;
    using Failure = BridgeFailure;

    // The reply of "v2/publication-session". JSON: "publisherEpoch" (required),
    // "recoveryCapability", "work", "destinationSemanticsVersion".
    struct Session {
        std::int64_t publisherEpoch = 0;
        std::optional<QString> recoveryCapability;
        std::optional<VelmoraSyncWork> work;
        std::optional<std::int64_t> destinationSemanticsVersion;
        bool operator==(const Session&) const = default;
        static Session fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    };
    struct Receipt {
        std::int64_t epoch = 0;
        std::int64_t sequence = 0;
        std::optional<VelmoraSyncWork> work;
    };
    struct Prepared {
        RelayRequest request;
        std::int64_t epoch = 0;
        std::int64_t sequence = 0;
        bool quiet = false;
    };
    // An accepted status publication; only the recovery judges whether it is still current.
    struct AcceptedFence {
        VelmoraRelayScope scope;
        std::int64_t epoch = 0;
        std::int64_t sequence = 0;
        QUuid requestIdentity;
        std::shared_ptr<const void> validity;
    };
    using Replay = std::function<QCoro::Task<Expected<Receipt, Failure>>(RelayRequest request, Cancellation)>;
    using Reconcile = std::function<QCoro::Task<Expected<std::optional<VelmoraSyncWork>, Failure>>(Cancellation)>;
    using Bootstrap = std::function<QCoro::Task<Expected<Session, Failure>>(Cancellation)>;
    using WorkHandler = std::function<QCoro::Task<void>(VelmoraSyncWork)>;
    using ExhaustedHandler = std::function<QCoro::Task<void>()>;

    virtual ~BridgePublicationRecovery() = default;

    virtual Expected<void, Failure> bind(const Access& access) = 0;
    // The session held for the access's scope, or the one `bootstrap` opens; epochChanged while fenced.
    virtual QCoro::Task<Expected<Session, Failure>> session(Access access, Bootstrap bootstrap) = 0;
    // Stamps the body with the session's epoch and the next sequence and keeps it for replay.
    virtual Expected<Prepared, Failure> prepare(RelayRequest request, const QByteArray& body, const Access& access,
                                                Replay replay, Reconcile reconcile) = 0;
    // Whether the receipt of a 2xx status reply is the current one; invalidReceipt when it cannot be.
    virtual QCoro::Task<Expected<bool, Failure>> accept(Receipt receipt, Access access) = 0;
    // Binds, then gives the accepted fence when it is that of `epoch` and `sequence` (one turn).
    virtual Expected<std::optional<AcceptedFence>, Failure> acceptedFence(std::int64_t epoch, std::int64_t sequence,
                                                                          const Access& access) = 0;
    virtual Expected<bool, Failure> isCurrent(const AcceptedFence& fence, const Access& access) = 0;
    // Stops the scope's publications until the recovery is bound to another scope.
    virtual void fence(const VelmoraRelayScope& scope) = 0;
    virtual QCoro::Task<Expected<void, Failure>> installHandlers(Access access, WorkHandler onWork,
                                                                 ExhaustedHandler onExhausted) = 0;
    // Binds and restarts the watchdog of a pending intent that has none.
    virtual Expected<void, Failure> resume(const Access& access) = 0;
};

} // namespace velmora
