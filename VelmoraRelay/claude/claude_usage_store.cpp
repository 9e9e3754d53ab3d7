#include "VelmoraRelay/claude/claude_usage_store.h"

#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_usage_time_texts.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/logger.h"

#include <algorithm>
#include <set>

namespace velmora {

namespace {

const QLoggingCategory& usageLogCategory()
{
    return logCategory("velmora.claude-usage");
}

std::int64_t epochSeconds(const QDateTime& time)
{
    // Milliseconds to seconds, truncated toward zero.
    return time.toMSecsSinceEpoch() / 1000;
}

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

// ---- records

ClaudeUsageStore::State ClaudeUsageStore::State::available(std::vector<ClaudeUsageWindow> windows, QDateTime fetchedAt)
{
    return {Kind::available, std::move(windows), std::move(fetchedAt), {}};
}

ClaudeUsageStore::State ClaudeUsageStore::State::stale(std::vector<ClaudeUsageWindow> windows, QDateTime fetchedAt,
                                                       QString reason)
{
    return {Kind::stale, std::move(windows), std::move(fetchedAt), std::move(reason)};
}

ClaudeUsageStore::State ClaudeUsageStore::State::unavailable(QString reason)
{
    return {Kind::unavailable, {}, {}, std::move(reason)};
}

ClaudeUsageStore::State ClaudeUsageStore::State::idle()
{
    return {};
}

ClaudeUsageStore::Observation ClaudeUsageStore::Observation::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    Observation observation;
    observation.window = o.required<ClaudeUsageWindow>("window");
    const json::Decoder observedAt = o.at("observedAt");
    if (observedAt.isNull())
        o.failValueNotFound("observedAt");
    observation.observedAt = decodeClaudeDate(observedAt);
    return observation;
}

boost::json::value ClaudeUsageStore::Observation::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("window", window);
    e.putValue("observedAt", encodeClaudeDate(observedAt));
    return e.take();
}

ClaudeUsageStore::Cache ClaudeUsageStore::Cache::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    Cache cache;
    cache.sourceID = o.required<QString>("sourceID");
    cache.observations = o.required<std::vector<Observation>>("observations");
    return cache;
}

boost::json::value ClaudeUsageStore::Cache::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("sourceID", sourceID);
    e.put("observations", observations);
    return e.take();
}

// ---- texts

QString ClaudeUsageStore::noWindowsReason()
{
    return QStringLiteral("Claude has not reported new subscription usage. Use a current Claude Code version signed in "
                          "to a Pro or Max plan.");
}

QString ClaudeUsageStore::resetReason()
{
    return QStringLiteral("A usage window reset; showing its last known reading until Claude updates.");
}

QString ClaudeUsageStore::waitingReason()
{
    return QStringLiteral("Waiting for new Claude activity; showing the last known usage.");
}

QString ClaudeUsageStore::savedReadingReason()
{
    return QStringLiteral("Saved reading; waiting for new Claude activity.");
}

// ---- store

ClaudeUsageStore::ClaudeUsageStore(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : ClaudeUsageStore(std::move(defaults), SystemClock::shared(), parent)
{
}

ClaudeUsageStore::ClaudeUsageStore(std::shared_ptr<DefaultsStore> defaults, Clock& clock, QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)), m_clock(clock), m_stateObservedAt(clock.now())
{
}

ClaudeUsageStore::~ClaudeUsageStore() = default;

void ClaudeUsageStore::setState(const State& state)
{
    if (state == m_state)
        return;
    m_state = state;
    m_stateObservedAt = m_clock.now();
    emit stateChanged();
    if (m_onStateChange)
        m_onStateChange(m_state);
}

