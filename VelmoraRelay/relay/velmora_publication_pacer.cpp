/*
 * Chains the callers of each lane key one behind another and sends paced relay requests through
 * that chain. waitForTurn links a caller behind the lane's previous tail, turn waits for that
 * link, and reserveSlot sleeps until both of the lane's times have passed, then books the next
 * slot. sendPacedRelayRequest takes a turn, hands the request to the transport and feeds a
 * requested delay back through deferLane, which a sleeping waiter notices on its next pass. The
 * lanes carry no lock, so all of this has to run on one thread.
 */
#include "VelmoraRelay/relay/velmora_publication_pacer.h"

#include "VelmoraRelay/relay/bridge_error.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {

namespace {

RelayTransportError transportError(RelayTransportError::Kind kind)
{
    RelayTransportError error;
    error.kind = kind;
    return error;
}

bool cancelled(const std::shared_ptr<RelayCancellation>& cancellation)
{
    return cancellation && cancellation->isCancelled();
}

} // namespace

VelmoraPublicationPacer& VelmoraPublicationPacer::shared()
{
    // Allocated and not deleted, so the pacer stays usable while other statics are being destroyed
    // at exit.
    static VelmoraPublicationPacer* pacer = new VelmoraPublicationPacer(SystemClock::shared(), SystemScheduler::shared());
    return *pacer;
}

VelmoraPublicationPacer::VelmoraPublicationPacer(const Clock& clock, Scheduler& scheduler)
    : m_clock(clock), m_scheduler(scheduler)
{
}

bool VelmoraPublicationPacer::isPaced(const RelayRequest& request)
{
    if (request.url.isEmpty() || !request.url.isValid())
        return false;
    // An empty method counts as GET, which matches no entry below. The query is not part of the
    // path, so "/v1/status?x=1" sent with POST is still paced.
    const QByteArray method = request.method.isEmpty() ? QByteArray("GET") : request.method;
    const QString path = request.url.path(QUrl::FullyEncoded);
    static const std::array<std::pair<const char*, const char*>, 4> kPaced{{
        {"POST", "/v1/status"},
        {"POST", "/v2/status"},
        {"POST", "/v2/delivery-work"},
        {"PUT", "/v1/speech-responses"},
    }};
    return std::any_of(kPaced.begin(), kPaced.end(), [&](const auto& entry) {
        return method == entry.first && path == QLatin1String(entry.second);
    });
}

double VelmoraPublicationPacer::now() const
{
    return std::chrono::duration<double>(m_clock.monotonic()).count();
}

QCoro::Task<Expected<double, RelayTransportError>> VelmoraPublicationPacer::waitForTurn(
    QString key, std::shared_ptr<RelayCancellation> cancellation)
{
    if (cancelled(cancellation))
        co_return unexpected(transportError(RelayTransportError::Kind::cancelled));
    // Up to the first suspension this runs in one go, so waiters chain in call order.
    std::optional<SharedOutcome<std::monostate>> previous = m_lanes[key].tail;
    // The old tail was copied out above before this caller installs its own; read afterwards, it
    // would be the caller's own outcome and the wait would never end. The `lane` reference
    // survives insertions of other keys because std::map does not move its elements.
    const QUuid id = QUuid::createUuid();
    SharedOutcome<Expected<double, RelayTransportError>> reservation;
    Lane& lane = m_lanes[key];
    lane.tailID = id;
    SharedOutcome<std::monostate> finished;
    lane.tail = finished;
    deliverInto(reservation, turn(key, std::move(previous), cancellation));
    // The lane's next waiter waits for this one's reservation, whatever its outcome.
    Expected<double, RelayTransportError> result = co_await reservation;
    // Set on failure too, since a cancelled waiter that left this unset would block everyone
    // chained behind it.
    finished.set(std::monostate{});
    releaseTail(key, id);
    co_return result;
}

QCoro::Task<Expected<double, RelayTransportError>> VelmoraPublicationPacer::turn(
    QString key, std::optional<SharedOutcome<std::monostate>> previous, std::shared_ptr<RelayCancellation> cancellation)
{
    if (previous)
        co_await *previous;
    if (cancelled(cancellation))
        co_return unexpected(transportError(RelayTransportError::Kind::cancelled));
    co_return co_await reserveSlot(std::move(key), std::move(cancellation));
}

