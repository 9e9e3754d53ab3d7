/*
 * Works out how much of a usage window has passed, compares that with the share used, cuts weekly
 * windows into calendar-day segments, and reads and writes windows and limit groups as JSON.
 * paceText builds on elapsedFraction, while dailyBudgetSegments derives the window's start from
 * its reset time and duration on its own. Times are whole epoch seconds, and a start that cannot
 * be represented leads to the observed share or to no segments. One encodeMembers template per
 * coded type feeds both the JSON value and the direct writer, so both get the same members in the
 * same order.
 */
#include "VelmoraRelay/model/codex_usage_window.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/usage_coding_support.h"
#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/json_direct_writer.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <boost/json.hpp>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

// These texts are also the window's id() and the input of the horizon's hash. Changing one means
// that text written earlier no longer matches a row.
constexpr RawValueRow<CodexUsageHorizon> kHorizons[] = {
    {CodexUsageHorizon::focus, "focus"},
    {CodexUsageHorizon::fiveHour, "fiveHour"},
    {CodexUsageHorizon::today, "today"},
    {CodexUsageHorizon::week, "week"},
    {CodexUsageHorizon::month, "month"},
};

double clampUnit(double value)
{
    // NaN cannot reach here from the segment arithmetic, but it must not escape either.
    if (!(value > 0))
        return 0;
    return value < 1 ? value : 1;
}

// The instant of `epochSeconds` in the zone, or an invalid date-time when it lies outside the range
// that date-times can hold.
QDateTime dateTimeAt(std::int64_t epochSeconds, const QTimeZone& timeZone)
{
    const auto ms = checkedSecondsToMilliseconds(epochSeconds);
    if (!ms)
        return {};
    return QDateTime::fromMSecsSinceEpoch(*ms, timeZone);
}

// Whole seconds of a date-time that starts a day (zone offsets are whole seconds).
std::int64_t epochSecondsOf(const QDateTime& dateTime)
{
    const qint64 ms = dateTime.toMSecsSinceEpoch();
    // Rounds down, also before 1970: -1500 ms gives -(1499 / 1000) - 1 = -2, where plain division
    // would give -1. Adding 1 before the negation keeps the smallest 64-bit value from
    // overflowing.
    return ms >= 0 ? ms / 1000 : -((-(ms + 1)) / 1000) - 1;
}

// The start of the first calendar day after the one starting at `dayStart`. A day that the zone
// skips entirely (a date-line move) is passed over. Invalid when the calendar has no such date.
QDateTime nextDayStart(const QDateTime& dayStart, const QTimeZone& timeZone)
{
    QDate date = dayStart.toTimeZone(timeZone).date();
    for (int attempt = 0; attempt < 3 && date.isValid(); ++attempt) {
        date = date.addDays(1);
        if (!date.isValid())
            break;
        // The first moment of a day need not be midnight: where a clock change skips midnight, the
        // day starts later. For a day the zone skips entirely the result is invalid, and the loop
        // tries the following date.
        const QDateTime next = date.startOfDay(timeZone);
        // Demanding a later instant guarantees that the day walk in dailyBudgetSegments moves
        // forward with each step.
        if (next.isValid() && next > dayStart)
            return next;
    }
    return {};
}

} // namespace

QString rawValue(CodexUsageHorizon horizon) { return rawValueIn(kHorizons, horizon); }

std::optional<CodexUsageHorizon> fromRawValue(std::type_identity<CodexUsageHorizon>, QStringView text)
{
    return valueForRawIn(kHorizons, text);
}

size_t qHash(CodexUsageHorizon horizon, size_t seed) noexcept { return qHashMulti(seed, rawValue(horizon)); }

namespace codex_usage_horizon {

const QList<CodexUsageHorizon>& allCases()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<CodexUsageHorizon> cases = allCasesIn(kHorizons);
    return cases;
}

} // namespace codex_usage_horizon

// ---- CodexDailyBudgetSegment ----