void ClaudeUsageStore::accept(const ClaudeStatusLineUsage& usage)
{
    if (usage.windows.empty()) {
        if (!m_observations.empty())
            refresh(m_clock.now(), noWindowsReason());
        else
            setState(State::unavailable(noWindowsReason()));
        return;
    }
    bool taken = false;
    for (const ClaudeUsageWindow& window : usage.windows) {
        const auto held = std::find_if(m_observations.begin(), m_observations.end(),
                                       [&](const Observation& o) { return o.window.horizon == window.horizon; });
        if (held == m_observations.end()) {
            m_observations.push_back({window, usage.receivedAt});
            taken = true;
        } else if (usage.receivedAt >= held->observedAt) {
            *held = {window, usage.receivedAt};
            taken = true;
        }
    }
    if (!taken)
        return;
    log(usageLogCategory(), LogLevel::Info, {{"event", "usage.accepted"}, {"source", rawValue(usage.source)}});
    std::sort(m_observations.begin(), m_observations.end(), [](const Observation& a, const Observation& b) {
        return rawValue(a.window.horizon) < rawValue(b.window.horizon);
    });
    saveObservations();
    refresh(usage.receivedAt);
}

void ClaudeUsageStore::saveObservations()
{
    if (!m_sourceID)
        return;
    const Expected<QByteArray> encoded = json::encodeJson(Cache{*m_sourceID, m_observations});
    // A reading that cannot be written is only not saved.
    if (encoded)
        m_defaults->set(key(kCacheKey), *encoded);
}

void ClaudeUsageStore::refresh(const QDateTime& now, const std::optional<QString>& staleReason)
{
    if (m_observations.empty())
        return;
    QDateTime fetchedAt = m_observations.front().observedAt;
    std::vector<ClaudeUsageWindow> windows;
    windows.reserve(m_observations.size());
    bool reset = false;
    for (const Observation& observation : m_observations) {
        fetchedAt = std::min(fetchedAt, observation.observedAt);
        windows.push_back(observation.window);
        // A window without a reset time counts as reset long ago.
        if (!observation.window.resetsAt || *observation.window.resetsAt <= now)
            reset = true;
    }
    if (reset)
        setState(State::stale(std::move(windows), fetchedAt, staleReason.value_or(resetReason())));
    else if (staleReason)
        setState(State::stale(std::move(windows), fetchedAt, *staleReason));
    else if (fetchedAt.msecsTo(now) >= kFreshnessSeconds * 1000)
        setState(State::stale(std::move(windows), fetchedAt, waitingReason()));
    else
        setState(State::available(std::move(windows), fetchedAt));
}

std::optional<std::vector<ClaudeUsageStore::Observation>>
ClaudeUsageStore::savedObservations(const QString& sourceID, const QDateTime& now) const
{
    const std::optional<QByteArray> data = m_defaults->data(key(kCacheKey));
    if (!data || data->size() > kMaxCacheBytes)
        return std::nullopt;
    const auto cache = json::decodeJson<Cache>(*data);
    if (!cache || cache->sourceID != sourceID)
        return std::nullopt;
    const std::vector<Observation>& observations = cache->observations;
    if (observations.empty() || observations.size() > 2)
        return std::nullopt;
    std::set<ClaudeUsageHorizon> horizons;
    const QDateTime latest = now.addSecs(60);
    for (const Observation& observation : observations) {
        if (!horizons.insert(observation.window.horizon).second)
            return std::nullopt;
        if (observation.window.usedPercent < 0 || observation.window.usedPercent > 100)
            return std::nullopt;
        // The date coding only reads finite times that a QDateTime can hold.
        if (observation.observedAt.toMSecsSinceEpoch() <= 0 || observation.observedAt > latest)
            return std::nullopt;
        if (!observation.window.resetsAt)
            return std::nullopt;
    }
    return observations;
}

void ClaudeUsageStore::restoreSavedUsage(const std::optional<QString>& sourceID, const QDateTime& now)
{
    if (sourceID == m_sourceID)
        return;
    m_sourceID = sourceID;
    m_observations.clear();
    setState(State::idle());
    if (!sourceID)
        return;
    if (std::optional<std::vector<Observation>> saved = savedObservations(*sourceID, now)) {
        m_observations = std::move(*saved);
        refresh(now, savedReadingReason());
        return;
    }
    m_defaults->remove(key(kCacheKey));
}

