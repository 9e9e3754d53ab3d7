/*
 * Checks the reading and writing of RFC 3339 timestamps and of the fixed-length HTTP date form
 * (IMF-fixdate) against tables of known moments. Parsed RFC 3339 text becomes whole seconds since
 * 1970 plus a non-negative nanosecond part, while the HTTP form yields seconds alone. Parsers
 * answer bad input with an empty optional, whereas writers clamp numbers outside years 0000 to
 * 9999. A last sweep compares the writers with Qt's calendar and feeds their output back to the
 * parsers.
 */
#include "VelmoraRelay/platform/rfc3339.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace velmora {
namespace {

// One input and its result; an empty optional means that the parser must refuse the text.
struct ReadCase {
    const char* text;
    std::optional<UtcTimestamp> expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. A failing case then shows its input text instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class Rfc3339Read : public ::testing::TestWithParam<ReadCase> {};

// Runs the same text through the QString and the byte overload, so the two cannot drift apart in
// what they accept.
TEST_P(Rfc3339Read, ReadsUtf16AndUtf8Alike)
{
    const ReadCase& c = GetParam();
    EXPECT_EQ(parseRfc3339(QString::fromUtf8(c.text)), c.expected);
    EXPECT_EQ(parseRfc3339(std::string_view(c.text)), c.expected);
}

// Converts to an empty optional of either result type, so the RFC 3339 and the HTTP date tables
// share it.
constexpr std::nullopt_t kNone = std::nullopt;

// An offset is subtracted from the local time: 02:00 on 2 January at +02:00 is midnight UTC,
// 86400. Likewise 00:30 on 1 March 2024 at +01:00 is 23:30 on 29 February. The parser's range is
// wider than the writers': an offset may carry the moment up to 23 h 59 min (86340 s) past the
// last writable second, and the result is kept, not clamped.
INSTANTIATE_TEST_SUITE_P(Valid, Rfc3339Read, ::testing::Values(
    ReadCase{"1970-01-01T00:00:00Z", UtcTimestamp{0, 0}},
    ReadCase{"1970-01-01T00:00:00.000Z", UtcTimestamp{0, 0}},
    ReadCase{"1970-01-02T00:00:00.750Z", UtcTimestamp{86400, 750'000'000}},
    ReadCase{"1970-01-02T02:00:00+02:00", UtcTimestamp{86400, 0}},
    ReadCase{"1969-12-31T23:59:59Z", UtcTimestamp{-1, 0}},
    // Before 1970 the seconds round down and the fraction stays positive.
    ReadCase{"1969-12-31T23:59:59.5Z", UtcTimestamp{-1, 500'000'000}},
    ReadCase{"1969-12-31T23:59:59.999999999Z", UtcTimestamp{-1, 999'999'999}},
    // The examples of RFC 3339 section 5.8.
    ReadCase{"1985-04-12T23:20:50.52Z", UtcTimestamp{482196050, 520'000'000}},
    ReadCase{"1996-12-19T16:39:57-08:00", UtcTimestamp{851042397, 0}},
    ReadCase{"1937-01-01T12:00:27.87+00:20", UtcTimestamp{-1041337173, 870'000'000}},
    // Lower-case separator and zone letter; "-00:00" means UTC.
    ReadCase{"2026-01-05t00:00:00z", UtcTimestamp{1767571200, 0}},
    ReadCase{"2026-01-05T00:00:00-00:00", UtcTimestamp{1767571200, 0}},
    // Fraction digits past nanoseconds are truncated, never rounded up into the next second.
    ReadCase{"2026-01-05T00:00:00.000000001Z", UtcTimestamp{1767571200, 1}},
    ReadCase{"2026-01-05T00:00:00.9999999999999Z", UtcTimestamp{1767571200, 999'999'999}},
    ReadCase{"2026-01-05T00:00:00.1+00:00", UtcTimestamp{1767571200, 100'000'000}},
    // Leap days.
    ReadCase{"2024-02-29T12:00:00Z", UtcTimestamp{1709208000, 0}},
    ReadCase{"2000-02-29T00:00:00Z", UtcTimestamp{951782400, 0}},
    // Offsets that move the moment across midnight, a month end, a leap day and a year end.
    ReadCase{"2024-03-01T00:30:00+01:00", UtcTimestamp{1709249400, 0}},
    ReadCase{"2023-12-31T23:30:00-01:00", UtcTimestamp{1704069000, 0}},
    ReadCase{"2024-03-01T00:00:00+23:59", UtcTimestamp{1709251200 - 86340, 0}},
    // The 32-bit boundary and the ends of the four-digit years.
    ReadCase{"2038-01-19T03:14:08Z", UtcTimestamp{2147483648, 0}},
    ReadCase{"0000-01-01T00:00:00Z", UtcTimestamp{kMinWritableEpochSeconds, 0}},
    ReadCase{"0000-01-01T00:00:00+01:00", UtcTimestamp{kMinWritableEpochSeconds - 3600, 0}},
    ReadCase{"9999-12-31T23:59:59.999Z", UtcTimestamp{kMaxWritableEpochSeconds, 999'000'000}},
    ReadCase{"9999-12-31T23:59:59-23:59", UtcTimestamp{kMaxWritableEpochSeconds + 86340, 0}}));

// The whole text must match, so a trailing space, newline or second zone letter is refused, as is
// any leading character. Day limits follow the Gregorian rule: 1900 and 2100 divide by 100 but not
// by 400 and have no 29 February, unlike 2000 in the valid table.
INSTANTIATE_TEST_SUITE_P(Invalid, Rfc3339Read, ::testing::Values(
    ReadCase{"", kNone},
    ReadCase{"2024-01-01", kNone},
    ReadCase{"2024-01-01T00:00:00", kNone},         // offset required
    ReadCase{"2024-01-01T00:00:00.5", kNone},
    ReadCase{"2024-01-01 00:00:00Z", kNone},        // no space separator
    ReadCase{"2024-01-01_00:00:00Z", kNone},
    ReadCase{"2024-01-01T00:00Z", kNone},           // seconds required
    ReadCase{"2024-1-01T00:00:00Z", kNone},
    ReadCase{"24-01-01T00:00:00Z", kNone},
    ReadCase{"12024-01-01T00:00:00Z", kNone},
    ReadCase{"+2024-01-01T00:00:00Z", kNone},
    ReadCase{"20240101T000000Z", kNone},            // basic format is not RFC 3339
    ReadCase{"2024-00-10T00:00:00Z", kNone},
    ReadCase{"2024-13-10T00:00:00Z", kNone},
    ReadCase{"2024-01-00T00:00:00Z", kNone},
    ReadCase{"2024-01-32T00:00:00Z", kNone},
    ReadCase{"2024-04-31T00:00:00Z", kNone},
    ReadCase{"2023-02-29T00:00:00Z", kNone},
    ReadCase{"1900-02-29T00:00:00Z", kNone},
    ReadCase{"2100-02-29T00:00:00Z", kNone},
    ReadCase{"2024-01-01T24:00:00Z", kNone},
    ReadCase{"2024-01-01T23:60:00Z", kNone},
    ReadCase{"2016-12-31T23:59:60Z", kNone},        // leap seconds are not representable
    ReadCase{"2024-01-01T00:00:61Z", kNone},
    ReadCase{"2024-01-01T00:00:00.Z", kNone},       // a fraction needs a digit
    ReadCase{"2024-01-01T00:00:00,5Z", kNone},
    ReadCase{"2024-01-01T00:00:00+24:00", kNone},
    ReadCase{"2024-01-01T00:00:00+01:60", kNone},
    ReadCase{"2024-01-01T00:00:00+0100", kNone},
    ReadCase{"2024-01-01T00:00:00+01", kNone},
    ReadCase{"2024-01-01T00:00:00+1:00", kNone},
    ReadCase{"2024-01-01T00:00:00+01:00Z", kNone},
    ReadCase{"2024-01-01T00:00:00ZZ", kNone},
    ReadCase{"2024-01-01T00:00:00UTC", kNone},
    ReadCase{"2024-01-01T00:00:00Z ", kNone},
    ReadCase{" 2024-01-01T00:00:00Z", kNone},
    ReadCase{"2024-01-01T00:00:00Z\n", kNone},
    ReadCase{"2024-01-01T00:00:00 Z", kNone},
    ReadCase{"2024-01-01T-1:00:00Z", kNone},
    ReadCase{"\xEF\xBC\x92" "024-01-01T00:00:00Z", kNone}, // full-width digit two
    ReadCase{"2024-01-01T00:00:00\xE2\x80\x8BZ", kNone}));  // zero-width space

TEST(Rfc3339Read, EmbeddedNulIsRefused)
{
    // The explicit length of 21 keeps the NUL after the 20 visible characters. Without it the
    // string would end at the NUL and be a valid timestamp.
    const std::string text("2024-01-01T00:00:00Z\0", 21);
    EXPECT_EQ(parseRfc3339(std::string_view(text)), std::nullopt);
    EXPECT_EQ(parseRfc3339(QString::fromUtf8(text.data(), qsizetype(text.size()))), std::nullopt);
}

// The derived values join the seconds and the fraction again, which is easy to get wrong before
// 1970, where the seconds are negative and the fraction is positive.
TEST(Rfc3339Read, DerivedForms)
{
    const auto t = parseRfc3339(u"1969-12-31T23:59:59.250Z");
    ASSERT_TRUE(t);
    // Stored as -1 s and 250,000,000 ns: -1000 + 250 = -750 ms.
    EXPECT_EQ(t->epochMilliseconds(), -750);
    EXPECT_DOUBLE_EQ(t->epochSecondsDouble(), -0.75);

    // The latest moment the syntax can express to the millisecond: the last writable second, moved
    // 86340 s later by the westward offset.
    const auto late = parseRfc3339(u"9999-12-31T23:59:59.999-23:59");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->epochMilliseconds(), (kMaxWritableEpochSeconds + 86340) * 1000 + 999);
}

// One moment with its expected RFC 3339 and HTTP date texts.
struct WriteCase {
    std::int64_t epoch;
    const char* seconds;
    const char* imf;
};

class TimeWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TimeWrite, WritesBothForms)
{
    const WriteCase& c = GetParam();
    EXPECT_EQ(formatRfc3339(c.epoch), QString::fromLatin1(c.seconds));
    EXPECT_EQ(formatImfFixdate(c.epoch), QString::fromLatin1(c.imf));
}