size_t qHash(const CodexDailyBudgetSegment& s, size_t seed) noexcept
{
    // Covers the same fields as the defaulted equality. A field hashed but not compared would let
    // equal values hash differently; one compared but not hashed only costs extra collisions.
    return usage_coding::HashFeeder(seed)
        .add(s.index)
        .add(s.calendarDayStartsAtEpochSeconds)
        .add(s.calendarDayEndsAtEpochSeconds)
        .add(s.startsAtEpochSeconds)
        .add(s.endsAtEpochSeconds)
        .add(s.usageFraction)
        .add(s.elapsedFraction)
        .add(s.validStartBottomFraction)
        .add(s.validEndBottomFraction)
        .add(s.usageEndBottomFraction)
        .add(s.paceMarkerBottomFraction)
        .add(s.isCurrent)
        .add(s.showsWindowStartBoundary)
        .add(s.showsWindowEndBoundary)
        .result();
}

// ---- CodexUsageWindow ----

double CodexUsageWindow::elapsedFraction(std::int64_t epochSeconds) const
{
    // From the reset second on, the duration no longer describes the running window, so the stored
    // share is used. The same goes for a missing duration or one above seven days, such as 43 200
    // minutes for a 30-day month. The stored share is returned as it is, not limited to 0 ... 1,
    // so callers must cope with other values.
    if (!durationMinutes || *durationMinutes < 1 || *durationMinutes > kMaximumComputedDurationMinutes
        || epochSeconds >= resetAtEpochSeconds)
        return observedElapsedFraction;
    const std::int64_t duration = *durationMinutes * 60; // at most 604 800: no overflow
    const auto start = checkedSub(resetAtEpochSeconds, duration);
    if (!start)
        return observedElapsedFraction; // a start before the representable range: not computable
    const auto sinceStart = checkedSub(epochSeconds, *start);
    if (!sinceStart)
        return 0; // only a time far before the start overflows here (it lies before the reset)
    // A 300-minute window has a duration of 18 000 seconds. With its reset at 100 000 it starts at
    // 82 000, so at 86 500 the share is 4500 / 18 000 = 0.25. A time before the start gives a
    // negative quotient, which becomes 0.
    return clampUnit(double(*sinceStart) / double(duration));
}

double CodexUsageWindow::elapsedFraction(const Clock& clock) const
{
    return elapsedFraction(std::int64_t(clock.nowEpochSeconds()));
}

double CodexUsageWindow::elapsedFraction() const { return elapsedFraction(SystemClock::shared()); }

QString CodexUsageWindow::paceText(std::int64_t epochSeconds) const
{
    // Shares that are not numbers count as nothing; an infinite difference shows as the largest
    // percentage rather than as a conversion out of range.
    const auto numberOrZero = [](double v) { return std::isnan(v) ? 0.0 : v; };
    const double elapsed = numberOrZero(elapsedFraction(epochSeconds));
    const double used = numberOrZero(usedFraction);
    // Two infinite shares of the same sign differ by NaN, which counts as no difference.
    const double difference = numberOrZero(std::fabs(elapsed - used) * 100);
    const std::int64_t percent =
        int64FromDouble(std::round(difference)).value_or(std::numeric_limits<std::int64_t>::max());
    // Tested after rounding, so a gap below half a percentage point is on pace. With 0.5 elapsed
    // and 0.62 used the gap rounds to 12 and reads "12% OVER PACE". Past this test the shares
    // differ, so one of the two texts below applies.
    if (percent == 0)
        return localizedText(u"ON PACE");
    if (used > elapsed)
        return localizedFormat(u"%@%% OVER PACE", {QString::number(percent)});
    return localizedFormat(u"%@%% UNDER PACE", {QString::number(percent)});
}

QString CodexUsageWindow::paceText(const Clock& clock) const
{
    return paceText(std::int64_t(clock.nowEpochSeconds()));
}

QString CodexUsageWindow::paceText() const { return paceText(SystemClock::shared()); }

