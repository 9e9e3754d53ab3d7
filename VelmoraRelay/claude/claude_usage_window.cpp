/*
 * Converts Claude allowance windows to and from JSON and maps them to the shared usage records.
 * Encoding and decoding share one date coding that shifts milliseconds since 1970 to a 2001 epoch,
 * so both sides must change together. The horizon helpers supply a window's length and shared
 * horizon, and usageWindows combines them with the reset and observation times to work out how far
 * each window had run. The functions keep no state between calls.
 */
#include "VelmoraRelay/claude/claude_usage_window.h"

#include "VelmoraRelay/model/codex_usage_window.h"
#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <boost/json/value.hpp>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {
// 2001-01-01T00:00:00Z in milliseconds since 1970.
constexpr std::int64_t kReferenceEpochMilliseconds = 978'307'200'000;
} // namespace

QString rawValue(ClaudeUsageHorizon horizon)
{
    return horizon == ClaudeUsageHorizon::week ? QStringLiteral("week") : QStringLiteral("session");
}

// The inverse of rawValue. Matching is exact and case-sensitive, and other text gives nullopt
// rather than a default horizon.
std::optional<ClaudeUsageHorizon> fromRawValue(std::type_identity<ClaudeUsageHorizon>, QStringView text)
{
    if (text == u"session")
        return ClaudeUsageHorizon::session;
    if (text == u"week")
        return ClaudeUsageHorizon::week;
    return std::nullopt;
}

namespace claude_usage_horizon {
std::int64_t durationSeconds(ClaudeUsageHorizon horizon)
{
    return horizon == ClaudeUsageHorizon::week ? 604'800 : 18'000;
}

// Must stay equal to durationSeconds / 60 (604,800 / 60 = 10,080 and 18,000 / 60 = 300), because
// usageWindows uses both for the same record.
std::int64_t durationMinutes(ClaudeUsageHorizon horizon)
{
    return horizon == ClaudeUsageHorizon::week ? 10'080 : 300;
}

CodexUsageHorizon sharedHorizon(ClaudeUsageHorizon horizon)
{
    return horizon == ClaudeUsageHorizon::week ? CodexUsageHorizon::week : CodexUsageHorizon::fiveHour;
}
} // namespace claude_usage_horizon

boost::json::value encodeClaudeDate(const QDateTime& date)
{
    // Subtracts as integers before dividing, so 978,307,201,500 ms becomes 1,500 ms and then 1.5.
    // Times before 2001 come out negative.
    return boost::json::value(double(date.toMSecsSinceEpoch() - kReferenceEpochMilliseconds) / 1000.0);
}

QDateTime decodeClaudeDate(const json::Decoder& decoder)
{
    const double seconds = decoder.number();
    // Rounding removes the tiny error a fraction of a second can carry as a double: 1.5 gives
    // 1,500, and adding the epoch gives 978,307,201,500 again.
    const double milliseconds = std::round(seconds * 1000.0) + double(kReferenceEpochMilliseconds);
    // Beyond what a QDateTime (or any reading) can hold.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 8.64e15)
        decoder.failCorrupted(QStringLiteral("Date out of range"));
    // The cast depends on the range check above, since converting NaN or a double too large for
    // the integer type is undefined.
    return QDateTime::fromMSecsSinceEpoch(std::int64_t(milliseconds), Qt::UTC);
}

ClaudeUsageWindow ClaudeUsageWindow::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    ClaudeUsageWindow window;
    window.horizon = o.required<ClaudeUsageHorizon>("horizon");
    window.usedPercent = o.required<std::int64_t>("usedPercent");
    window.resetLabel = o.required<QString>("resetLabel");
    if (o.hasValue("resetsAt"))
        window.resetsAt = decodeClaudeDate(o.at("resetsAt"));
    return window;
}

boost::json::value ClaudeUsageWindow::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("horizon", horizon);
    e.put("usedPercent", usedPercent);
    e.put("resetLabel", resetLabel);
    // An unknown reset time leaves the key out, which fromJson reads back as nullopt.
    if (resetsAt)
        e.putValue("resetsAt", encodeClaudeDate(*resetsAt));
    return e.take();
}

double ClaudeUsageWindow::usedFraction() const
{
    // The stored percent may lie outside 0 to 100 after decoding; 130 gives 1.0 and -5 gives 0.0.
    return std::clamp(double(usedPercent) / 100.0, 0.0, 1.0);
}

namespace claude_usage_window {

QList<CodexUsageLimitWindow> limitWindows(const std::vector<ClaudeUsageWindow>& windows)
{
    QList<CodexUsageLimitWindow> out;
    out.reserve(qsizetype(windows.size()));
    for (const ClaudeUsageWindow& window : windows)
        out.push_back({claude_usage_horizon::sharedHorizon(window.horizon), window.usedFraction()});
    return out;
}

QList<CodexUsageWindow> usageWindows(const std::vector<ClaudeUsageWindow>& windows,
                                     const std::map<ClaudeUsageHorizon, std::int64_t>& asOfEpochSeconds,
                                     std::int64_t defaultAsOfEpochSeconds)
{
    QList<CodexUsageWindow> out;
    for (const ClaudeUsageWindow& window : windows) {
        // Without a reset time the window's start cannot be derived, so the entry is skipped. The
        // result can therefore be shorter than that of limitWindows, and indexes need not match.
        if (!window.resetsAt)
            continue;
        const auto found = asOfEpochSeconds.find(window.horizon);
        const std::int64_t asOf = found != asOfEpochSeconds.end() ? found->second : defaultAsOfEpochSeconds;
        CodexUsageWindow usage;
        usage.horizon = claude_usage_horizon::sharedHorizon(window.horizon);
        usage.usedFraction = window.usedFraction();
        // Milliseconds to seconds, truncated toward zero.
        usage.resetAtEpochSeconds = window.resetsAt->toMSecsSinceEpoch() / 1000;
        usage.durationMinutes = claude_usage_horizon::durationMinutes(window.horizon);
        const std::int64_t duration = claude_usage_horizon::durationSeconds(window.horizon);
        const std::int64_t start = saturatingSub(usage.resetAtEpochSeconds, duration);
        // With a session reset at 1,000,000 the start is 982,000, so a reading at 986,500 gives
        // 4,500 / 18,000 = 0.25. A reading after the reset is clamped to 1, one before the start
        // to 0.
        const double elapsed = (double(asOf) - double(start)) / double(duration);
        usage.observedElapsedFraction = std::clamp(elapsed, 0.0, 1.0);
        out.push_back(usage);
    }
    return out;
}

} // namespace claude_usage_window

} // namespace velmora
