#pragma once

// Usage windows: periods of a known kind with the share of the allowance used so far and the time
// at which the window resets, the allowance of a horizon, named rate-limit groups, and the division
// of a weekly window into calendar-day segments for the daily budget bars.

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>

class QTimeZone;

namespace boost::json {
class value;
}
namespace velmora::json {
class Decoder;
class CodingUserInfo;
class DirectWriter;
} // namespace velmora::json

namespace velmora {

class Clock;

// The kind of a usage window. Declaration order is the order of all cases.
enum class CodexUsageHorizon {
    focus,
    fiveHour,
    today,
    week,
    month,
};

QString rawValue(CodexUsageHorizon horizon);
// Exact, case-sensitive.
std::optional<CodexUsageHorizon> fromRawValue(std::type_identity<CodexUsageHorizon>, QStringView text);
// Hash of the raw value.
size_t qHash(CodexUsageHorizon horizon, size_t seed = 0) noexcept;

namespace codex_usage_horizon {
const QList<CodexUsageHorizon>& allCases();
} // namespace codex_usage_horizon

// The part of a weekly window that falls into one calendar day. Computed for drawing, never coded.
struct CodexDailyBudgetSegment {
    std::int64_t index = 0;
    std::int64_t calendarDayStartsAtEpochSeconds = 0;
    // Start of the next calendar day.
    std::int64_t calendarDayEndsAtEpochSeconds = 0;
    // Later of the day's start and the window's start.
    std::int64_t startsAtEpochSeconds = 0;
    // Earlier of the day's end and the window's reset.
    std::int64_t endsAtEpochSeconds = 0;
    double usageFraction = 0;
    double elapsedFraction = 0;
    // Positions on a bar of the whole day (0 = day start, 1 = day end).
    double validStartBottomFraction = 0;
    double validEndBottomFraction = 0;
    double usageEndBottomFraction = 0;
    // Only for the current segment.
    std::optional<double> paceMarkerBottomFraction;
    bool isCurrent = false;
    bool showsWindowStartBoundary = false;
    bool showsWindowEndBoundary = false;

    std::int64_t id() const { return calendarDayStartsAtEpochSeconds; }
    bool operator==(const CodexDailyBudgetSegment&) const = default;
};

size_t qHash(const CodexDailyBudgetSegment& segment, size_t seed = 0) noexcept;

// One usage window of a provider.
struct CodexUsageWindow {
    // Window lengths that the elapsed share is computed from (1 minute to seven days).
    static constexpr std::int64_t kMaximumComputedDurationMinutes = 10080;
    // Weekly windows that do not say their length are taken as seven days.
    static constexpr std::int64_t kDefaultWeekDurationMinutes = 10080;
    // The daily budget segments of one window stop after this many (a runaway duration would
    // otherwise walk millions of days).
    static constexpr qsizetype kMaximumDailyBudgetSegments = 400;

    CodexUsageHorizon horizon = CodexUsageHorizon::focus;
    double usedFraction = 0;
    // Share of the window's duration that had passed when the usage was read ("elapsedFraction").
    double observedElapsedFraction = 0;
    std::int64_t resetAtEpochSeconds = 0;
    std::optional<std::int64_t> durationMinutes;

    QString id() const { return rawValue(horizon); }
    bool operator==(const CodexUsageWindow&) const = default;

    // Elapsed share at `epochSeconds`: computed from the duration and reset time when the duration
    // is 1 to 10080 minutes and the window has not reset yet (limited to 0 ... 1), otherwise the
    // observed share as stored.
    double elapsedFraction(std::int64_t epochSeconds) const;
    // The same at the clock's current time, in whole seconds truncated toward zero.
    double elapsedFraction(const Clock& clock) const;
    // The same at the system clock's current time.
    double elapsedFraction() const;

    // "ON PACE", "12% OVER PACE" or "30% UNDER PACE" (localized) at `epochSeconds`.
    QString paceText(std::int64_t epochSeconds) const;
    QString paceText(const Clock& clock) const;
    QString paceText() const;

    // The calendar-day segments of a weekly window in the given time zone; empty for other
    // horizons. Day boundaries follow the zone's own day lengths (23- and 25-hour days included).
    QList<CodexDailyBudgetSegment> dailyBudgetSegments(std::int64_t now, const QTimeZone& timeZone) const;

    static CodexUsageWindow fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The same value written straight to bytes (json_direct_writer.h).
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const;
    // The members both write, once (an ObjectEncoder or a DirectObjectEncoder).
    template <class Encoder>
    void encodeMembers(Encoder& encoder) const;
};

size_t qHash(const CodexUsageWindow& window, size_t seed = 0) noexcept;

// The allowance of one horizon as the provider states it.
struct CodexUsageLimitWindow {
    CodexUsageHorizon horizon = CodexUsageHorizon::focus;
    double usedFraction = 0;

    bool operator==(const CodexUsageLimitWindow&) const = default;

    static CodexUsageLimitWindow fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The same value written straight to bytes (json_direct_writer.h).
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const;
    // The members both write, once (an ObjectEncoder or a DirectObjectEncoder).
    template <class Encoder>
    void encodeMembers(Encoder& encoder) const;
};

size_t qHash(const CodexUsageLimitWindow& window, size_t seed = 0) noexcept;

// A named group of allowances that the provider reports as one rate limit.
struct CodexUsageLimitGroup {
    QString limitID;
    std::optional<QString> displayName;
    QList<CodexUsageLimitWindow> windows;

    QString id() const { return limitID; }
    bool operator==(const CodexUsageLimitGroup&) const = default;

    static CodexUsageLimitGroup fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The same value written straight to bytes (json_direct_writer.h).
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const;
    // The members both write, once (an ObjectEncoder or a DirectObjectEncoder).
    template <class Encoder>
    void encodeMembers(Encoder& encoder) const;
};

size_t qHash(const CodexUsageLimitGroup& group, size_t seed = 0) noexcept;

} // namespace velmora
