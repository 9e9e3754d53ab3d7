/*
 * Converts between date texts and epoch seconds with integer arithmetic on day counts. The readers
 * walk the text once with a Cursor, fill a Fields, check its ranges and only then compute seconds
 * through daysFromCivil(). The writers clamp the moment, split it with breakDown(), which goes
 * back through civilFromDays(), and append fixed-width digits. The public readers forward to
 * templates, so UTF-16 and UTF-8 input follow the same steps. No state is kept between calls.
 */
#include "VelmoraRelay/platform/rfc3339.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace velmora {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

constexpr bool isLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must already be 1 to 12, because it indexes the table.
constexpr int daysInMonth(std::int64_t year, int month)
{
    constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[std::size_t(month - 1)];
}

// Days since 1970-01-01 of a proleptic Gregorian date (valid for any year that fits).
constexpr std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day is the last day of its year.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too: year -1 gives era -1 and yearOfEra 399, never a negative
    // yearOfEra.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Month lengths from March on follow a pattern of 153 days per five months: 1 March gives 0, 1
    // April (153 + 2) / 5 = 31, 1 May 61.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01.
    // For that date: era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

// Inverse of daysFromCivil(), using the same March-based years and 400-year eras.
constexpr CivilDate civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes
    // 146096 - 100 + 4 - 1 = 145999 and so year 399; a plain division would give 400.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
// Ties the header's range constants to the calendar arithmetic, so a change to either that breaks
// the match fails to compile.
static_assert(daysFromCivil(0, 1, 1) * kSecondsPerDay == kMinWritableEpochSeconds);
static_assert(daysFromCivil(10000, 1, 1) * kSecondsPerDay - 1 == kMaxWritableEpochSeconds);

constexpr std::int64_t floorDiv(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    // C++ division truncates toward zero, so a negative value with a remainder needs one less:
    // second -1 is on day -1, not day 0.
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// 0 = Sunday.
constexpr int weekdayFromDays(std::int64_t days)
{
    // Day 0 was a Thursday, hence the 4. The floor keeps earlier days in 0 to 6: day -5 gives -1 +
    // 7 = 6, a Saturday.
    return int(days + 4 - floorDiv(days + 4, 7) * 7);
}

constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads fixed-width ASCII decimal fields out of UTF-16 or UTF-8 text. Any non-ASCII code unit is
// simply "not a digit" and "not the expected character".
template <typename Char>
class Cursor {
public:
    Cursor(const Char* data, std::size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_pos == m_size; }
    std::size_t remaining() const { return m_size - m_pos; }

    // Reads exactly `count` digits. On failure neither the position nor `out` changes.
    bool digits(int count, int& out)
    {
        if (remaining() < std::size_t(count))
            return false;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const auto c = m_data[m_pos + std::size_t(i)];
            if (c < Char('0') || c > Char('9'))
                return false;
            value = value * 10 + int(c - Char('0'));
        }
        m_pos += std::size_t(count);
        out = value;
        return true;
    }

    bool literal(char expected) { return literalOneOf(expected, expected); }

    bool literalOneOf(char first, char second)
    {
        if (atEnd())
            return false;
        const auto c = m_data[m_pos];
        if (c != Char(first) && c != Char(second))
            return false;
        ++m_pos;
        return true;
    }

    // Consumes the text only on a full match, which lets oneOf() try the next name from the same
    // position.
    bool word(const char* expected)
    {
        const std::size_t length = std::char_traits<char>::length(expected);
        if (remaining() < length)
            return false;
        for (std::size_t i = 0; i < length; ++i) {
            if (m_data[m_pos + i] != Char(expected[i]))
                return false;
        }
        m_pos += length;
        return true;
    }

    // Index of the first of `names` found here (and consumed), or -1.
    template <std::size_t N>
    int oneOf(const std::array<const char*, N>& names)
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (word(names[i]))
                return int(i);
        }
        return -1;
    }

    bool peekDigit() const
    {
        return !atEnd() && m_data[m_pos] >= Char('0') && m_data[m_pos] <= Char('9');
    }

    // Does no bounds or digit check; call it only after peekDigit() returned true.
    int takeDigit() { return int(m_data[m_pos++] - Char('0')); }

