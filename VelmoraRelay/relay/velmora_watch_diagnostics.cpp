/*
 * Keeps a bounded list of watch events, and optionally logs them, while a stored switch or a
 * testing override has tracing on. A request is traced in two halves: beginRequest picks an
 * attempt and result event, records the attempt and returns a ticket, and finishRequest turns the
 * outcome into a result and records it with the time since the ticket. Both pass through record,
 * which tests the switch, bounds the numbers and appends until the limit is reached. One mutex
 * guards the list, its counters, the log flag and the testing overrides; it is released before the
 * switch store is opened or a line is logged.
 */
#include "VelmoraRelay/relay/velmora_watch_diagnostics.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/raw_value_table.h"
#include "VelmoraRelay/platform/reverse_domain.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

using D = VelmoraWatchDiagnostics;

constexpr RawValueRow<D::Origin> kWatchOrigins[] = {
    {D::Origin::watchApp, "watch_app"},
    {D::Origin::watchExtension, "watch_extension"},
    {D::Origin::phone, "phone"},
};
// inline is a C++ keyword and cannot name an enumerator, so here the name and the text differ. The
// same holds for explicit among the triggers.
constexpr RawValueRow<D::Family> kFamilies[] = {
    {D::Family::circular, "circular"}, {D::Family::rectangular, "rectangular"}, {D::Family::inlineFamily, "inline"},
    {D::Family::corner, "corner"},     {D::Family::other, "other"},
};
constexpr RawValueRow<D::Result> kResults[] = {
    {D::Result::started, "started"},
    {D::Result::success, "success"},
    {D::Result::cache, "cache"},
    {D::Result::preview, "preview"},
    {D::Result::empty, "empty"},
    {D::Result::http4xx, "http4xx"},
    {D::Result::http5xx, "http5xx"},
    {D::Result::transportError, "transport_error"},
    {D::Result::cancelled, "cancelled"},
};
constexpr RawValueRow<D::Trigger> kWatchTriggers[] = {
    {D::Trigger::osUnknown, "os_unknown"},
    {D::Trigger::explicitTrigger, "explicit"},
    {D::Trigger::native, "native"},
};
// The text often says more than the enumerator: tokenAttempt is "widget_token_http_attempt".
// Logged lines carry these texts, so anything that reads them depends on this spelling.
constexpr RawValueRow<D::Event> kWatchEvents[] = {
    {D::Event::timelineStarted, "timeline_started"},
    {D::Event::timelineCompleted, "timeline_completed"},
    {D::Event::snapshotStarted, "snapshot_started"},
    {D::Event::snapshotCompleted, "snapshot_completed"},
    {D::Event::previewReturn, "preview_return"},
    {D::Event::cacheReturn, "cache_return"},
    {D::Event::bootstrapAttempt, "bootstrap_http_attempt"},
    {D::Event::bootstrapResult, "bootstrap_http_result"},
    {D::Event::refreshAttempt, "watch_refresh_http_attempt"},
    {D::Event::refreshResult, "watch_refresh_http_result"},
    {D::Event::tokenAttempt, "widget_token_http_attempt"},
    {D::Event::tokenResult, "widget_token_http_result"},
    {D::Event::controlAttempt, "watch_control_http_attempt"},
    {D::Event::controlResult, "watch_control_http_result"},
    {D::Event::explicitRefresh, "explicit_app_refresh"},
    {D::Event::reloadRequested, "reload_all_timelines_requested"},
    {D::Event::phoneTransferSent, "phone_transfer_sent"},
    {D::Event::watchTransferApplied, "watch_transfer_applied"},
    {D::Event::widgetTokenChanged, "widget_token_changed"},
    {D::Event::captureEnabled, "capture_enabled"},
    {D::Event::captureDisabled, "capture_disabled"},
};

// One day in milliseconds, 24 × 60 × 60 × 1000; record cuts longer durations to this.
constexpr double kLongestDurationMs = 86'400'000.0;

const QLoggingCategory& watchSyncLog()
{
    return logCategory("app.velmora.relay.watch-sync.local-attribution");
}

} // namespace

QString rawValue(D::Origin value) { return rawValueIn(kWatchOrigins, value); }
QString rawValue(D::Family value) { return rawValueIn(kFamilies, value); }
QString rawValue(D::Result value) { return rawValueIn(kResults, value); }
QString rawValue(D::Trigger value) { return rawValueIn(kWatchTriggers, value); }
QString rawValue(D::Event value) { return rawValueIn(kWatchEvents, value); }
std::optional<D::Origin> fromRawValue(std::type_identity<D::Origin>, QStringView text)
{
    return valueForRawIn(kWatchOrigins, text);
}
std::optional<D::Family> fromRawValue(std::type_identity<D::Family>, QStringView text)
{
    return valueForRawIn(kFamilies, text);
}
std::optional<D::Result> fromRawValue(std::type_identity<D::Result>, QStringView text)
{
    return valueForRawIn(kResults, text);
}
std::optional<D::Trigger> fromRawValue(std::type_identity<D::Trigger>, QStringView text)
{
    return valueForRawIn(kWatchTriggers, text);
}
std::optional<D::Event> fromRawValue(std::type_identity<D::Event>, QStringView text)
{
    return valueForRawIn(kWatchEvents, text);
}