QList<CodexDailyBudgetSegment> CodexUsageWindow::dailyBudgetSegments(std::int64_t now,
                                                                     const QTimeZone& timeZone) const
{
    QList<CodexDailyBudgetSegment> segments;
    // Only weekly windows have daily segments, and without a valid zone there are no day
    // boundaries to cut at.
    if (horizon != CodexUsageHorizon::week || !timeZone.isValid())
        return segments;

    // Lengths below one second count as one second. Lengths and starts that do not fit 64-bit
    // seconds lie outside the model: no segments.
    const std::int64_t minutes = durationMinutes.value_or(kDefaultWeekDurationMinutes);
    const auto durationOrNone = minutes < 1 ? std::optional<std::int64_t>(1) : checkedMul(minutes, 60);
    if (!durationOrNone)
        return segments;
    const std::int64_t duration = *durationOrNone;
    const auto startOrNone = checkedSub(resetAtEpochSeconds, duration);
    if (!startOrNone)
        return segments;
    const std::int64_t windowStart = *startOrNone;
    const std::int64_t reset = resetAtEpochSeconds;

    // Limits the share so that the usage mark lies between the window's start and its reset; NaN
    // counts as nothing used.
    const double used = clampUnit(usedFraction);
    // Turns the used share into an instant, as if the allowance were spent evenly over the window.
    // Half of a seven-day window puts the mark 302 400 seconds after the start, and each segment
    // below is filled as far as this instant reaches.
    const double usageMark = double(windowStart) + used * double(duration);

    const QDateTime startMoment = dateTimeAt(windowStart, timeZone);
    if (!startMoment.isValid())
        return segments;
    // The walk starts at the beginning of the day that contains the window's start, usually before
    // the window itself. The first segment is cut to the window further down.
    QDateTime dayStartTime = startMoment.date().startOfDay(timeZone);
    if (!dayStartTime.isValid())
        return segments;

    std::int64_t dayStart = epochSecondsOf(dayStartTime);
    // A seven-day window that starts at noon touches eight calendar days and yields eight
    // segments, the first and last of them half days.
    while (dayStart < reset && segments.size() < kMaximumDailyBudgetSegments) {
        const QDateTime dayEndTime = nextDayStart(dayStartTime, timeZone);
        if (!dayEndTime.isValid())
            break;
        const std::int64_t dayEnd = epochSecondsOf(dayEndTime);
        const std::int64_t segStart = std::max(dayStart, windowStart);
        const std::int64_t segEnd = std::min(dayEnd, reset);
        // An empty overlap yields no segment; it would also make the length, a divisor below,
        // zero.
        if (segStart < segEnd) {
            const double start = double(segStart);
            const double end = double(segEnd);
            const double length = end - start;
            // The zone's real day length, so bar positions stay right across clock changes: on a
            // 23-hour day an instant 11 hours after the day's start sits at 39 600 / 82 800, about
            // 0.48.
            const double dayLength = double(dayEnd) - double(dayStart);
            const double divisor = dayLength >= 1 ? dayLength : 1;
            // Limiting the mark to the segment makes days before it full and days after it empty.
            // With a window starting at midnight and the mark at 302 400 seconds, the fourth day
            // (259 200 to 345 600) gets 43 200 / 86 400 = 0.5.
            const double mark = std::clamp(usageMark, start, end);
            // Treated like the usage mark: past segments count as fully elapsed, future ones as
            // not begun.
            const double nowInSegment = std::clamp(double(now), start, end);

            CodexDailyBudgetSegment s;
            // Counts the segments made so far, so the numbers run from 0 without gaps even where
            // the zone skips a date.
            s.index = segments.size();
            s.calendarDayStartsAtEpochSeconds = dayStart;
            s.calendarDayEndsAtEpochSeconds = dayEnd;
            s.startsAtEpochSeconds = segStart;
            s.endsAtEpochSeconds = segEnd;
            // The usage and elapsed shares are relative to the segment, whereas the bottom
            // fractions below are relative to the whole day. In a 24-hour day whose segment starts
            // at noon, the valid start is 43 200 / 86 400 = 0.5, while the usage share still
            // begins at 0.
            s.usageFraction = clampUnit((mark - start) / length);
            s.elapsedFraction = clampUnit((nowInSegment - start) / length);
            s.validStartBottomFraction = clampUnit((start - double(dayStart)) / divisor);
            s.validEndBottomFraction = clampUnit((end - double(dayStart)) / divisor);
            s.usageEndBottomFraction = clampUnit((mark - double(dayStart)) / divisor);
            // The end is excluded because it is also the next segment's start; otherwise two
            // segments would be current in that second. Before the window starts and from its
            // reset on, no segment is current.
            s.isCurrent = segStart <= now && now < segEnd;
            if (s.isCurrent)
                s.paceMarkerBottomFraction = clampUnit((double(now) - double(dayStart)) / divisor);
            s.showsWindowStartBoundary = segStart == windowStart;
            s.showsWindowEndBoundary = segEnd == reset;
            segments << s;
        }
        // The date-time and its second count must advance together: the first finds the next day,
        // the second cuts the segments. Starting at this day's end leaves no gap between days.
        dayStartTime = dayEndTime;
        dayStart = dayEnd;
    }
    return segments;
}

