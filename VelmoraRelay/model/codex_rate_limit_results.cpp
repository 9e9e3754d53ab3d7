/*
 * Reads the two app-server results into a usage snapshot and a reset credits snapshot without
 * reporting failure to the caller. Small readers turn JSON values into optionals, and the code
 * above them drops a window, bucket or credit whose needed values came out empty. The usage side
 * makes three separate passes, for main windows, a model-specific group and daily history, and is
 * unavailable when all three are empty. The credits side is a chain of early returns, each with
 * its own availability and message. Both take the generation time as the present moment, so no
 * clock is read here.
 */
#include "VelmoraRelay/model/codex_rate_limit_results.h"

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <boost/json.hpp>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace velmora {

namespace {

// 2^63 is exact as a double, while the largest 64-bit integer, 2^63 - 1, is not. Range checks on
// doubles therefore use this value as an exclusive upper bound.
constexpr double kTwoToThe63 = 9223372036854775808.0;
constexpr std::int64_t kSecondsPerDay = 86400;

// ---- Lenient reading of outside values ----
//
// The readings the app-server's results are held to. Each gives nothing instead of failing, so one
// odd member never costs more than the item it belongs to. Booleans count as the numbers 1 and 0
// wherever a plain number or whole number is read, but never as a strict integer.

std::optional<json::KeyedDecoder> object(const json::Decoder& value)
{
    if (!value.raw().is_object())
        return std::nullopt;
    return value.object();
}

// Nothing means that the key is absent; a member that is present but null still comes back as a
// decoder. The reset credits reading depends on that difference to choose its message.
std::optional<json::Decoder> member(const json::KeyedDecoder& object, std::string_view key)
{
    if (!object.contains(key))
        return std::nullopt;
    return object.at(key);
}

// Absent, null and non-object members all become nothing here, so a null "rateLimits" makes
// mainWindows look further just as a missing one does.
std::optional<json::KeyedDecoder> objectMember(const json::KeyedDecoder& parent, std::string_view key)
{
    const auto value = member(parent, key);
    return value ? object(*value) : std::nullopt;
}

std::optional<double> number(const json::Decoder& value)
{
    const auto& raw = value.raw();
    if (raw.is_bool())
        return raw.get_bool() ? 1.0 : 0.0;
    if (raw.is_number())
        return value.number();
    return std::nullopt;
}

// Integers as they are (an unsigned one only while it fits); floating-point numbers truncated
// toward zero when the result fits.
std::optional<std::int64_t> wholeNumber(const json::Decoder& value)
{
    const auto& raw = value.raw();
    switch (raw.kind()) {
    case boost::json::kind::bool_: return raw.get_bool() ? 1 : 0;
    case boost::json::kind::int64: return raw.get_int64();
    case boost::json::kind::uint64:
        // Compared before the cast, because 2^63 and above would turn negative as a signed
        // integer.
        if (raw.get_uint64() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(raw.get_uint64());
    case boost::json::kind::double_: return int64FromDouble(raw.get_double());
    default: return std::nullopt;
    }
}

// A number that is not a Boolean and whose integer value equals its floating-point value.
std::optional<std::int64_t> strictInteger(const json::Decoder& value)
{
    const auto& raw = value.raw();
    switch (raw.kind()) {
    case boost::json::kind::int64:
    case boost::json::kind::uint64: return wholeNumber(value);
    case boost::json::kind::double_: {
        const double d = raw.get_double();
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too. The lower bound is inclusive because -2^63 is a valid 64-bit integer. 5.0 passes
        // the truncation test and 5.5 does not.
        if (!(d >= -kTwoToThe63 && d < kTwoToThe63) || std::trunc(d) != d)
            return std::nullopt;
        return value.int64();
    }
    default: return std::nullopt;
    }
}

std::optional<QString> text(const json::Decoder& value)
{
    if (!value.raw().is_string())
        return std::nullopt;
    return value.string();
}

// The trimmed text cut to its first 32 characters; blank text counts as absent.
std::optional<QString> shortName(const std::optional<QString>& raw)
{
    if (!raw)
        return std::nullopt;
    // Trimmed before the cut, so leading blanks do not use up part of the 32 characters.
    const QString trimmed = raw->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return prefixGraphemes(trimmed, 32);
}

// The elements when every one of them is an object.
std::optional<std::vector<json::KeyedDecoder>> listOfObjects(const json::Decoder& value)
{
    if (!value.raw().is_array())
        return std::nullopt;
    const json::UnkeyedDecoder array = value.array();
    std::vector<json::KeyedDecoder> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        const auto element = object(array.at(i));
        // A single element of another kind rejects the whole list. For the daily buckets that
        // means no history, for the credit rows an error snapshot.
        if (!element)
            return std::nullopt;
        out.push_back(*element);
    }
    return out;
}

// Applies a reader to a member that may be absent. Absent and unreadable end up as the same empty
// optional, so callers test once for both.
template <class T>
std::optional<T> flatten(const std::optional<json::Decoder>& value, std::optional<T> (*read)(const json::Decoder&))
{
    return value ? read(*value) : std::nullopt;
}

double clampedFraction(double value)
{
    // The negated comparison also sends NaN to 0. Otherwise -0.2 becomes 0, 0.42 stays and 1.3
    // becomes 1.
    if (!(value >= 0))
        return 0;
    return value > 1 ? 1 : value;
}

// ---- Usage windows ----

std::optional<CodexUsageHorizon> horizonOfMinutes(std::int64_t minutes)
{
    // Each horizon accepts a band around its nominal length: 300 minutes is five hours, 1440 a
    // day, 10080 a week and 43200 a month. The bands do not touch, so a length such as 600 minutes
    // belongs to no horizon and its window is dropped.
    if (minutes >= 240 && minutes <= 360)
        return CodexUsageHorizon::fiveHour;
    if (minutes >= 1200 && minutes <= 1800)
        return CodexUsageHorizon::today;
    if (minutes >= 8640 && minutes <= 20160)
        return CodexUsageHorizon::week;
    if (minutes >= 36000 && minutes <= 50000)
        return CodexUsageHorizon::month;
    return std::nullopt;
}

// Builds one window, or nothing when a value is missing or the length fits no horizon. With a
// reset at 1000000 and 300 minutes, the duration is 18000 and the start 982000; at 991000, 9000 of
// 18000 seconds have passed, an elapsed share of 0.5.
std::optional<CodexUsageWindow> readWindow(const json::KeyedDecoder& set, std::string_view key, std::int64_t now)
{
    const auto window = objectMember(set, key);
    if (!window)
        return std::nullopt;
    const auto usedPercent = flatten(member(*window, "usedPercent"), number);
    const auto minutes = flatten(member(*window, "windowDurationMins"), wholeNumber);
    const auto resetsAt = flatten(member(*window, "resetsAt"), wholeNumber);
    if (!usedPercent || !minutes || !resetsAt)
        return std::nullopt;
    const auto horizon = horizonOfMinutes(*minutes);
    if (!horizon)
        return std::nullopt;
    // The horizon test has already limited the minutes to 240 ... 50000, so this product cannot
    // overflow and the later division cannot be by zero. Keep it after that test.
    const std::int64_t duration = *minutes * 60; // at most 3 000 000
    // A start or an elapsed time beyond 64-bit seconds lies outside the model: no window.
    const auto start = checkedSub(*resetsAt, duration);
    if (!start)
        return std::nullopt;
    const auto sinceStart = checkedSub(now, *start);
    if (!sinceStart)
        return std::nullopt;

    CodexUsageWindow out;
    out.horizon = *horizon;
    out.usedFraction = clampedFraction(*usedPercent / 100);
    // A moment before the window's start gives a negative quotient, held at 0; one past the reset
    // gives more than 1, held at 1. The reset time itself is kept as received.
    out.observedElapsedFraction = clampedFraction(double(*sinceStart) / double(duration));
    out.resetAtEpochSeconds = *resetsAt;
    out.durationMinutes = *minutes;
    return out;
}

// "primary" then "secondary"; a horizon already held by an earlier window is not taken again.
QList<CodexUsageWindow> windowsOfSet(const json::KeyedDecoder& set, std::int64_t now)
{
    QList<CodexUsageWindow> windows;
    for (const std::string_view key : {std::string_view("primary"), std::string_view("secondary")}) {
        const auto window = readWindow(set, key, now);
        if (!window)
            continue;
        // "primary" is read first and so wins: with lengths of 300 and 320 minutes both are
        // five-hour windows, and the secondary one is dropped. A primary that could not be read
        // holds no horizon and does not block the secondary.
        const bool held = std::any_of(windows.cbegin(), windows.cend(),
                                      [&](const CodexUsageWindow& w) { return w.horizon == window->horizon; });
        if (!held)
            windows << *window;
    }
    return windows;
}

QList<CodexUsageWindow> mainWindows(const std::optional<json::KeyedDecoder>& result, std::int64_t now)
{
    if (!result)
        return {};
    // Once "rateLimits" is an object its windows are final, even when none of them could be read.
    // The "codex" entry is consulted only when that object is missing.
    if (const auto rateLimits = objectMember(*result, "rateLimits"))
        return windowsOfSet(*rateLimits, now);
    if (const auto byLimitId = objectMember(*result, "rateLimitsByLimitId")) {
        if (const auto codex = objectMember(*byLimitId, "codex"))
            return windowsOfSet(*codex, now);
    }
    return {};
}

QList<CodexUsageLimitWindow> limitWindows(const QList<CodexUsageWindow>& windows)
{
    QList<CodexUsageLimitWindow> out;
    for (const auto& w : windows)
        out << CodexUsageLimitWindow{w.horizon, w.usedFraction};
    return out;
}

// ---- Model-specific limit group ----

// Keys in ascending order of the code points of their canonical (NFC) forms.
std::vector<std::string> keysInCanonicalOrder(const json::KeyedDecoder& object)
{
    // The raw key is kept beside its canonical form because the later lookup in the object needs
    // the original bytes. Code points are compared instead of UTF-16 units, which would sort
    // characters above U+FFFF before those from U+E000 to U+FFFF.
    struct Key {
        std::string raw;
        QList<uint> canonical;
    };
    std::vector<Key> keys;
    for (auto& raw : object.keys()) {
        const QString canonical = QString::fromUtf8(raw.data(), qsizetype(raw.size())).normalized(QString::NormalizationForm_C);
        keys.push_back(Key{std::move(raw), canonical.toUcs4()});
    }
    // Keys that differ in bytes but share a canonical form compare equal; the stable sort leaves
    // them in the order in which the object listed them.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::lexicographical_compare(a.canonical.cbegin(), a.canonical.cend(), b.canonical.cbegin(),
                                            b.canonical.cend());
    });
    std::vector<std::string> out;
    out.reserve(keys.size());
    for (auto& key : keys)
        out.push_back(std::move(key.raw));
    return out;
}