// All nine keys are required, and toJson writes all nine. The numbers are taken as they come, so a
// decoded record may lie outside the bounds that record applies.
D::Record D::Record::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    Record record;
    record.event = object.required<Event>("event");
    record.origin = object.required<Origin>("origin");
    record.family = object.required<Family>("family");
    record.result = object.required<Result>("result");
    record.trigger = object.required<Trigger>("trigger");
    record.timestamp = object.required<double>("timestamp");
    record.monotonicTime = object.required<double>("monotonicTime");
    record.durationMs = object.required<double>("durationMs");
    record.entryCount = object.required<int>("entryCount");
    return record;
}

boost::json::value D::Record::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encoder.put("event", event)
        .put("origin", origin)
        .put("family", family)
        .put("result", result)
        .put("trigger", trigger)
        .put("timestamp", timestamp)
        .put("monotonicTime", monotonicTime)
        .put("durationMs", durationMs)
        .put("entryCount", entryCount);
    return encoder.take();
}

VelmoraWatchDiagnostics& VelmoraWatchDiagnostics::shared()
{
    // The opener is only stored here. It runs at each switch check that has no testing override,
    // so the error line below can appear more than once in a run.
    static VelmoraWatchDiagnostics instance(SystemClock::shared(), []() -> std::shared_ptr<DefaultsStore> {
        auto suite = DefaultsStore::suite(switchSuiteName());
        if (!suite) {
            // Outside a QA run an unavailable suite leaves no line; in both cases the null store
            // makes isEnabled answer false.
            if (VelmoraQAConfiguration::isActive()) {
                // A QA run never falls back to other defaults: tracing stays off and says why.
                log(watchSyncLog(), LogLevel::Error,
                    {{"event", "watch_sync_switch_unavailable"}, {"reason", suite.error().message}});
            }
            return nullptr;
        }
        return *suite;
    });
    return instance;
}

// The clock is held by reference and must outlive this object. The opener may be empty, which
// isEnabled treats as having no store.
VelmoraWatchDiagnostics::VelmoraWatchDiagnostics(const Clock& clock,
                                                 std::function<std::shared_ptr<DefaultsStore>()> openSwitchStore)
    : m_clock(clock)
    , m_openSwitchStore(std::move(openSwitchStore))
{
}

QString VelmoraWatchDiagnostics::switchKey()
{
    // Worked out at the first call and kept, so a QA configuration that changes later does not
    // alter the key.
    static const QString key =
        VelmoraQAConfiguration::defaultsKey(VelmoraQAConfiguration::current(), u"velmora.watchSyncDiagnostics");
    return key;
}

QString VelmoraWatchDiagnostics::switchSuiteName() { return QStringLiteral("group.") + QLatin1String(kReverseDomainPrefix); }

bool VelmoraWatchDiagnostics::isEnabled() const
{
    {
        // The override wins in both directions: false keeps tracing off even when the stored
        // switch is on. The inner scope frees the mutex before the store is opened, so a slow
        // store does not hold up other threads.
        std::lock_guard lock(m_mutex);
        if (m_testingEnabled)
            return *m_testingEnabled;
    }
    const std::shared_ptr<DefaultsStore> store = m_openSwitchStore ? m_openSwitchStore() : nullptr;
    if (!store)
        return false;
    // A switch that was never stored counts as off.
    return store->boolean(switchKey()).value_or(false);
}

VelmoraWatchDiagnostics::Origin VelmoraWatchDiagnostics::resolvedOrigin() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_testingOrigin)
            return *m_testingOrigin;
    }
    // Matches anywhere in the application name, and every other name, even an empty one, counts as
    // the watch app. The phone origin is not derived here; a caller has to pass it to record.
    return QCoreApplication::applicationName().contains(QLatin1String("watchkitapp.widgets")) ? Origin::watchExtension
                                                                                             : Origin::watchApp;
}

double VelmoraWatchDiagnostics::uptimeSeconds() const
{
    return std::chrono::duration<double>(m_clock.monotonic()).count();
}

std::optional<VelmoraWatchDiagnostics::Ticket> VelmoraWatchDiagnostics::beginRequest(const QByteArray& method,
                                                                                   const QUrl& url,
                                                                                   bool watchProfile, bool bootstrap)
{
    // Without a ticket the later finishRequest does nothing, so callers can hand the result on
    // without testing it.
    if (!watchProfile || !isEnabled())
        return std::nullopt;
    // The control pair is the fallback for a watch request that matches none of the tests below.
    Event attempt = Event::controlAttempt;
    Event result = Event::controlResult;
    const QString path = url.path();
    // The flag is tested first, so a bootstrap request counts as one whatever its path or method.
    if (bootstrap) {
        attempt = Event::bootstrapAttempt;
        result = Event::bootstrapResult;
    } else if (path == QLatin1String("/v2/watch-refresh")) {
        // The path must match exactly, with any method. The query is not part of QUrl's path, so
        // it does not matter, but a trailing slash would prevent the match.
        attempt = Event::refreshAttempt;
        result = Event::refreshResult;
    } else if (method == "POST" && path.contains(QLatin1String("/tokens/widget"))) {
        // Needs both the method and the path part: a GET on the same path is counted as a control
        // request.
        attempt = Event::tokenAttempt;
        result = Event::tokenResult;
    }
    // Resolved once and kept in the ticket, so both records of a request carry the same origin
    // even if the testing origin changes in between.
    const Origin origin = resolvedOrigin();
    record(attempt, origin, Family::other, Result::started, Trigger::native, std::nullopt, 0);
    // The clock is read after the attempt has been recorded, so the time spent on recording and
    // logging it is not part of the request's duration.
    return Ticket{result, origin, uptimeSeconds()};
}

