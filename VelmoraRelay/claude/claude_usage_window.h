#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

namespace boost::json {
class value;
}

namespace velmora::json {
class Decoder;
class CodingUserInfo;
} // namespace velmora::json

namespace velmora {

enum class CodexUsageHorizon;
struct CodexUsageLimitWindow;
struct CodexUsageWindow;

// The allowance windows of a Claude subscription.
enum class ClaudeUsageHorizon {
    session, // five hours
    week,    // seven days
};

QString rawValue(ClaudeUsageHorizon horizon);
std::optional<ClaudeUsageHorizon> fromRawValue(std::type_identity<ClaudeUsageHorizon>, QStringView text);

namespace claude_usage_horizon {
// 18,000 s for the session window, 604,800 s for the week.
std::int64_t durationSeconds(ClaudeUsageHorizon horizon);
// 300 for the session window, 10080 for the week.
std::int64_t durationMinutes(ClaudeUsageHorizon horizon);
// The shared horizon: fiveHour for the session window, week for the week.
CodexUsageHorizon sharedHorizon(ClaudeUsageHorizon horizon);
} // namespace claude_usage_horizon

// Claude's point-in-time coding: seconds since 2001-01-01T00:00:00Z with the fraction, as a JSON
// number (millisecond precision is kept).
boost::json::value encodeClaudeDate(const QDateTime& date);
QDateTime decodeClaudeDate(const json::Decoder& decoder);

// One allowance window: how much of it is used and when it resets.
struct ClaudeUsageWindow {
    ClaudeUsageHorizon horizon = ClaudeUsageHorizon::session;
    // Whole percent; the status-line parser gives 0 to 100.
    std::int64_t usedPercent = 0;
    // The reset time as shown to the user, made once when the window was read.
    QString resetLabel;
    // Absent only in decoded data that lacks it.
    std::optional<QDateTime> resetsAt;

    // {"horizon", "usedPercent", "resetLabel", "resetsAt"?}.
    static ClaudeUsageWindow fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;

    // usedPercent / 100, limited to 0 ... 1.
    double usedFraction() const;

    friend bool operator==(const ClaudeUsageWindow&, const ClaudeUsageWindow&) = default;
};

// The shared records of a list of windows.
namespace claude_usage_window {

// One limit window per window, in list order.
QList<CodexUsageLimitWindow> limitWindows(const std::vector<ClaudeUsageWindow>& windows);

// One usage window per window that knows its reset time, in list order. The elapsed share is taken
// at the "as of" time of the window's horizon (whole epoch seconds at which it was read), or at
// `defaultAsOfEpochSeconds` for a horizon that the map lacks.
QList<CodexUsageWindow> usageWindows(const std::vector<ClaudeUsageWindow>& windows,
                                     const std::map<ClaudeUsageHorizon, std::int64_t>& asOfEpochSeconds,
                                     std::int64_t defaultAsOfEpochSeconds);

} // namespace claude_usage_window

} // namespace velmora
