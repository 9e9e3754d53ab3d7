#include "VelmoraRelay/grok/grok_runtime_session.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/rfc3339.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace velmora {

namespace {

constexpr int kMaximumSearchDepth = 5;
constexpr qsizetype kTaskIDCharacters = 123;
constexpr qsizetype kTaskTitleCharacters = 72;

struct ActivityEntry {
    GrokRosterActivity activity;
    const char* raw;
    CodexTaskPhase phase;
};

constexpr ActivityEntry kActivities[] = {
    {GrokRosterActivity::working, "working", CodexTaskPhase::thinking},
    {GrokRosterActivity::idle, "idle", CodexTaskPhase::idle},
    {GrokRosterActivity::needsInput, "needs_input", CodexTaskPhase::requiresInput},
    {GrokRosterActivity::dormant, "dormant", CodexTaskPhase::idle},
    {GrokRosterActivity::completed, "completed", CodexTaskPhase::complete},
    {GrokRosterActivity::dead, "dead", CodexTaskPhase::error},
};

const boost::json::value* sessionMember(const boost::json::object& object, std::string_view key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->value();
}

std::optional<QString> textMember(const boost::json::object& object, std::string_view key)
{
    const boost::json::value* value = sessionMember(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    const boost::json::string& text = value->get_string();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The integer value of a JSON number with its fraction dropped, held within 64 bits.
std::optional<std::int64_t> wholeNumber(const boost::json::value& value)
{
    if (value.is_int64())
        return value.get_int64();
    if (value.is_uint64()) {
        const std::uint64_t number = value.get_uint64();
        return number > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                                : std::int64_t(number);
    }
    if (value.is_double()) {
        const double number = std::trunc(value.get_double());
        if (!std::isfinite(number))
            return std::nullopt;
        if (number >= 9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::max();
        if (number <= -9.2233720368547758e18)
            return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(number);
    }
    return std::nullopt;
}

std::optional<double> finiteNumber(const boost::json::value& value)
{
    if (value.is_int64())
        return double(value.get_int64());
    if (value.is_uint64())
        return double(value.get_uint64());
    if (value.is_double() && std::isfinite(value.get_double()))
        return value.get_double();
    return std::nullopt;
}

// Whole seconds since 1970 of an internet date-time, the fraction dropped toward zero.
std::optional<std::int64_t> internetDateSeconds(QStringView text)
{
    const std::optional<UtcTimestamp> moment = parseRfc3339(text);
    if (!moment)
        return std::nullopt;
    if (moment->epochSeconds < 0 && moment->nanoseconds > 0)
        return moment->epochSeconds + 1;
    return moment->epochSeconds;
}

double limitedFraction(double value)
{
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

QString lastPathComponent(const QString& path)
{
    QString cleaned = path;
    while (cleaned.size() > 1 && cleaned.endsWith(u'/'))
        cleaned.chop(1);
    if (cleaned == QStringLiteral("/"))
        return cleaned;
    return cleaned.sliced(cleaned.lastIndexOf(u'/') + 1);
}

template <typename Found>
std::optional<Found> searchNested(const boost::json::value& value, int depth,
                                  std::optional<Found> (*own)(const boost::json::object&),
                                  std::optional<Found> (*search)(const boost::json::value&, int))
{
    if (depth > kMaximumSearchDepth || !value.is_object())
        return std::nullopt;
    const boost::json::object& object = value.get_object();
    if (std::optional<Found> found = own(object))
        return found;
    if (const boost::json::value* result = sessionMember(object, "result")) {
        if (std::optional<Found> found = search(*result, depth + 1))
            return found;
    }
    if (const boost::json::value* params = sessionMember(object, "params"))
        return search(*params, depth + 1);
    return std::nullopt;
}

std::optional<QList<boost::json::object>> ownSessionList(const boost::json::object& object)
{
    const boost::json::value* sessions = sessionMember(object, "sessions");
    if (!sessions || !sessions->is_array())
        return std::nullopt;
    QList<boost::json::object> entries;
    entries.reserve(qsizetype(sessions->get_array().size()));
    for (const boost::json::value& entry : sessions->get_array()) {
        if (!entry.is_object())
            return std::nullopt;
        entries.append(entry.get_object());
    }
    return entries;
}

std::optional<boost::json::object> ownBillingRoot(const boost::json::object& object)
{
    const boost::json::value* config = sessionMember(object, "config");
    if (!config || !config->is_object())
        return std::nullopt;
    return object;
}

} // namespace

QString rawValue(GrokRosterActivity activity)
{
    for (const ActivityEntry& entry : kActivities) {
        if (entry.activity == activity)
            return QString::fromLatin1(entry.raw);
    }
    return {};
}

std::optional<GrokRosterActivity> fromRawValue(std::type_identity<GrokRosterActivity>, QStringView text)
{
    for (const ActivityEntry& entry : kActivities) {
        if (text == QLatin1StringView(entry.raw))
            return entry.activity;
    }
    return std::nullopt;
}

CodexTaskPhase taskPhase(GrokRosterActivity activity)
{
    for (const ActivityEntry& entry : kActivities) {
        if (entry.activity == activity)
            return entry.phase;
    }
    return CodexTaskPhase::unknown;
}

std::optional<GrokRuntimeSession> GrokRuntimeSession::fromRosterEntry(const boost::json::object& entry, const Clock& clock)
{
    const std::optional<QString> sessionID = textMember(entry, "sessionId");
    if (!sessionID || sessionID->isEmpty())
        return std::nullopt;
    const std::optional<QString> activityText = textMember(entry, "activity");
    if (!activityText)
        return std::nullopt;
    const std::optional<GrokRosterActivity> activity = fromRawValue(std::type_identity<GrokRosterActivity>{}, *activityText);
    if (!activity)
        return std::nullopt;
    std::optional<std::int64_t> changed;
    if (const boost::json::value* value = sessionMember(entry, "lastChangeUnixMs"))
        changed = wholeNumber(*value);
    GrokRuntimeSession session;
    session.sessionID = *sessionID;
    session.title = textMember(entry, "title");
    session.workingDirectory = textMember(entry, "cwd").value_or(QString());
    session.activity = *activity;
    session.updatedAtEpochMilliseconds = std::max<std::int64_t>(changed.value_or(clock.nowEpochMilliseconds()), 0);
    return session;
}

CodexUsageSnapshot GrokBillingUsage::usageSnapshot(std::int64_t nowEpochSeconds) const
{
    // The reader guarantees end > start; a reading built otherwise still gives a window of 1 s.
    const double duration = std::max(double(periodEndEpochSeconds) - double(periodStartEpochSeconds), 1.0);
    const std::int64_t minutes = std::int64_t(std::round(duration / 60.0));
    const double used = limitedFraction(usedPercent / 100.0);
    const double elapsed = limitedFraction((double(nowEpochSeconds) - double(periodStartEpochSeconds)) / duration);

    CodexUsageWindow window;
    window.horizon = horizon;
    window.usedFraction = used;
    window.observedElapsedFraction = elapsed;
    window.resetAtEpochSeconds = periodEndEpochSeconds;
    window.durationMinutes = std::max<std::int64_t>(minutes, 1);

    CodexUsageSnapshot snapshot;
    snapshot.windows = {window};
    snapshot.generatedAtEpochSeconds = nowEpochSeconds;
    snapshot.isSample = false;
    snapshot.availability = CodexUsageAvailability::current;
    snapshot.source = QStringLiteral("Grok");
    snapshot.allowanceWindows = {CodexUsageLimitWindow{horizon, used}};
    return snapshot;
}

namespace grok_acp {

std::optional<QList<boost::json::object>> findSessionList(const boost::json::value& value, int depth)
{
    return searchNested<QList<boost::json::object>>(value, depth, &ownSessionList, &findSessionList);
}

std::optional<QList<GrokRuntimeSession>> parseSessions(const boost::json::value& response, const Clock& clock)
{
    const std::optional<QList<boost::json::object>> entries = findSessionList(response);
    if (!entries)
        return std::nullopt;
    QList<GrokRuntimeSession> sessions;
    for (const boost::json::object& entry : *entries) {
        if (std::optional<GrokRuntimeSession> session = GrokRuntimeSession::fromRosterEntry(entry, clock))
            sessions.append(std::move(*session));
    }
    std::stable_sort(sessions.begin(), sessions.end(), [](const GrokRuntimeSession& a, const GrokRuntimeSession& b) {
        return a.updatedAtEpochMilliseconds > b.updatedAtEpochMilliseconds;
    });
    return sessions;
}

std::optional<boost::json::object> findBillingRoot(const boost::json::value& value, int depth)
{
    return searchNested<boost::json::object>(value, depth, &ownBillingRoot, &findBillingRoot);
}

std::optional<GrokBillingUsage> parseBilling(const boost::json::value& response)
{
    const std::optional<boost::json::object> root = findBillingRoot(response);
    if (!root)
        return std::nullopt;
    const boost::json::object& config = sessionMember(*root, "config")->get_object();
    const boost::json::value* percentValue = sessionMember(config, "creditUsagePercent");
    if (!percentValue)
        return std::nullopt;
    const std::optional<double> percent = finiteNumber(*percentValue);
    if (!percent)
        return std::nullopt;
    const boost::json::value* periodValue = sessionMember(config, "currentPeriod");
    if (!periodValue || !periodValue->is_object())
        return std::nullopt;
    const boost::json::object& period = periodValue->get_object();
    const std::optional<QString> type = textMember(period, "type");
    const std::optional<QString> startText = textMember(period, "start");
    const std::optional<QString> endText = textMember(period, "end");
    if (!type || !startText || !endText)
        return std::nullopt;
    const std::optional<std::int64_t> start = internetDateSeconds(*startText);
    const std::optional<std::int64_t> end = internetDateSeconds(*endText);
    // Compared in the whole seconds the reading keeps: a period within one second has no length.
    if (!start || !end || *end <= *start)
        return std::nullopt;
    GrokBillingUsage usage;
    if (*type == QLatin1StringView("USAGE_PERIOD_TYPE_WEEKLY"))
        usage.horizon = CodexUsageHorizon::week;
    else if (*type == QLatin1StringView("USAGE_PERIOD_TYPE_MONTHLY"))
        usage.horizon = CodexUsageHorizon::month;
    else
        return std::nullopt;
    usage.usedPercent = std::clamp(*percent, 0.0, 100.0);
    usage.periodStartEpochSeconds = *start;
    usage.periodEndEpochSeconds = *end;
    usage.subscriptionTier = textMember(*root, "subscription_tier");
    return usage;
}

QList<CodexTaskSnapshot> sessionTasks(const QList<GrokRuntimeSession>& sessions)
{
    QList<CodexTaskSnapshot> tasks;
    tasks.reserve(sessions.size());
    for (const GrokRuntimeSession& session : sessions) {
        QString title = session.title ? session.title->trimmed() : QString();
        if (title.isEmpty())
            title = lastPathComponent(session.workingDirectory).trimmed();
        if (title.isEmpty())
            title = QStringLiteral("Grok task");

        CodexTaskSnapshot task;
        task.startedAtEpochSeconds = std::nullopt;
        task.id = QStringLiteral("grok:") + prefixGraphemes(session.sessionID, kTaskIDCharacters);
        task.title = prefixGraphemes(title, kTaskTitleCharacters);
        task.phase = taskPhase(session.activity);
        task.updatedAtEpochSeconds = session.updatedAtEpochMilliseconds / 1000;
        task.provider = AgentProvider::grok;
        task.isCompletionRead = false;
        task.workingDirectory = session.workingDirectory;
        tasks.append(std::move(task));
    }
    return tasks;
}

} // namespace grok_acp

} // namespace velmora