// Returns the first entry, in canonical key order, that has a usable name, at least one readable
// window and a matching word. The fixed order keeps the choice from following the order of members
// in the result when several entries qualify.
std::optional<CodexUsageLimitGroup> sparkGroup(const std::optional<json::KeyedDecoder>& result, std::int64_t now)
{
    if (!result)
        return std::nullopt;
    const auto byLimitId = objectMember(*result, "rateLimitsByLimitId");
    if (!byLimitId)
        return std::nullopt;
    for (const std::string& key : keysInCanonicalOrder(*byLimitId)) {
        // This entry belongs to the main allowance, where mainWindows may already have used it.
        if (key == "codex")
            continue;
        const auto entry = objectMember(*byLimitId, key);
        if (!entry)
            continue;
        auto limitID = shortName(flatten(member(*entry, "limitId"), text));
        // The entry's key stands in when "limitId" is absent, is not text or is blank.
        if (!limitID)
            limitID = shortName(QString::fromUtf8(key.data(), qsizetype(key.size())));
        if (!limitID)
            continue;
        const QList<CodexUsageWindow> windows = windowsOfSet(*entry, now);
        // An entry without a usable window is passed over here, so a later matching one can still
        // be chosen.
        if (windows.isEmpty())
            continue;
        const auto displayName = shortName(flatten(member(*entry, "limitName"), text));
        // Identifier and name are searched together in lower case, so either may carry the word:
        // "abc" with the name "Spark" gives "abc spark". The search sees both after their cut to
        // 32 characters.
        const QString words = (displayName ? *limitID + u' ' + *displayName : *limitID).toLower();
        if (!words.contains(u"spark") && !words.contains(u"bengalfox"))
            continue;
        return CodexUsageLimitGroup{*limitID, displayName, limitWindows(windows)};
    }
    return std::nullopt;
}