CodexUsageWindow CodexUsageWindow::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexUsageWindow window;
    // The shares are kept as read, not limited to 0 ... 1. Use beyond the allowance therefore
    // stays visible to paceText, and dailyBudgetSegments limits its own copy.
    window.horizon = o.required<CodexUsageHorizon>("horizon");
    window.usedFraction = o.required<double>("usedFraction");
    window.resetAtEpochSeconds = o.required<std::int64_t>("resetAtEpochSeconds");
    window.durationMinutes = o.optional<std::int64_t>("durationMinutes");
    // The key "elapsedFraction" holds the observed share, not the result of the method of that
    // name. encodeMembers must use the same key for a written window to read back.
    window.observedElapsedFraction = o.required<double>("elapsedFraction");
    return window;
}

// Defined in this source and instantiated by the two writers below. Another source could not call
// it with a further encoder type unless that instantiation were added here.
template <class Encoder>
void CodexUsageWindow::encodeMembers(Encoder& e) const
{
    e.put("horizon", horizon);
    e.put("usedFraction", usage_coding::writableFraction(usedFraction));
    e.put("resetAtEpochSeconds", resetAtEpochSeconds);
    // A missing duration is left out rather than written as a default, so that after reading back
    // elapsedFraction still falls back to the observed share.
    e.putIfPresent("durationMinutes", durationMinutes);
    e.put("elapsedFraction", usage_coding::writableFraction(observedElapsedFraction));
}

boost::json::value CodexUsageWindow::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder);
    return encoder.take();
}

void CodexUsageWindow::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const
{
    json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { encodeMembers(encoder); });
}

// The order in which fields are fed is free, but it must be the same for each value, since equal
// windows have to give equal hashes.
size_t qHash(const CodexUsageWindow& w, size_t seed) noexcept
{
    return usage_coding::HashFeeder(seed)
        .add(w.horizon)
        .add(w.usedFraction)
        .add(w.observedElapsedFraction)
        .add(w.resetAtEpochSeconds)
        .add(w.durationMinutes)
        .result();
}

// ---- CodexUsageLimitWindow ----

CodexUsageLimitWindow CodexUsageLimitWindow::fromJson(const json::Decoder& decoder)
{
    // A limit window has neither a reset time nor a duration, so no elapsed share or pace can be
    // derived from it.
    const json::KeyedDecoder o = decoder.object();
    CodexUsageLimitWindow window;
    window.horizon = o.required<CodexUsageHorizon>("horizon");
    window.usedFraction = o.required<double>("usedFraction");
    return window;
}

template <class Encoder>
void CodexUsageLimitWindow::encodeMembers(Encoder& e) const
{
    e.put("horizon", horizon);
    e.put("usedFraction", usage_coding::writableFraction(usedFraction));
}

boost::json::value CodexUsageLimitWindow::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder);
    return encoder.take();
}

void CodexUsageLimitWindow::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const
{
    json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { encodeMembers(encoder); });
}

size_t qHash(const CodexUsageLimitWindow& w, size_t seed) noexcept
{
    return usage_coding::HashFeeder(seed).add(w.horizon).add(w.usedFraction).result();
}

// ---- CodexUsageLimitGroup ----

CodexUsageLimitGroup CodexUsageLimitGroup::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    CodexUsageLimitGroup group;
    group.limitID = o.required<QString>("limitID");
    // The name may be missing, and encodeMembers then leaves its key out again. The ID and the
    // windows are required.
    group.displayName = o.optional<QString>("displayName");
    group.windows = o.required<QList<CodexUsageLimitWindow>>("windows");
    return group;
}

template <class Encoder>
void CodexUsageLimitGroup::encodeMembers(Encoder& e) const
{
    e.put("limitID", limitID);
    e.putIfPresent("displayName", displayName);
    e.put("windows", windows);
}

boost::json::value CodexUsageLimitGroup::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder);
    return encoder.take();
}

void CodexUsageLimitGroup::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const
{
    json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { encodeMembers(encoder); });
}

size_t qHash(const CodexUsageLimitGroup& g, size_t seed) noexcept
{
    // id() is the limit ID alone, but the hash, like equality, also covers the name and the
    // windows. Two readings of one limit with different shares are therefore different values.
    return usage_coding::HashFeeder(seed).add(g.limitID).add(g.displayName).add(g.windows).result();
}

} // namespace velmora