// The extremes show that clamping happens before any calendar arithmetic could overflow.
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// Negative inputs test the rounding of days and weekdays: -1 belongs to the day before the epoch,
// a Wednesday, not to Thursday 1 January. The HTTP form is clamped along with the other, so its
// weekday is that of the clamped date.
INSTANTIATE_TEST_SUITE_P(Table, TimeWrite, ::testing::Values(
    WriteCase{0, "1970-01-01T00:00:00Z", "Thu, 01 Jan 1970 00:00:00 GMT"},
    WriteCase{-1, "1969-12-31T23:59:59Z", "Wed, 31 Dec 1969 23:59:59 GMT"},
    WriteCase{784111777, "1994-11-06T08:49:37Z", "Sun, 06 Nov 1994 08:49:37 GMT"},
    WriteCase{951782400, "2000-02-29T00:00:00Z", "Tue, 29 Feb 2000 00:00:00 GMT"},
    WriteCase{-2203891200, "1900-03-01T00:00:00Z", "Thu, 01 Mar 1900 00:00:00 GMT"},
    WriteCase{2147483648, "2038-01-19T03:14:08Z", "Tue, 19 Jan 2038 03:14:08 GMT"},
    WriteCase{kMinWritableEpochSeconds, "0000-01-01T00:00:00Z", "Sat, 01 Jan 0000 00:00:00 GMT"},
    WriteCase{kMaxWritableEpochSeconds, "9999-12-31T23:59:59Z", "Fri, 31 Dec 9999 23:59:59 GMT"},
    // Out of range: clamped to the ends of the four-digit years.
    WriteCase{kMaxWritableEpochSeconds + 1, "9999-12-31T23:59:59Z", "Fri, 31 Dec 9999 23:59:59 GMT"},
    WriteCase{kInt64Max, "9999-12-31T23:59:59Z", "Fri, 31 Dec 9999 23:59:59 GMT"},
    WriteCase{kInt64Min, "0000-01-01T00:00:00Z", "Sat, 01 Jan 0000 00:00:00 GMT"}));