// ---- Daily token history ----

std::int64_t floorDivide(std::int64_t a, std::int64_t b)
{
    // C++ division truncates toward zero, which would put moments before 1970 in the wrong day.
    // For -1 and 86400 the quotient is 0 with remainder -1 and opposite signs, so the result is
    // -1.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Start of the UTC day containing `epochSeconds`, or none beyond 64-bit seconds.
std::optional<std::int64_t> utcDayStart(std::int64_t epochSeconds)
{
    // Rounding down can pass the lowest 64-bit value close to that limit, hence the checked
    // product. For example, 90000 gives day 1 and a start of 86400, and -1 gives -86400.
    return checkedMul(floorDivide(epochSeconds, kSecondsPerDay), kSecondsPerDay);
}

// Reads "yyyy-MM-dd" as ICU's strict Gregorian parser in en_US_POSIX and UTC does, the whole text.
class CalendarDateParser {
public:
    CalendarDateParser()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd"),
                                                           icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) {
            // Without a format every dayStart call gives nothing, so the history stays empty
            // instead of failing.
            m_format.reset();
            return;
        }
        m_format->setTimeZone(*icu::TimeZone::getGMT());
        // Makes a day such as February 30 an error; a lenient calendar would roll it over into
        // March.
        m_format->setLenient(false);
    }

    // Seconds since the epoch of the start of the day, or none.
    std::optional<std::int64_t> dayStart(const QString& text) const
    {
        if (!m_format || text.isEmpty())
            return std::nullopt;
        const icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
        icu::ParsePosition position(0);
        const UDate date = m_format->parse(unicode, position);
        // ICU stops at the end of the pattern and leaves the rest unread, so "2024-05-01T00" would
        // parse with the index at 10. Requiring the index to reach the end refuses such text.
        if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length())
            return std::nullopt;
        // ICU dates are milliseconds held in a double. They are rounded down to seconds and then
        // aligned to the day start that dailyHistory's exact division needs.
        const auto seconds = int64FromDouble(std::floor(date / 1000.0));
        return seconds ? utcDayStart(*seconds) : std::nullopt;
    }