void VelmoraWatchDiagnostics::finishRequest(const std::optional<Ticket>& ticket, std::optional<int> status,
                                            bool cancelled)
{
    if (!ticket)
        return;
    // The starting value is what remains for a status of 500 or more. Cancellation is tested first
    // and wins over a status. So 204 gives success, 404 gives http4xx and 503 gives http5xx; the
    // last test only asks for less than 500, so 304 gives http4xx too.
    Result result = Result::http5xx;
    if (cancelled)
        result = Result::cancelled;
    else if (!status)
        result = Result::transportError;
    else if (*status >= 200 && *status <= 299)
        result = Result::success;
    else if (*status < 500)
        result = Result::http4xx;
    // The switch is tested again inside record, so turning it off during a request leaves an
    // attempt without its result.
    record(ticket->resultEvent, ticket->origin, Family::other, result, Trigger::native, ticket->start, 0);
}

void VelmoraWatchDiagnostics::record(Event event, std::optional<Origin> origin, Family family, Result result,
                                     Trigger trigger, std::optional<double> start, int entries)
{
    if (!isEnabled())
        return;
    const double now = uptimeSeconds();
    const Origin resolved = origin ? *origin : resolvedOrigin();
    const double timestamp = double(m_clock.nowEpochMilliseconds()) / 1000.0;
    // A start must come from the same monotonic clock, in seconds: 10.0 with a present reading of
    // 10.25 gives 250. Without a start the duration is 0.
    double duration = start ? (now - *start) * 1000.0 : 0.0;
    // This has to come before the cap, because std::min would hand a NaN through. An infinite
    // duration becomes 0 here, not a whole day.
    if (!std::isfinite(duration) || duration < 0)
        duration = 0;
    duration = std::min(duration, kLongestDurationMs);
    // 1200 entries are recorded as 1000, and -3 as 0.
    const int count = std::clamp(entries, 0, 1000);
    const Record entry{event, resolved, family, result, trigger, timestamp, now, duration, count};

    // What to log is decided under the lock and written after it, so logging does not block other
    // threads. Lines from several threads may therefore appear in another order than their records
    // in the list.
    bool emitLine = false;
    bool limitLine = false;
    {
        std::lock_guard lock(m_mutex);
        // The count rises with each kept record, whether or not lines are logged. Once it is full
        // the list keeps its oldest records and refuses new ones.
        if (m_emitted < kRecordLimit) {
            ++m_emitted;
            m_events.append(entry);
            emitLine = m_emitLogs;
        } else if (!m_truncated) {
            // Only the first refused record gets here, so the limit line is written at most once.
            // If logging is off at that moment, it is not made up for later.
            m_truncated = true;
            limitLine = m_emitLogs;
        } else {
            return;
        }
    }
    if (emitLine) {
        log(watchSyncLog(), {{"event", rawValue(event)},
                             {"origin", rawValue(resolved)},
                             {"family", rawValue(family)},
                             {"result", rawValue(result)},
                             {"trigger", rawValue(trigger)},
                             {"timestamp", timestamp},
                             {"monotonic", now},
                             {"duration_ms", duration},
                             {"entries", count}});
    } else if (limitLine) {
        log(watchSyncLog(), {{"event", "trace_limit_reached"},
                             {"origin", rawValue(resolved)},
                             {"limit", kRecordLimit},
                             {"truncated", true}});
    }
}

QList<VelmoraWatchDiagnostics::Record> VelmoraWatchDiagnostics::events() const
{
    // The list is returned by value, so the caller can walk it without the lock while new records
    // are added.
    std::lock_guard lock(m_mutex);
    return m_events;
}

// An empty optional removes the override and brings the stored switch back into force.
void VelmoraWatchDiagnostics::setTestingEnabled(std::optional<bool> enabled)
{
    std::lock_guard lock(m_mutex);
    m_testingEnabled = enabled;
}

// Applies where the origin has to be resolved; an origin passed to record is kept as given.
void VelmoraWatchDiagnostics::setTestingOrigin(std::optional<Origin> origin)
{
    std::lock_guard lock(m_mutex);
    m_testingOrigin = origin;
}

// Affects the lines only: with logging off, records are still kept and still count towards the
// limit.
void VelmoraWatchDiagnostics::setEmitLogs(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_emitLogs = enabled;
}

} // namespace velmora