void ClaudeUsageStore::setRelayContext(const QString& context)
{
    if (m_defaults->string(key(kRelayContextKey)) == context)
        return;
    clearSavedUsage();
    m_defaults->set(key(kRelayContextKey), context);
}

void ClaudeUsageStore::clearSavedUsage()
{
    m_observations.clear();
    m_defaults->remove(key(kCacheKey));
    setState(State::idle());
}

std::optional<QString> ClaudeUsageStore::statusText() const
{
    switch (m_state.kind) {
    case State::Kind::available:
        return std::nullopt;
    case State::Kind::stale:
        return localizedText(u"Last known · ")
            + relativeAgoText(epochSeconds(m_state.fetchedAt), m_clock.nowEpochSeconds());
    case State::Kind::unavailable:
        return m_state.reason;
    case State::Kind::idle:
        break;
    }
    return localizedText(u"Waiting for Claude activity");
}

CodexUsageSnapshot ClaudeUsageStore::displayState() const
{
    switch (m_state.kind) {
    case State::Kind::available:
        return makeSnapshot(m_state.windows, m_state.fetchedAt, CodexUsageAvailability::current, std::nullopt,
                            observedAtByHorizon(), m_clock.nowEpochSeconds());
    case State::Kind::stale:
        return makeSnapshot(m_state.windows, m_state.fetchedAt, CodexUsageAvailability::stale, m_state.reason,
                            observedAtByHorizon(), m_clock.nowEpochSeconds());
    case State::Kind::unavailable:
        return CodexUsageSnapshot::unavailable(AgentProvider::claude, m_state.reason, epochSeconds(m_stateObservedAt));
    case State::Kind::idle:
        break;
    }
    return CodexUsageSnapshot::unavailable(AgentProvider::claude,
                                           localizedText(u"Use Claude Code to receive subscription usage."),
                                           epochSeconds(m_stateObservedAt));
}

std::map<ClaudeUsageHorizon, QDateTime> ClaudeUsageStore::observedAtByHorizon() const
{
    std::map<ClaudeUsageHorizon, QDateTime> out;
    for (const Observation& observation : m_observations)
        out[observation.window.horizon] = observation.observedAt;
    return out;
}

CodexUsageSnapshot ClaudeUsageStore::makeSnapshot(const std::vector<ClaudeUsageWindow>& windows,
                                                  const std::optional<QDateTime>& fetchedAt,
                                                  CodexUsageAvailability availability,
                                                  const std::optional<QString>& message,
                                                  const std::map<ClaudeUsageHorizon, QDateTime>& observedAtByHorizon,
                                                  std::int64_t fallbackEpochSeconds)
{
    if (windows.empty())
        return CodexUsageSnapshot::unavailable(AgentProvider::claude,
                                               localizedText(u"Claude reported no allowance windows."),
                                               fallbackEpochSeconds);
    const bool hasFetchedAt = fetchedAt && fetchedAt->isValid();
    const std::int64_t generatedAt = hasFetchedAt ? epochSeconds(*fetchedAt) : fallbackEpochSeconds;
    std::map<ClaudeUsageHorizon, std::int64_t> asOf;
    for (const auto& [horizon, observedAt] : observedAtByHorizon)
        asOf[horizon] = epochSeconds(observedAt);

    CodexUsageSnapshot snapshot;
    snapshot.windows = claude_usage_window::usageWindows(windows, asOf, generatedAt);
    snapshot.generatedAtEpochSeconds = generatedAt;
    snapshot.isSample = false;
    snapshot.availability = availability;
    snapshot.source = agent_provider::displayName(AgentProvider::claude);
    snapshot.message = message;
    snapshot.allowanceWindows = claude_usage_window::limitWindows(windows);
    snapshot.activityQuotaLabelsCompacted = false;
    return snapshot;
}

} // namespace velmora

#include "moc_claude_usage_store.cpp"