private:
    std::unique_ptr<icu::SimpleDateFormat> m_format;
};

// Maps buckets to day offsets relative to today in UTC, then scales their token counts to the
// largest one kept. A bucket with an unreadable date or count, or a negative count, is skipped on
// its own.
QList<CodexUsageDay> dailyHistory(const boost::json::value* accountUsageResult, std::int64_t now)
{
    if (!accountUsageResult)
        return {};
    const auto result = object(json::Decoder(*accountUsageResult));
    if (!result)
        return {};
    const auto bucketsValue = member(*result, "dailyUsageBuckets");
    const auto buckets = bucketsValue ? listOfObjects(*bucketsValue) : std::nullopt;
    if (!buckets)
        return {};
    const auto today = utcDayStart(now);
    if (!today)
        return {};

    const CalendarDateParser parser;
    // Keyed by day offset, so the days come out oldest first whatever order the buckets had, and
    // each offset appears once.
    std::map<std::int64_t, std::int64_t> tokensByOffset;
    for (const auto& bucket : *buckets) {
        const auto startDate = flatten(member(bucket, "startDate"), text);
        const auto tokens = flatten(member(bucket, "tokens"), wholeNumber);
        if (!startDate || !tokens)
            continue;
        const auto dayStart = parser.dayStart(*startDate);
        if (!dayStart)
            continue;
        const auto difference = checkedSub(*dayStart, *today);
        if (!difference || *tokens < 0)
            continue;
        const std::int64_t offset = *difference / kSecondsPerDay; // both are day starts: exact
        // -34 ... 0 is 35 days with today included. A bucket dated three days ago has a difference
        // of -259200 and an offset of -3; tomorrow's would be 1 and is dropped.
        if (offset < -34 || offset > 0)
            continue;
        tokensByOffset[offset] = *tokens; // a later bucket for the same day replaces the earlier
    }
    if (tokensByOffset.empty())
        return {};

    std::int64_t largest = 0;
    for (const auto& [offset, tokens] : tokensByOffset)
        largest = std::max(largest, tokens);
    // When all kept counts are 0 the divisor is 1, which gives shares of 0 instead of 0 / 0.
    // Counts of 50 and 200 give 0.25 and 1.
    const double divisor = largest < 1 ? 1.0 : double(largest);

    QList<CodexUsageDay> days;
    for (const auto& [offset, tokens] : tokensByOffset) {
        CodexUsageDay day;
        day.dayOffset = offset;
        day.actualFraction = double(tokens) / divisor;
        day.tokenCount = tokens;
        days << day;
    }
    return days;
}

