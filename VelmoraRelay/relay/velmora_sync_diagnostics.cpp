/*
 * Counts sync operations and publication stages under colon-joined text keys and keeps the newest
 * entries of each kind in a queue that is cut at the front. Both recording paths keep one order:
 * test the switch, raise the total, and build an event only if the trace limit allows one. Totals
 * therefore still cover events that have left the queues, and the dropped counters say how many
 * left. The text tables supply the parts of the keys and the lookup from text back to a value.
 */
#include "VelmoraRelay/relay/velmora_sync_diagnostics.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <algorithm>

namespace velmora {

namespace {

using Trigger = VelmoraSyncDiagnostics::Trigger;
using Operation = VelmoraSyncDiagnostics::Operation;
using Stage = VelmoraSyncDiagnostics::PublicationStage;
using Reason = VelmoraPublicationAttribution::Reason;
using Origin = VelmoraPublicationAttribution::Origin;

constexpr RawValueRow<Trigger> kTriggers[] = {
    {Trigger::foregroundAttach, "foregroundAttach"},
    {Trigger::observedReattach, "observedReattach"},
    {Trigger::callback, "callback"},
    {Trigger::bootstrap, "bootstrap"},
};

constexpr RawValueRow<Operation> kOperations[] = {
    {Operation::attach, "attach"},
    {Operation::detach, "detach"},
    {Operation::initialServer, "initialServer"},
    {Operation::changedServer, "changedServer"},
    {Operation::cache, "cache"},
    {Operation::metadataOnly, "metadataOnly"},
    {Operation::error, "error"},
    {Operation::recovery, "recovery"},
    {Operation::bootstrap, "bootstrap"},
};

// The last four texts use underscores while their enumerators do not, so a text cannot be derived
// from the enumerator's name. Each text is also the first part of a publication total's key, so
// changing one starts a new count.
constexpr RawValueRow<Stage> kStages[] = {
    {Stage::observed, "observed"},
    {Stage::unchanged, "unchanged"},
    {Stage::queued, "queued"},
    {Stage::replaced, "replaced"},
    {Stage::submitted, "submitted"},
    {Stage::accepted, "accepted"},
    {Stage::failed, "failed"},
    {Stage::deliveryFailed, "delivery_failed"},
    {Stage::retryQueued, "retry_queued"},
    {Stage::retrySuperseded, "retry_superseded"},
    {Stage::duplicateDropped, "duplicate_dropped"},
};

double uptimeSeconds(const Clock& clock) { return std::chrono::duration<double>(clock.monotonic()).count(); }

// A template because the two queues hold different event types. The limit must be positive: a
// negative one would turn into a huge size_t and nothing would be removed. Both callers return
// before this on 0 or less.
template <class Trace>
void trim(Trace& trace, int limit, std::int64_t& dropped)
{
    // A loop, since the limit can be lowered between events: with 500 entries and a new limit of
    // 100, the next event makes 501 and 401 are dropped.
    while (trace.size() > std::size_t(limit)) {
        trace.pop_front();
        ++dropped;
    }
}

} // namespace

VelmoraSyncDiagnostics& VelmoraSyncDiagnostics::shared()
{
    // Allocated once and not deleted, so no destructor runs for it while other statics are being
    // destroyed at exit.
    static VelmoraSyncDiagnostics* diagnostics = new VelmoraSyncDiagnostics(SystemClock::shared());
    return *diagnostics;
}

// The clock is held by reference and must outlive the recorder. The reading taken here is the zero
// point of sinceStart().
VelmoraSyncDiagnostics::VelmoraSyncDiagnostics(const Clock& clock) : m_clock(clock), m_started(uptimeSeconds(clock)) { }

// Worked out again for each event, so a changed traceLimit applies from the next one. Only the top
// is bounded: 20000 gives 10000, while -5 stays -5 for the callers to test.
int VelmoraSyncDiagnostics::effectiveLimit() const { return std::min(traceLimit, kLargestTraceLimit); }

double VelmoraSyncDiagnostics::sinceStart() const { return uptimeSeconds(m_clock) - m_started; }

void VelmoraSyncDiagnostics::record(Operation operation, VelmoraSyncDocument document, std::int64_t documentCount,
                                    std::int64_t bytes, Trigger trigger)
{
    if (!enabled)
        return;
    // The key has the document first, as in "status:attach", and a new key starts from 0. The
    // trigger is not part of it, so attaches with different triggers share one count.
    m_totals[rawValue(document) + u':' + rawValue(operation)] += 1;
    const int limit = effectiveLimit();
    // With tracing off, the events already held stay in place and are not counted as dropped,
    // because trim is not reached.
    if (limit <= 0)
        return;
    Event event;
    event.document = document;
    // Follows from the operation alone; a bootstrap trigger with another operation still gives
    // "native_sdk".
    event.layer = operation == Operation::bootstrap ? QStringLiteral("bridge_request") : QStringLiteral("native_sdk");
    event.operation = operation;
    event.trigger = trigger;
    event.wallTime = m_clock.nowSecondsSinceEpoch();
    event.monotonicTime = sinceStart();
    event.documentCount = documentCount;
    event.bytes = bytes;
    m_events.push_back(std::move(event));
    trim(m_events, limit, m_droppedEvents);
}

void VelmoraSyncDiagnostics::recordPublication(PublicationStage stage,
                                               const std::optional<VelmoraPublicationAttribution>& attribution,
                                               std::optional<Origin> origin, std::optional<double> monotonicTimeMs)
{
    if (!enabled || !attribution)
        return;
    const Origin effectiveOrigin = origin.value_or(attribution->origin);
    // The empty test has to come first, as front() needs an element. Only the first cause enters
    // the key; the stored event carries the whole list.
    const QString firstCause =
        attribution->causes.isEmpty() ? QStringLiteral("none") : rawValue(attribution->causes.front());
    m_publicationTotals[rawValue(stage) + u':' + rawValue(effectiveOrigin) + u':' + firstCause] += 1;
    // Raised before use, so the first event is number 1. It also advances while the limit is 0,
    // which shows later as a gap between stored numbers.
    m_publicationSequence += 1;
    const int limit = effectiveLimit();
    if (limit <= 0)
        return;
    PublicationEvent event;
    event.sequence = m_publicationSequence;
    event.observation = attribution->observation;
    event.stage = stage;
    event.origin = effectiveOrigin;
    event.primaryReason = attribution->primaryReason();
    event.causes = attribution->causes;
    // A time given by the caller is stored unchanged, so it compares with the others only if it
    // counts from the same start. Otherwise 2.5 seconds after the start becomes 2500.
    event.monotonicTimeMs = monotonicTimeMs.value_or(sinceStart() * 1000.0);
    m_publicationEvents.push_back(std::move(event));
    trim(m_publicationEvents, limit, m_droppedPublicationEvents);
}

VelmoraSyncDiagnostics::PublicationEvent VelmoraSyncDiagnostics::PublicationEvent::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    PublicationEvent event;
    event.sequence = object.required<std::int64_t>("sequence");
    event.observation = object.required<std::int64_t>("observation");
    event.stage = object.required<Stage>("stage");
    event.origin = object.required<Origin>("origin");
    // The one optional key, matching toJson, which leaves it out when there is no primary reason.
    event.primaryReason = object.optional<Reason>("primaryReason");
    event.causes = object.required<QList<Reason>>("causes");
    event.monotonicTimeMs = object.required<double>("monotonicTimeMs");
    return event;
}

boost::json::value VelmoraSyncDiagnostics::PublicationEvent::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("sequence", sequence)
        .put("observation", observation)
        .put("stage", stage)
        .put("origin", origin)
        .putIfPresent("primaryReason", primaryReason)
        .put("causes", causes)
        .put("monotonicTimeMs", monotonicTimeMs);
    return encoder.take();
}

QString rawValue(Trigger value) { return rawValueIn(kTriggers, value); }
QString rawValue(Operation value) { return rawValueIn(kOperations, value); }
QString rawValue(Stage value) { return rawValueIn(kStages, value); }
// The type_identity argument carries no data; it selects the overload, since C++ cannot overload
// on the return type alone.
std::optional<Trigger> fromRawValue(std::type_identity<Trigger>, QStringView text) { return valueForRawIn(kTriggers, text); }
std::optional<Operation> fromRawValue(std::type_identity<Operation>, QStringView text)
{
    return valueForRawIn(kOperations, text);
}
std::optional<Stage> fromRawValue(std::type_identity<Stage>, QStringView text) { return valueForRawIn(kStages, text); }

} // namespace velmora