private:
    const Char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

struct Fields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

bool fieldsInRange(const Fields& f)
{
    // The month is tested before the day because daysInMonth() indexes by it. Hour, minute and
    // second need no lower bound, since digits() yields no negative number.
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= daysInMonth(f.year, f.month)
        && f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

std::int64_t epochSecondsOf(const Fields& f)
{
    return daysFromCivil(f.year, f.month, f.day) * kSecondsPerDay + f.hour * 3600 + f.minute * 60
        + f.second;
}

template <typename Char>
std::optional<UtcTimestamp> parseRfc3339Impl(const Char* data, std::size_t size)
{
    Cursor<Char> in(data, size);
    Fields f;
    // Each read starts where the one before it ended, and && stops at the first mismatch.
    if (!(in.digits(4, f.year) && in.literal('-') && in.digits(2, f.month) && in.literal('-')
          && in.digits(2, f.day) && in.literalOneOf('T', 't') && in.digits(2, f.hour)
          && in.literal(':') && in.digits(2, f.minute) && in.literal(':')
          && in.digits(2, f.second))) {
        return std::nullopt;
    }

    std::int32_t nanoseconds = 0;
    if (in.literal('.')) {
        if (!in.peekDigit())
            return std::nullopt;
        int kept = 0;
        while (in.peekDigit()) {
            const int digit = in.takeDigit();
            // Digits past the ninth are consumed but not stored, which also keeps the value within
            // 32 bits.
            if (kept < 9) {
                nanoseconds = nanoseconds * 10 + digit;
                ++kept;
            }
        }
        // Scales a short fraction to nanoseconds: ".5" is read as 5 and multiplied by ten eight
        // times, giving 500000000.
        for (; kept < 9; ++kept)
            nanoseconds *= 10;
    }

    int offsetSeconds = 0;
    if (!in.literalOneOf('Z', 'z')) {
        int sign = 0;
        if (in.literal('+'))
            sign = 1;
        else if (in.literal('-'))
            sign = -1;
        else
            return std::nullopt;
        int offsetHours = 0;
        int offsetMinutes = 0;
        if (!(in.digits(2, offsetHours) && in.literal(':') && in.digits(2, offsetMinutes)))
            return std::nullopt;
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // "+02:00" gives 7200, which is subtracted below. The result may therefore lie outside the
        // writable range: 0000-01-01T00:00:00+01:00 is 3600 seconds before its start.
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }

    if (!in.atEnd() || !fieldsInRange(f))
        return std::nullopt;

    // Local time = UTC + offset.
    return UtcTimestamp{epochSecondsOf(f) - offsetSeconds, nanoseconds};
}

template <typename Char>
std::optional<std::int64_t> parseImfFixdateImpl(const Char* data, std::size_t size)
{
    Cursor<Char> in(data, size);
    Fields f;
    // The index is comparable with weekdayFromDays() because kDayNames also starts at Sunday.
    const int weekday = in.oneOf(kDayNames);
    if (weekday < 0 || !in.word(", ") || !in.digits(2, f.day) || !in.literal(' '))
        return std::nullopt;
    const int monthIndex = in.oneOf(kMonthNames);
    if (monthIndex < 0)
        return std::nullopt;
    f.month = monthIndex + 1;
    if (!(in.literal(' ') && in.digits(4, f.year) && in.literal(' ') && in.digits(2, f.hour)
          && in.literal(':') && in.digits(2, f.minute) && in.literal(':')
          && in.digits(2, f.second) && in.word(" GMT") && in.atEnd())) {
        return std::nullopt;
    }
    // The range check comes first, so the weekday is computed only for a real date; a 31 February
    // would otherwise count as a day in March.
    if (!fieldsInRange(f) || weekdayFromDays(daysFromCivil(f.year, f.month, f.day)) != weekday)
        return std::nullopt;
    return epochSecondsOf(f);
}

struct Broken {
    CivilDate date;
    int hour;
    int minute;
    int second;
    int weekday;
};

Broken breakDown(std::int64_t epochSeconds)
{
    // Keeps the year within 0 to 9999, which the four-digit year field relies on.
    epochSeconds = std::clamp(epochSeconds, kMinWritableEpochSeconds, kMaxWritableEpochSeconds);
    const std::int64_t days = floorDiv(epochSeconds, kSecondsPerDay);
    // As the day was rounded down, this is 0 to 86399 even before 1970: second -1 gives 86399, or
    // 23:59:59.
    const int secondOfDay = int(epochSeconds - days * kSecondsPerDay);
    return {civilFromDays(days), secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60,
            weekdayFromDays(days)};
}

// Appends `value` as exactly `width` decimal digits (value is known to fit).
void appendDigits(QString& out, std::int64_t value, int width)
{
    // `width` may be at most 8. Digits are filled from the right, so 7 with width 2 becomes "07",
    // and digits beyond the width would be dropped.
    char buffer[8];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(QLatin1StringView(buffer, width));
}

QString formatRfc3339Impl(std::int64_t epochSeconds, std::optional<int> milliseconds)
{
    const Broken b = breakDown(epochSeconds);
    QString out;
    out.reserve(24);
    appendDigits(out, b.date.year, 4);
    out.append(u'-');
    appendDigits(out, b.date.month, 2);
    out.append(u'-');
    appendDigits(out, b.date.day, 2);
    out.append(u'T');
    appendDigits(out, b.hour, 2);
    out.append(u':');
    appendDigits(out, b.minute, 2);
    out.append(u':');
    appendDigits(out, b.second, 2);
    if (milliseconds) {
        out.append(u'.');
        appendDigits(out, *milliseconds, 3);
    }
    out.append(u'Z');
    return out;
}

} // namespace