// Milliseconds round down to a second and leave a remainder from 0 to 999: -1001 is -2 s + 999 ms,
// hence 23:59:58.999. Clamping at the top gives .999, the last millisecond of year 9999, and at
// the bottom .000.
TEST(Rfc3339Write, Milliseconds)
{
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    const Case cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1, "1970-01-01T00:00:00.001Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {-1000, "1969-12-31T23:59:59.000Z"},
        {-1001, "1969-12-31T23:59:58.999Z"},
        {1767571200123, "2026-01-05T00:00:00.123Z"},
        {kInt64Max, "9999-12-31T23:59:59.999Z"},
        {kInt64Min, "0000-01-01T00:00:00.000Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatRfc3339Milliseconds(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

// The calendar arithmetic against QDateTime in UTC (which has no year 0, hence from year 1), and
// reading back what was written, over the whole writable range.
TEST(Rfc3339, AgreesWithQDateTimeAndRoundTrips)
{
    // 0001-01-01T00:00:00Z, the earliest moment at which both calendars can be compared.
    const std::int64_t firstYearOne = -62135596800;
    // 3,200,407 s: 37 days, one hour and seven seconds, so successive samples differ in date and
    // time of day.
    const std::int64_t step = 86400 * 37 + 3607; // wanders through days, hours and seconds
    int checked = 0;
    for (std::int64_t t = firstYearOne; t <= kMaxWritableEpochSeconds; t += step) {
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc());
        const QString text = formatRfc3339(t);
        // Assertions that end the test, because one calendar error could otherwise be reported for
        // thousands of samples.
        ASSERT_EQ(text, utc.toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'")) << t;
        ASSERT_EQ(parseRfc3339(text), (UtcTimestamp{t, 0})) << t;

        const QString imf = formatImfFixdate(t);
        // The C locale gives English day names whatever the machine's language. The rest of the
        // text is covered by reading it back below.
        ASSERT_EQ(imf.left(3), QLocale::c().dayName(utc.date().dayOfWeek(), QLocale::ShortFormat)) << t;
        ASSERT_EQ(parseImfFixdate(imf), t) << t;
        ++checked;
    }
    // Guards against a sweep that passes because it hardly ran; the range and step give about
    // 98,600 samples.
    EXPECT_GT(checked, 70000);
}

// The expected value is plain seconds, since this form has no fraction and its zone is fixed.
struct ImfCase {
    const char* text;
    std::optional<std::int64_t> expected;
};

// Shows the input text in failure messages, like the overload for the RFC 3339 cases.
void PrintTo(const ImfCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ImfRead : public ::testing::TestWithParam<ImfCase> {};

TEST_P(ImfRead, ReadsUtf16AndUtf8Alike)
{
    const ImfCase& c = GetParam();
    EXPECT_EQ(parseImfFixdate(QString::fromUtf8(c.text)), c.expected);
    EXPECT_EQ(parseImfFixdate(std::string_view(c.text)), c.expected);
}

// The form is fixed to the character: case, single spaces, two-digit day, four-digit year and GMT
// all count. The weekday is checked against the date, so 6 November 1994, a Sunday, is refused
// when labelled Mon. Leap seconds and hour 24 are refused here too.
INSTANTIATE_TEST_SUITE_P(Table, ImfRead, ::testing::Values(
    ImfCase{"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
    ImfCase{"Thu, 01 Jan 1970 00:00:00 GMT", 0},
    ImfCase{"Wed, 31 Dec 1969 23:59:59 GMT", -1},
    ImfCase{"Thu, 29 Feb 2024 23:30:00 GMT", 1709249400},
    ImfCase{"Mon, 06 Nov 1994 08:49:37 GMT", kNone},  // wrong weekday
    ImfCase{"sun, 06 Nov 1994 08:49:37 GMT", kNone},
    ImfCase{"Sun, 06 nov 1994 08:49:37 GMT", kNone},
    ImfCase{"Sun, 06 Nov 1994 08:49:37 gmt", kNone},
    ImfCase{"Sun, 06 Nov 1994 08:49:37 UTC", kNone},
    ImfCase{"Sun, 06 Nov 1994 08:49:37 +0000", kNone},
    ImfCase{"Sun, 6 Nov 1994 08:49:37 GMT", kNone},
    ImfCase{"Sun,  06 Nov 1994 08:49:37 GMT", kNone},
    ImfCase{"Sun, 06 Nov 94 08:49:37 GMT", kNone},
    ImfCase{"Sunday, 06-Nov-94 08:49:37 GMT", kNone}, // obsolete RFC 850 form
    ImfCase{"Sun Nov  6 08:49:37 1994", kNone},       // obsolete asctime form
    ImfCase{"Sun, 06 Nov 1994 08:49:37 GMT ", kNone},
    ImfCase{"Sun, 06 Nov 1994 08:49 GMT", kNone},
    ImfCase{"Wed, 29 Feb 2023 00:00:00 GMT", kNone},
    ImfCase{"Sun, 06 Nov 1994 24:00:00 GMT", kNone},
    ImfCase{"Sat, 31 Dec 2016 23:59:60 GMT", kNone},
    ImfCase{"", kNone}));

} // namespace
} // namespace velmora