// ---- Reset credits ----

constexpr std::int64_t kMaximumCredits = 10000;

// Keeps a row only when it is an available credit of the expected type with a grant time of 0 or
// later. Times are read as strict integers, so true is not taken for 1 second.
std::optional<CodexResetCredit> readCredit(const json::KeyedDecoder& entry)
{
    const auto resetType = flatten(member(entry, "resetType"), text);
    const auto status = flatten(member(entry, "status"), text);
    const auto grantedAt = flatten(member(entry, "grantedAt"), strictInteger);
    if (!resetType || *resetType != u"codexRateLimits" || !status || *status != u"available" || !grantedAt
        || *grantedAt < 0)
        return std::nullopt;
    const auto expiresAt = flatten(member(entry, "expiresAt"), strictInteger);
    // An expiry equal to the grant time is accepted. An absent, null or unreadable expiry leaves
    // the credit without one.
    if (expiresAt && *expiresAt < *grantedAt)
        return std::nullopt;
    CodexResetCredit credit;
    credit.grantedAtEpochSeconds = *grantedAt;
    credit.expiresAtEpochSeconds = expiresAt;
    return credit;
}

// Fills in what all outcomes share. The count and the rows are left to the caller, which sets them
// on current snapshots.
CodexResetCreditsSnapshot creditsSnapshot(CodexResetCreditsAvailability availability, std::int64_t now,
                                          std::optional<QString> message)
{
    CodexResetCreditsSnapshot snapshot;
    snapshot.generatedAtEpochSeconds = now;
    snapshot.availability = availability;
    snapshot.source = QStringLiteral("Codex");
    snapshot.message = std::move(message);
    return snapshot;
}

} // namespace

namespace codex_usage_snapshot {

CodexUsageSnapshot fromAppServerResults(const boost::json::value* rateLimitsResult,
                                        const boost::json::value* accountUsageResult,
                                        std::int64_t generatedAtEpochSeconds)
{
    const std::int64_t now = generatedAtEpochSeconds;
    const std::optional<json::KeyedDecoder> rateLimits =
        rateLimitsResult ? object(json::Decoder(*rateLimitsResult)) : std::nullopt;

    const QList<CodexUsageWindow> windows = mainWindows(rateLimits, now);
    const std::optional<CodexUsageLimitGroup> group = sparkGroup(rateLimits, now);
    const QList<CodexUsageDay> history = dailyHistory(accountUsageResult, now);

    // Any one of the three is enough for a current snapshot; a result with daily history alone is
    // still reported, with the message set below.
    if (windows.isEmpty() && !group && history.isEmpty())
        return CodexUsageSnapshot::unavailable(QStringLiteral("Codex did not return supported account usage data."), now);

    CodexUsageSnapshot snapshot;
    snapshot.windows = windows;
    snapshot.billingDays = history;
    snapshot.generatedAtEpochSeconds = now;
    snapshot.isSample = false;
    snapshot.availability = CodexUsageAvailability::current;
    snapshot.source = QStringLiteral("Codex account");
    if (windows.isEmpty())
        snapshot.message =
            QStringLiteral("The main allowance is unavailable; model-specific usage or daily token volume is live.");
    if (group)
        snapshot.rateLimitGroups << *group;
    // Derived from the same windows, so both lists agree in order, horizon and used share.
    snapshot.allowanceWindows = limitWindows(windows);
    return snapshot;
}

// needsSignIn recognizes the state by comparing with this exact text, so code that stores the
// message should take it from here.
QString signInRequiredText()
{
    return localizedText(u"Codex") + QStringLiteral(" \u00B7 ") + localizedText(u"Sign in");
}

bool needsSignIn(const CodexUsageSnapshot& usage)
{
    return usage.availability != CodexUsageAvailability::current && usage.message == signInRequiredText();
}

} // namespace codex_usage_snapshot