std::optional<UtcTimestamp> parseRfc3339(QStringView text)
{
    return parseRfc3339Impl(text.utf16(), std::size_t(text.size()));
}

std::optional<UtcTimestamp> parseRfc3339(std::string_view text)
{
    return parseRfc3339Impl(text.data(), text.size());
}

QString formatRfc3339(std::int64_t epochSeconds)
{
    return formatRfc3339Impl(epochSeconds, std::nullopt);
}

QString formatRfc3339Milliseconds(std::int64_t epochMilliseconds)
{
    // Clamp in milliseconds first so that the clamped ends keep a consistent fraction.
    constexpr std::int64_t kMinMs = kMinWritableEpochSeconds * 1000;
    // The extra 999 keeps the whole last second writable, up to "9999-12-31T23:59:59.999Z".
    constexpr std::int64_t kMaxMs = kMaxWritableEpochSeconds * 1000 + 999;
    epochMilliseconds = std::clamp(epochMilliseconds, kMinMs, kMaxMs);
    // Rounding down leaves a remainder of 0 to 999, as the three-digit field needs: -1 ms splits
    // into second -1 and 999 ms.
    const std::int64_t seconds = floorDiv(epochMilliseconds, 1000);
    return formatRfc3339Impl(seconds, int(epochMilliseconds - seconds * 1000));
}

std::optional<std::int64_t> parseImfFixdate(QStringView text)
{
    return parseImfFixdateImpl(text.utf16(), std::size_t(text.size()));
}

std::optional<std::int64_t> parseImfFixdate(std::string_view text)
{
    return parseImfFixdateImpl(text.data(), text.size());
}

QString formatImfFixdate(std::int64_t epochSeconds)
{
    const Broken b = breakDown(epochSeconds);
    QString out;
    out.reserve(29);
    out.append(QLatin1StringView(kDayNames[std::size_t(b.weekday)]));
    out.append(QLatin1StringView(", "));
    appendDigits(out, b.date.day, 2);
    out.append(u' ');
    // Months count from 1 and the table from 0; breakDown() yields only months 1 to 12.
    out.append(QLatin1StringView(kMonthNames[std::size_t(b.date.month - 1)]));
    out.append(u' ');
    appendDigits(out, b.date.year, 4);
    out.append(u' ');
    appendDigits(out, b.hour, 2);
    out.append(u':');
    appendDigits(out, b.minute, 2);
    out.append(u':');
    appendDigits(out, b.second, 2);
    out.append(QLatin1StringView(" GMT"));
    return out;
}

} // namespace velmora
