#pragma once

// Keeps the high-volume bridge requests of one relay binding at least 5.1 s apart, in the order
// they asked, and holds a binding's requests back after the bridge answered 429 for as long as it
// asked (at most kLongestRetryAfterSeconds at a time).
//
// Each lane has a key (the relay scope's storage identifier, so every paced request of one binding
// shares one lane whatever its path). A waiter chains itself behind the lane's previous waiter
// and reserves its slot only once that one has reserved (or given up), so slots go out in call
// order; lanes never wait for each other. The pacer lives on the main thread; its clock is the
// injected clock's monotonic time (which, like the system's uptime, stands still while the
// computer sleeps) and its waits go through the injected scheduler, in passes of at most 60 s.

#include "VelmoraRelay/relay/shared_outcome.h"
#include "VelmoraRelay/relay/velmora_relay_transport.h"

#include "VelmoraRelay/platform/expected.h"

#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace velmora {

class Clock;
class Scheduler;

// What a paced send needs of a pacer: the lane's turn and the lane's hold after a 429.
class BridgePublicationPacing {
public:
    virtual ~BridgePublicationPacing() = default;
    // Waits for the caller's slot on the lane; `cancelled` when the cancellation comes first.
    virtual QCoro::Task<Expected<double, RelayTransportError>> waitForTurn(QString key,
                                                                           std::shared_ptr<RelayCancellation> cancellation) = 0;
    // Lets the lane send nothing before now plus `seconds`.
    virtual void deferLane(const QString& key, double seconds) = 0;
};

class VelmoraPublicationPacer final : public BridgePublicationPacing {
public:
    static constexpr double kInterval = 5.1;
    // The longest single sleep; a longer wait re-reads the lane after each pass.
    static constexpr double kLongestSleep = 60;

    // The process-wide pacer over the system clock and scheduler, made on first use.
    static VelmoraPublicationPacer& shared();

    VelmoraPublicationPacer(const Clock& clock, Scheduler& scheduler);
    VelmoraPublicationPacer(const VelmoraPublicationPacer&) = delete;
    VelmoraPublicationPacer& operator=(const VelmoraPublicationPacer&) = delete;

    // POST "/v1/status", POST "/v2/status", POST "/v2/delivery-work" and PUT "/v1/speech-responses",
    // compared exactly (method and URL path, with case; no prefix, no trailing slash).
    static bool isPaced(const RelayRequest& request);

    // Waits for the caller's slot on the lane and gives the uptime at which it was reserved.
    // Fails with `cancelled` when `cancellation` is cancelled first: at once before it started,
    // after the previous waiter's reservation while chained, at once while sleeping; a cancelled
    // waiter reserves nothing and the next one proceeds normally.
    QCoro::Task<Expected<double, RelayTransportError>> waitForTurn(QString key,
                                                                   std::shared_ptr<RelayCancellation> cancellation = {}) override;

    // Holds the lane back until `seconds` (at least 0, at most kLongestRetryAfterSeconds) from
    // now; never brings an earlier hold forward.
    void deferLane(const QString& key, double seconds) override;

    // The uptime in seconds on the pacer's clock.
    double now() const;

    // What a lane holds (tests).
    struct LaneState {
        bool hasTail = false;
        double nextRequestAt = 0;
        double retryNotBefore = 0;
    };
    LaneState laneState(const QString& key) const;

private:
    struct Lane {
        std::optional<SharedOutcome<std::monostate>> tail;
        std::optional<QUuid> tailID;
        double nextRequestAt = 0;
        double retryNotBefore = 0;
    };

    QCoro::Task<Expected<double, RelayTransportError>> turn(QString key,
                                                            std::optional<SharedOutcome<std::monostate>> previous,
                                                            std::shared_ptr<RelayCancellation> cancellation);
    QCoro::Task<Expected<double, RelayTransportError>> reserveSlot(QString key,
                                                                   std::shared_ptr<RelayCancellation> cancellation);
    void releaseTail(const QString& key, const QUuid& id);

    const Clock& m_clock;
    Scheduler& m_scheduler;
    std::map<QString, Lane> m_lanes;
};

// Sends one bridge request the paced way: a request that is not paced goes to the transport as it
// is; a paced one waits for its turn on the lane of its access's scope, with the access checked
// (and `configuration.cancellation`) before the wait, after it and when the answer arrives, and
// a 429 answer defers the lane by its Retry-After. A request without an access is handed to the
// transport, which refuses it (`suspended`) without sending anything, so no request ever leaves
// without the access that its device credential belongs to.
QCoro::Task<VelmoraRelayTransport::Result> sendPacedRelayRequest(RelayRequest request,
                                                                 std::optional<VelmoraRelayAuthority::Access> access,
                                                                 RelayTransportConfiguration configuration,
                                                                 BridgePublicationPacing& pacer,
                                                                 const Clock& wallClock);

} // namespace velmora