QCoro::Task<Expected<double, RelayTransportError>> VelmoraPublicationPacer::reserveSlot(
    QString key, std::shared_ptr<RelayCancellation> cancellation)
{
    // Both times are read afresh on each pass because deferLane may move the hold during a sleep.
    // A hold of 130 s is slept as 60, 60 and 10. Nothing suspends between the final check and the
    // booking. A slot taken at 100 sets nextRequestAt to 105.1, so a caller arriving at 101 waits
    // 4.1 s; the spacing counts from the reservation, not from the answer.
    for (;;) {
        if (cancelled(cancellation))
            co_return unexpected(transportError(RelayTransportError::Kind::cancelled));
        const double t = now();
        const Lane& lane = m_lanes[key];
        const double wait = std::max(lane.nextRequestAt, lane.retryNotBefore) - t;
        if (wait > 0) {
            if (!co_await sleepUnlessCancelled(m_scheduler, secondsAsDelay(std::min(wait, kLongestSleep)), cancellation))
                co_return unexpected(transportError(RelayTransportError::Kind::cancelled));
            continue;
        }
        m_lanes[key].nextRequestAt = t + kInterval;
        co_return t;
    }
}

void VelmoraPublicationPacer::deferLane(const QString& key, double seconds)
{
    // Positive infinity becomes the longest hold. NaN fails every comparison, so it lands in the
    // second branch with zero and the negatives and adds no delay.
    if (!std::isfinite(seconds) && seconds > 0)
        seconds = kLongestRetryAfterSeconds;
    else if (!(seconds > 0))
        seconds = 0;
    seconds = std::min(seconds, kLongestRetryAfterSeconds);
    Lane& lane = m_lanes[key];
    lane.retryNotBefore = std::max(lane.retryNotBefore, now() + seconds);
}

void VelmoraPublicationPacer::releaseTail(const QString& key, const QUuid& id)
{
    // A different tailID means a later waiter has already chained itself here, and clearing its
    // tail would let the next caller overtake it. The lane entry itself stays, because its two
    // times must outlast the waiters.
    const auto found = m_lanes.find(key);
    if (found == m_lanes.end() || found->second.tailID != id)
        return;
    found->second.tail.reset();
    found->second.tailID.reset();
}

VelmoraPublicationPacer::LaneState VelmoraPublicationPacer::laneState(const QString& key) const
{
    // Uses find so that looking at an unknown lane does not create it; such a lane reads as idle
    // with both times 0.
    const auto found = m_lanes.find(key);
    if (found == m_lanes.end())
        return {};
    return {found->second.tail.has_value(), found->second.nextRequestAt, found->second.retryNotBefore};
}

QCoro::Task<VelmoraRelayTransport::Result> sendPacedRelayRequest(RelayRequest request,
                                                                 std::optional<VelmoraRelayAuthority::Access> access,
                                                                 RelayTransportConfiguration configuration,
                                                                 BridgePublicationPacing& pacer,
                                                                 const Clock& wallClock)
{
    const bool paced = VelmoraPublicationPacer::isPaced(request);
    if (!paced || !access) {
        // Started apart from the co_await: g++ 12 mishandles the argument temporaries otherwise.
        auto sending = VelmoraRelayTransport::data(std::move(request), std::move(access), std::move(configuration));
        co_return co_await std::move(sending);
    }
    // Copied out because `configuration` is moved into the transport call while the checks still
    // need the cancellation. `access` is likewise copied, not moved, into that call.
    const std::shared_ptr<RelayCancellation> cancellation = configuration.cancellation;
    const auto stillCurrent = [&] { return access->isCurrent() && !cancelled(cancellation); };
    if (!stillCurrent())
        co_return unexpected(transportError(RelayTransportError::Kind::suspended));
    const QString lane = access->scope.storageIdentifier();
    auto waiting = pacer.waitForTurn(lane, cancellation);
    const Expected<double, RelayTransportError> turn = co_await std::move(waiting);
    if (!turn)
        co_return unexpected(turn.error());
    if (!stillCurrent())
        co_return unexpected(transportError(RelayTransportError::Kind::suspended));
    auto sending = VelmoraRelayTransport::data(std::move(request), access, std::move(configuration));
    VelmoraRelayTransport::Result result = co_await std::move(sending);
    // An answer that arrives after the access lapsed is dropped whole, so it does not defer the
    // lane either.
    if (!stillCurrent())
        co_return unexpected(transportError(RelayTransportError::Kind::suspended));
    if (result) {
        if (const std::optional<double> retryAfter = publicationRetryAfter(*result, wallClock.now()))
            pacer.deferLane(lane, *retryAfter);
    }
    co_return result;
}

} // namespace velmora