namespace codex_reset_credits_snapshot {

CodexResetCreditsSnapshot fromAppServerResult(const boost::json::value* rateLimitsResult,
                                              std::int64_t generatedAtEpochSeconds)
{
    using Availability = CodexResetCreditsAvailability;
    const std::int64_t now = generatedAtEpochSeconds;
    const std::optional<json::KeyedDecoder> result =
        rateLimitsResult ? object(json::Decoder(*rateLimitsResult)) : std::nullopt;
    if (!result)
        return creditsSnapshot(Availability::unavailable, now,
                               QStringLiteral("Waiting for Codex reset-credit availability."));
    // The member's state is judged before its content: absent and null are both unsupported but
    // carry different messages, and any other value that is not an object leaves the count empty
    // and ends as an error.
    const auto creditsMember = member(*result, "rateLimitResetCredits");
    if (!creditsMember)
        return creditsSnapshot(Availability::unsupported, now,
                               QStringLiteral("Reset Credits aren’t available in this version of Codex."));
    if (creditsMember->isNull())
        return creditsSnapshot(Availability::unsupported, now,
                               QStringLiteral("Reset credits are not supported for this Codex account."));

    const auto credits = object(*creditsMember);
    // The app-server names the count "availableCount"; "available" is read when that is absent.
    std::optional<json::Decoder> countMember;
    if (credits) {
        countMember = member(*credits, "availableCount");
        // The second name is tried only when the first is absent. An "availableCount" that is
        // present but unreadable is an error, not a reason to look further.
        if (!countMember)
            countMember = member(*credits, "available");
    }
    const auto available = flatten(countMember, strictInteger);
    // Accepts 0 ... 10000. Past this point the count exists, which also means that `credits` holds
    // an object, so it can be dereferenced below.
    if (!available || *available < 0 || *available > kMaximumCredits)
        return creditsSnapshot(Availability::error, now,
                               QStringLiteral("Codex returned unreadable reset-credit availability."));

    const auto rows = member(*credits, "credits");
    // A count without rows is a valid answer. The snapshot's rows stay unset, which is distinct
    // from an empty list of rows.
    if (!rows || rows->isNull()) {
        auto snapshot = creditsSnapshot(
            Availability::current, now,
            *available > 0 ? std::optional<QString>(
                                 QStringLiteral("The available count is live; detail rows were not provided."))
                           : std::nullopt);
        snapshot.availableCount = *available;
        return snapshot;
    }
    const auto entries = listOfObjects(*rows);
    if (!entries)
        return creditsSnapshot(Availability::error, now,
                               QStringLiteral("Codex returned unreadable reset-credit details."));

    QList<CodexResetCredit> kept;
    // Bounds the work on a long list: rows after the first 10000 are not looked at.
    const std::size_t limit = std::min<std::size_t>(entries->size(), std::size_t(kMaximumCredits));
    for (std::size_t i = 0; i < limit; ++i) {
        if (auto credit = readCredit((*entries)[i]))
            kept << *credit;
    }
    // More usable rows than the stated count contradict each other: a count of 2 with 3 kept rows
    // is an error. Fewer rows are accepted, and expirySummary reports the difference as credits
    // without details.
    if (*available < kept.size())
        return creditsSnapshot(Availability::error, now,
                               QStringLiteral("Codex returned inconsistent reset-credit availability."));
    auto snapshot = creditsSnapshot(Availability::current, now, std::nullopt);
    snapshot.availableCount = *available;
    snapshot.credits = kept;
    return snapshot;
}

} // namespace codex_reset_credits_snapshot

} // namespace velmora
