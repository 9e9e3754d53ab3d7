/*
 * Checks the usage window model: the share of a window that has elapsed, the pace caption built
 * from it, the split of a week into calendar-day segments, and the JSON form, equality and hash of
 * windows and limit groups. Most tests build a window with one helper, change one input and
 * compare with values worked out by hand. The segment tests go from a plain UTC week through
 * daylight saving changes and extreme inputs to a randomised check of the rules that must hold in
 * any zone. Captions depend on the language, so their test uses a fixture that replaces the
 * standard settings store.
 */
#include "VelmoraRelay/model/codex_usage_window.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "model/numeric_extremes.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <random>

using namespace velmora;

namespace {


// The used and observed shares are neighbouring doubles, so a swapped pair compiles without
// notice. Passing no minutes makes the observed share count as the elapsed share, while the
// segment code takes such a week as seven days.
CodexUsageWindow usageWindow(CodexUsageHorizon horizon, double used, double observed, std::int64_t reset,
                        std::optional<std::int64_t> minutes)
{
    CodexUsageWindow w;
    w.horizon = horizon;
    w.usedFraction = used;
    w.observedElapsedFraction = observed;
    w.resetAtEpochSeconds = reset;
    w.durationMinutes = minutes;
    return w;
}

// The text has to carry an offset or Z. Qt reads an ISO time without one as local time, which
// would tie the result to the machine's zone.
std::int64_t at(const char* isoWithOffset)
{
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(isoWithOffset), Qt::ISODate);
    EXPECT_TRUE(t.isValid()) << isoWithOffset;
    return t.toSecsSinceEpoch();
}

QByteArray writtenWindowJson(const boost::json::value& v)
{
    auto bytes = json::write(v);
    EXPECT_TRUE(bytes.has_value());
    // An empty array on failure avoids dereferencing a missing result, and the caller's comparison
    // then fails as well.
    return bytes ? *bytes : QByteArray();
}

// Hands the error back instead of asserting, so the failure tables can look at its kind and path.
template <class T>
Expected<T, json::DecodingError> read(const char* text)
{
    return json::decodeJson<T>(QByteArray(text));
}

// Puts a private settings store in a temporary directory in place of the standard one, so the
// caption language is fixed and settings outside the test are left alone.
class EnglishPaceText : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        DefaultsStore::overrideStandard(store);
        // Written only after the override is in place. If this fails the test body is skipped, but
        // TearDown still runs and removes the override.
        ASSERT_TRUE(store->set(QStringLiteral("appLanguage"), QStringLiteral("en")).has_value());
    }
    // Runs before the members are destroyed, so the override is gone before the temporary
    // directory is deleted.
    void TearDown() override { DefaultsStore::overrideStandard(nullptr); }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> store;
};

} // namespace

TEST(CodexUsageHorizonTest, RawValuesAreExact)
{
    // The order matters as much as the spelling, because the loop pairs each string with the case
    // at the same index.
    const char* raw[] = {"focus", "fiveHour", "today", "week", "month"};
    ASSERT_EQ(codex_usage_horizon::allCases().size(), 5);
    for (int i = 0; i < 5; ++i) {
        const auto h = codex_usage_horizon::allCases()[i];
        EXPECT_EQ(rawValue(h), QLatin1String(raw[i]));
        EXPECT_EQ(fromRawValue(std::type_identity<CodexUsageHorizon>{}, QString::fromLatin1(raw[i])), h);
    }
    // Matching is exact: a capital letter, a leading space or another spelling gives no value
    // instead of the nearest case.
    for (const char* bad : {"Week", "five_hour", "", " week", "5h"})
        EXPECT_FALSE(fromRawValue(std::type_identity<CodexUsageHorizon>{}, QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(usageWindow(CodexUsageHorizon::fiveHour, 0, 0, 0, {}).id(), QStringLiteral("fiveHour"));
}

TEST(CodexUsageWindowTest, ElapsedFraction)
{
    struct Case {
        const char* name;
        std::optional<std::int64_t> minutes;
        std::int64_t reset;
        std::int64_t t;
        // The fallback share. It differs from the calculated result in the rows that have one, so
        // a wrong choice of route shows up.
        double observed;
        double expected;
    };
    // The share is calculated only for 1 to 10080 minutes and a time before the reset. With 300
    // minutes and a reset at 100 000 the window starts at 82 000, so 94 000 gives 12 000 / 18 000.
    // Otherwise the observed share comes back untouched, even 1.7 or -0.3. A start that would fall
    // below the 64-bit range also uses the observed share, while a time far before a valid start
    // gives 0.
    const Case cases[] = {
        {"no duration keeps observed, unclamped", std::nullopt, 100'000, 94'000, 1.7, 1.7},
        {"zero minutes", 0, 100'000, 94'000, -0.3, -0.3},
        {"negative minutes", -5, 100'000, 94'000, 0.4, 0.4},
        {"more than a week", 10081, 100'000, 94'000, 0.4, 0.4},
        {"at reset", 300, 100'000, 100'000, 0.9, 0.9},
        {"after reset", 300, 100'000, 200'000, 0.9, 0.9},
        {"five hours, two thirds in", 300, 100'000, 94'000, 0.1, 12'000.0 / 18'000.0},
        {"at the start", 300, 100'000, 82'000, 0.1, 0},
        {"before the start", 300, 100'000, 0, 0.1, 0},
        {"one second before reset", 300, 100'000, 99'999, 0.1, 17'999.0 / 18'000.0},
        {"one minute window", 1, 100'000, 99'970, 0.1, 0.5},
        {"seven days exactly", 10080, 604'800, 302'400, 0.1, 0.5},
        {"far past time", 300, 100'000, kMin, 0.1, 0},
        {"start below the range", 300, kMin + 10, kMin, 0.6, 0.6},
        {"reset at the top of the range", 300, kMax, kMax - 9000, 0.1, 0.5},
    };
    for (const auto& c : cases) {
        const auto w = usageWindow(CodexUsageHorizon::fiveHour, 0.2, c.observed, c.reset, c.minutes);
        EXPECT_DOUBLE_EQ(w.elapsedFraction(c.t), c.expected) << c.name;
    }

    ManualClock clock(94'000'999); // 94 000.999 s is taken as 94 000
    EXPECT_DOUBLE_EQ(usageWindow(CodexUsageHorizon::fiveHour, 0, 0, 100'000, 300).elapsedFraction(clock),
                     12'000.0 / 18'000.0);
}

TEST_F(EnglishPaceText, PaceCaption)
{
    struct Case {
        double used;
        double elapsed;
        const char* expected;
    };
    // The caption is the difference of the shares in whole percentage points, not their ratio:
    // 0.43 against 0.40 is 3 points over. A gap of 0.4 points rounds to zero and reads as on pace.
    // A share that is not a number counts as 0, an infinite gap stops at the largest 64-bit number
    // in either direction, and two equal infinities read as on pace.
    const Case cases[] = {
        {0.43, 0.40, "3% OVER PACE"},
        {0.2, 0.5, "30% UNDER PACE"},
        {0.5, 0.504, "ON PACE"},
        {0.5, 0.496, "ON PACE"},
        {1.2, 0.1, "110% OVER PACE"},
        {0.0, 1.0, "100% UNDER PACE"},
        {kNaN, 0.25, "25% UNDER PACE"},
        {0.25, kNaN, "25% OVER PACE"},
        {kInf, 0.5, "9223372036854775807% OVER PACE"},
        {-kInf, 0.5, "9223372036854775807% UNDER PACE"},
        {kInf, kInf, "ON PACE"},
    };
    for (const auto& c : cases) {
        // Without a duration the observed share is the elapsed share.
        const auto w = usageWindow(CodexUsageHorizon::week, c.used, c.elapsed, 2'000'000'000, std::nullopt);
        // The time passed in has no influence here, since these windows have no duration.
        EXPECT_EQ(w.paceText(1'000), QString::fromUtf8(c.expected)) << c.used << " " << c.elapsed;
    }

    // At the clock's time: 2/3 elapsed of a five-hour window against 10% used.
    ManualClock clock(94'000'000);
    // 0.667 - 0.1 is 0.567, which rounds to 57. The observed share of 0 would have given "10% OVER
    // PACE".
    EXPECT_EQ(usageWindow(CodexUsageHorizon::fiveHour, 0.1, 0, 100'000, 300).paceText(clock), QStringLiteral("57% UNDER PACE"));
}

TEST(CodexUsageWindowTest, WeekInUtcHasEightSegments)
{
    const QTimeZone utc = QTimeZone::utc();
    // Seven days from noon to noon touch eight calendar dates, the first and the last only by
    // half.
    const std::int64_t reset = at("2024-01-08T12:00:00Z");
    const std::int64_t start = at("2024-01-01T12:00:00Z");
    // Used half: the usage mark falls on 2024-01-05 00:00, the start of the fifth segment.
    const auto w = usageWindow(CodexUsageHorizon::week, 0.5, 0, reset, std::nullopt);
    const std::int64_t now = at("2024-01-03T06:00:00Z");
    const auto segments = w.dailyBudgetSegments(now, utc);

    ASSERT_EQ(segments.size(), 8);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        EXPECT_EQ(s.index, i);
        EXPECT_EQ(s.calendarDayStartsAtEpochSeconds, at("2024-01-01T00:00:00Z") + i * 86'400);
        EXPECT_EQ(s.calendarDayEndsAtEpochSeconds - s.calendarDayStartsAtEpochSeconds, 86'400);
        EXPECT_EQ(s.id(), s.calendarDayStartsAtEpochSeconds);
        // Index 2 is January 3, the date that holds `now`. Only this segment carries a pace
        // marker, and 06:00 puts its elapsed share at a quarter.
        EXPECT_EQ(s.isCurrent, i == 2);
        EXPECT_EQ(s.paceMarkerBottomFraction.has_value(), i == 2);
        EXPECT_DOUBLE_EQ(s.elapsedFraction, i < 2 ? 1.0 : i == 2 ? 0.25 : 0.0) << i;
        // The mark lies exactly on a day boundary, so the four days before it are full and the
        // fifth is still empty; no day is partly filled.
        EXPECT_DOUBLE_EQ(s.usageFraction, i < 4 ? 1.0 : 0.0) << i;
        EXPECT_EQ(s.showsWindowStartBoundary, i == 0);
        EXPECT_EQ(s.showsWindowEndBoundary, i == 7);
    }
    EXPECT_EQ(segments[0].startsAtEpochSeconds, start);
    EXPECT_EQ(segments[0].endsAtEpochSeconds, at("2024-01-02T00:00:00Z"));
    // Positions are measured on the whole calendar day, not on the segment: a start at noon sits
    // at 0.5 and the day's end at 1.0. The last segment mirrors this, from 0.0 to 0.5.
    EXPECT_DOUBLE_EQ(segments[0].validStartBottomFraction, 0.5);
    EXPECT_DOUBLE_EQ(segments[0].validEndBottomFraction, 1.0);
    EXPECT_DOUBLE_EQ(segments[0].usageEndBottomFraction, 1.0);
    EXPECT_DOUBLE_EQ(*segments[2].paceMarkerBottomFraction, 0.25);
    EXPECT_DOUBLE_EQ(segments[3].usageEndBottomFraction, 1.0);
    EXPECT_DOUBLE_EQ(segments[4].usageEndBottomFraction, 0.0);
    EXPECT_EQ(segments[7].endsAtEpochSeconds, reset);
    EXPECT_DOUBLE_EQ(segments[7].validStartBottomFraction, 0.0);
    EXPECT_DOUBLE_EQ(segments[7].validEndBottomFraction, 0.5);

    // The same window drawn in Tokyo (UTC+9) has other day boundaries.
    const auto tokyo = w.dailyBudgetSegments(now, QTimeZone(QByteArrayLiteral("Asia/Tokyo")));
    ASSERT_FALSE(tokyo.isEmpty());
    // Noon UTC is 21:00 in Tokyo, still January 1, but that local day began at 15:00 UTC on
    // December 31.
    EXPECT_EQ(tokyo[0].calendarDayStartsAtEpochSeconds, at("2024-01-01T00:00:00+09:00"));
    // The zone moves the day boundaries only; the window's own start is the same instant.
    EXPECT_EQ(tokyo[0].startsAtEpochSeconds, start);
}

TEST(CodexUsageWindowTest, DaylightSavingDaysKeepTheirRealLength)
{
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    // A zone missing from the system's time zone data would be invalid and give no segments, so
    // stop here with a clear cause.
    ASSERT_TRUE(berlin.isValid());
    struct Case {
        const char* reset;
        const char* shortOrLongDay;
        std::int64_t dayLength;
        qsizetype segments;
        // Where the window starts within its first day: 23:00 gives 23/24, 01:00 gives 1/24.
        double firstStart;
    };
    const Case cases[] = {
        // 168 hours back from a midnight across a 23-hour day start at 23:00: 1 partial + 7 whole days.
        {"2024-04-03T00:00:00+02:00", "2024-03-31T00:00:00+01:00", 23 * 3600, 8, 23.0 / 24.0},
        // Across a 25-hour day they start at 01:00: 1 partial + 6 whole days.
        {"2024-10-30T00:00:00+01:00", "2024-10-27T00:00:00+02:00", 25 * 3600, 7, 1.0 / 24.0},
    };
    for (const auto& c : cases) {
        const auto w = usageWindow(CodexUsageHorizon::week, 0.3, 0, at(c.reset), 10080);
        // Ten seconds after the reset, so every segment must be fully elapsed and none current.
        const auto segments = w.dailyBudgetSegments(at(c.reset) + 10, berlin);
        ASSERT_EQ(segments.size(), c.segments) << c.reset;
        EXPECT_DOUBLE_EQ(segments.first().validStartBottomFraction, c.firstStart);
        // The reset falls on a midnight, so the last segment fills its day and no empty one
        // follows for the next date.
        EXPECT_EQ(segments.last().endsAtEpochSeconds, at(c.reset));
        EXPECT_TRUE(segments.last().showsWindowEndBoundary);
        EXPECT_DOUBLE_EQ(segments.last().validEndBottomFraction, 1.0);
        // Without this flag the length check would silently never run if no segment began on the
        // changed day.
        bool found = false;
        for (const auto& s : segments) {
            if (s.calendarDayStartsAtEpochSeconds == at(c.shortOrLongDay)) {
                found = true;
                EXPECT_EQ(s.calendarDayEndsAtEpochSeconds - s.calendarDayStartsAtEpochSeconds, c.dayLength);
                EXPECT_DOUBLE_EQ(s.validEndBottomFraction, 1.0);
            }
            EXPECT_FALSE(s.isCurrent); // now lies after the reset
            EXPECT_DOUBLE_EQ(s.elapsedFraction, 1.0);
        }
        EXPECT_TRUE(found) << c.reset;
    }
}

TEST(CodexUsageWindowTest, SegmentEdgeCases)
{
    const QTimeZone utc = QTimeZone::utc();
    const std::int64_t reset = at("2024-01-08T12:00:00Z");
    const auto base = usageWindow(CodexUsageHorizon::week, 0.5, 0, reset, std::nullopt);

    // Only the week horizon is split into days; the others return an empty list even with the same
    // reset and share.
    for (auto h : {CodexUsageHorizon::focus, CodexUsageHorizon::fiveHour, CodexUsageHorizon::today, CodexUsageHorizon::month}) {
        auto w = base;
        w.horizon = h;
        EXPECT_TRUE(w.dailyBudgetSegments(reset, utc).isEmpty()) << rawValue(h).toStdString();
    }
    // A default-constructed QTimeZone is invalid, and there are no local days to split by.
    EXPECT_TRUE(base.dailyBudgetSegments(reset, QTimeZone()).isEmpty());

    // Out-of-range used shares are placed as 0 or 1.
    const auto marks = [&](double used) {
        // Works on a copy, so `base` stays intact for the checks that follow.
        auto w = base;
        w.usedFraction = used;
        QList<double> out;
        for (const auto& s : w.dailyBudgetSegments(reset - 1, utc))
            out << s.usageFraction;
        return out;
    };
    EXPECT_EQ(marks(1.2), marks(1.0));
    EXPECT_EQ(marks(kInf), marks(1.0));
    EXPECT_EQ(marks(-0.1), marks(0.0));
    EXPECT_EQ(marks(kNaN), marks(0.0));
    // Guards the comparisons above: if the used share had no effect on the list, they would all
    // pass without proving anything.
    EXPECT_NE(marks(1.0), marks(0.0));

    // Before the whole window nothing has elapsed.
    for (const auto& s : base.dailyBudgetSegments(reset - 30 * 86'400, utc)) {
        EXPECT_DOUBLE_EQ(s.elapsedFraction, 0.0);
        EXPECT_FALSE(s.paceMarkerBottomFraction);
    }

    // Lengths below one second count as one second: a single one-second segment.
    for (std::int64_t minutes : {std::int64_t(0), std::int64_t(-7), kMin}) {
        auto w = base;
        w.durationMinutes = minutes;
        // The window is now the single second before the reset, so this `now` lies inside it, and
        // the one segment carries both boundaries.
        const auto segments = w.dailyBudgetSegments(reset - 1, utc);
        ASSERT_EQ(segments.size(), 1) << minutes;
        EXPECT_EQ(segments[0].startsAtEpochSeconds, reset - 1);
        EXPECT_TRUE(segments[0].isCurrent);
        EXPECT_TRUE(segments[0].showsWindowStartBoundary);
        EXPECT_TRUE(segments[0].showsWindowEndBoundary);
    }

    // Times at the ends of the 64-bit range give no segments rather than overflowing.
    struct Extreme {
        std::int64_t reset;
        std::optional<std::int64_t> minutes;
    };
    // Each pair breaks a different step: a reset at either end of the range, a duration whose
    // conversion to seconds overflows (kMax / 60 + 1 is the first such count), or a start that
    // drops below the range when a week is subtracted.
    for (const auto& e : {Extreme{kMax, std::nullopt}, Extreme{kMin, std::nullopt}, Extreme{reset, kMax},
                          Extreme{0, kMax / 60 + 1}, Extreme{kMin + 100, 10080}}) {
        auto w = base;
        w.resetAtEpochSeconds = e.reset;
        w.durationMinutes = e.minutes;
        EXPECT_TRUE(w.dailyBudgetSegments(0, utc).isEmpty()) << e.reset;
        EXPECT_TRUE(w.dailyBudgetSegments(kMax, utc).isEmpty());
    }

    // A runaway duration is cut off rather than walked day by day.
    auto huge = base;
    // About 763 million days. The seconds still fit in 64 bits, so only the segment limit ends the
    // walk.
    huge.durationMinutes = std::int64_t(1) << 40;
    EXPECT_EQ(huge.dailyBudgetSegments(reset, utc).size(), CodexUsageWindow::kMaximumDailyBudgetSegments);
}

// Whatever the window and the zone, the segments tile the window without gaps, in order.
TEST(CodexUsageWindowTest, SegmentsTileTheWindowInAnyZone)
{
    // A fixed seed gives the same generator sequence on each run, so a failing pass can be
    // repeated with the same build.
    std::mt19937_64 random(20240101);
    // The zones cover awkward cases: Kathmandu's offset includes 45 minutes, and São Paulo's past
    // clock changes fell at midnight, so some of its days do not begin at 00:00.
    QList<QTimeZone> zones = {QTimeZone::utc(), QTimeZone(QByteArrayLiteral("Europe/Berlin")),
                              QTimeZone(QByteArrayLiteral("America/New_York")),
                              QTimeZone(QByteArrayLiteral("Australia/Lord_Howe")),
                              QTimeZone(QByteArrayLiteral("Asia/Kathmandu")),
                              QTimeZone(QByteArrayLiteral("Pacific/Apia")),
                              QTimeZone(QByteArrayLiteral("America/Sao_Paulo"))};
    // The range begins early enough to include the date Apia skipped at the end of 2011.
    std::uniform_int_distribution<std::int64_t> resets(at("2011-01-01T00:00:00Z"), at("2026-01-01T00:00:00Z"));
    // Up to two weeks, twice the limit for a calculated elapsed share. Segments have to work
    // beyond that limit too.
    std::uniform_int_distribution<std::int64_t> minutes(1, 20160);
    // Reaches past both ends on purpose; it also places `now`, which can therefore lie before the
    // start or after the reset.
    std::uniform_real_distribution<double> share(-0.2, 1.2);
    for (int i = 0; i < 3000; ++i) {
        const QTimeZone& zone = zones[i % zones.size()];
        ASSERT_TRUE(zone.isValid()) << i;
        const auto w = usageWindow(CodexUsageHorizon::week, share(random), 0, resets(random),
                              i % 5 == 0 ? std::nullopt : std::optional<std::int64_t>(minutes(random)));
        // Repeats the model's rule that a week without a duration lasts 10080 minutes. If that
        // default changes, this must follow.
        const std::int64_t duration = w.durationMinutes.value_or(10080) * 60;
        const std::int64_t start = w.resetAtEpochSeconds - duration;
        const std::int64_t now = start + std::int64_t(share(random) * double(duration));
        const auto segments = w.dailyBudgetSegments(now, zone);
        ASSERT_FALSE(segments.isEmpty());
        EXPECT_EQ(segments.first().startsAtEpochSeconds, start);
        EXPECT_EQ(segments.last().endsAtEpochSeconds, w.resetAtEpochSeconds);
        int current = 0;
        for (qsizetype k = 0; k < segments.size(); ++k) {
            const auto& s = segments[k];
            EXPECT_EQ(s.index, k);
            // Strictly less: a window edge on a midnight must not leave an empty segment behind.
            EXPECT_LT(s.startsAtEpochSeconds, s.endsAtEpochSeconds);
            EXPECT_LE(s.calendarDayStartsAtEpochSeconds, s.startsAtEpochSeconds);
            EXPECT_LE(s.endsAtEpochSeconds, s.calendarDayEndsAtEpochSeconds);
            // Every day is 22 to 26 hours long (Lord Howe moves by half an hour, Apia skipped a date).
            const std::int64_t day = s.calendarDayEndsAtEpochSeconds - s.calendarDayStartsAtEpochSeconds;
            EXPECT_GE(day, 22 * 3600) << zone.id().toStdString() << " " << s.calendarDayStartsAtEpochSeconds;
            EXPECT_LE(day, 26 * 3600) << zone.id().toStdString() << " " << s.calendarDayStartsAtEpochSeconds;
            if (k > 0) {
                EXPECT_EQ(s.startsAtEpochSeconds, segments[k - 1].endsAtEpochSeconds);
                // The days must join as well as the segments, so a skipped date leaves no hole
                // between neighbours.
                EXPECT_EQ(s.calendarDayStartsAtEpochSeconds, segments[k - 1].calendarDayEndsAtEpochSeconds);
            }
            // An absent marker is replaced by 0, which passes, so only a marker that exists is
            // really tested.
            for (double f : {s.usageFraction, s.elapsedFraction, s.validStartBottomFraction, s.validEndBottomFraction,
                             s.usageEndBottomFraction, s.paceMarkerBottomFraction.value_or(0)}) {
                EXPECT_GE(f, 0.0);
                EXPECT_LE(f, 1.0);
            }
            current += s.isCurrent ? 1 : 0;
        }
        // The window includes its start but not its reset: a `now` inside it has exactly one
        // current segment, and at the reset itself there is none.
        EXPECT_EQ(current, now >= start && now < w.resetAtEpochSeconds ? 1 : 0);
    }
}

TEST(CodexUsageWindowTest, JsonForm)
{
    // The output is compared byte for byte, so key order counts. The observed share is written
    // under the key "elapsedFraction", and a missing duration leaves its key out instead of
    // writing null.
    const auto full = usageWindow(CodexUsageHorizon::week, 0.25, 0.5, 1'700'000'000, 10080);
    EXPECT_EQ(writtenWindowJson(json::encodeValue(full)),
              QByteArray(R"({"horizon":"week","usedFraction":0.25,"resetAtEpochSeconds":1700000000,)"
                         R"("durationMinutes":10080,"elapsedFraction":0.5})"));
    const auto bare = usageWindow(CodexUsageHorizon::fiveHour, 1, 0, -5, std::nullopt);
    EXPECT_EQ(writtenWindowJson(json::encodeValue(bare)),
              QByteArray(R"({"horizon":"fiveHour","usedFraction":1,"resetAtEpochSeconds":-5,"elapsedFraction":0})"));

    // The round trip goes through the JSON value, not its text. Both windows must survive it, the
    // one without a duration included.
    for (const auto& w : {full, bare}) {
        auto back = json::decodeValue<CodexUsageWindow>(json::encodeValue(w));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, w);
        EXPECT_EQ(qHash(*back, 7), qHash(w, 7));
    }

    // On reading, a null duration means the same as an absent one, and an unknown key such as
    // "other" is ignored.
    auto nullDuration = read<CodexUsageWindow>(
        R"({"horizon":"today","usedFraction":0.1,"resetAtEpochSeconds":9,"durationMinutes":null,"elapsedFraction":0.2,"other":[]})");
    ASSERT_TRUE(nullDuration.has_value());
    EXPECT_FALSE(nullDuration->durationMinutes);
    EXPECT_DOUBLE_EQ(nullDuration->observedElapsedFraction, 0.2);

    // Numbers that JSON cannot hold are written as shares that it can.
    const auto odd = usageWindow(CodexUsageHorizon::month, kNaN, kInf, 1, std::nullopt);
    EXPECT_EQ(writtenWindowJson(json::encodeValue(odd)),
              QByteArray(R"({"horizon":"month","usedFraction":0,"resetAtEpochSeconds":1,"elapsedFraction":1})"));
}

TEST(CodexUsageWindowTest, JsonFailures)
{
    using Kind = json::DecodingError::Kind;
    struct Case {
        const char* json;
        Kind kind;
        const char* path;
    };
    // The kind tells apart an absent key, a null where a value is required, a wrong type, and a
    // right type with an unusable value: 9.5 is a number but not a whole second, so it counts as
    // corrupted data. The member's own name, "observedElapsedFraction", does not stand in for the
    // JSON key.
    const Case cases[] = {
        {R"({"usedFraction":0.1,"resetAtEpochSeconds":9,"elapsedFraction":0.2})", Kind::keyNotFound, "horizon"},
        {R"({"horizon":"Week","usedFraction":0.1,"resetAtEpochSeconds":9,"elapsedFraction":0.2})", Kind::dataCorrupted, "horizon"},
        {R"({"horizon":"week","usedFraction":"0.1","resetAtEpochSeconds":9,"elapsedFraction":0.2})", Kind::typeMismatch, "usedFraction"},
        {R"({"horizon":"week","usedFraction":0.1,"resetAtEpochSeconds":9.5,"elapsedFraction":0.2})", Kind::dataCorrupted, "resetAtEpochSeconds"},
        {R"({"horizon":"week","usedFraction":0.1,"resetAtEpochSeconds":9,"observedElapsedFraction":0.2})", Kind::keyNotFound, "elapsedFraction"},
        {R"({"horizon":"week","usedFraction":0.1,"resetAtEpochSeconds":9,"elapsedFraction":null})", Kind::valueNotFound, "elapsedFraction"},
        {R"({"horizon":"week","usedFraction":0.1,"resetAtEpochSeconds":9,"durationMinutes":"x","elapsedFraction":0.2})", Kind::typeMismatch, "durationMinutes"},
        {R"([])", Kind::typeMismatch, ""},
    };
    for (const auto& c : cases) {
        auto r = read<CodexUsageWindow>(c.json);
        ASSERT_FALSE(r.has_value()) << c.json;
        EXPECT_EQ(r.error().kind(), c.kind) << c.json;
        EXPECT_EQ(r.error().path(), QLatin1String(c.path)) << c.json;
    }
}

TEST(CodexUsageLimitGroupTest, JsonFormAndFailures)
{
    // No display name is set at first, so its key must be left out; once set, it appears between
    // the id and the windows.
    CodexUsageLimitGroup group;
    group.limitID = QStringLiteral("codex");
    group.windows = {{CodexUsageHorizon::fiveHour, 0.5}, {CodexUsageHorizon::week, 0.125}};
    EXPECT_EQ(writtenWindowJson(json::encodeValue(group)),
              QByteArray(R"({"limitID":"codex","windows":[{"horizon":"fiveHour","usedFraction":0.5},)"
                         R"({"horizon":"week","usedFraction":0.125}]})"));
    group.displayName = QStringLiteral("GPT-5 Codex");
    EXPECT_EQ(writtenWindowJson(json::encodeValue(group)),
              QByteArray(R"({"limitID":"codex","displayName":"GPT-5 Codex","windows":[{"horizon":"fiveHour",)"
                         R"("usedFraction":0.5},{"horizon":"week","usedFraction":0.125}]})"));
    auto back = json::decodeValue<CodexUsageLimitGroup>(json::encodeValue(group));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, group);
    EXPECT_EQ(back->id(), QStringLiteral("codex"));

    struct Case {
        const char* json;
        const char* path;
    };
    // Errors inside the list carry the element's index and the field, so "windows[0].horizon" is
    // reported both when the horizon is absent and when its text is unknown.
    const Case cases[] = {
        {R"({"windows":[]})", "limitID"},
        {R"({"limitID":"a"})", "windows"},
        {R"({"limitID":"a","displayName":3,"windows":[]})", "displayName"},
        {R"({"limitID":"a","windows":[{"horizon":"week"}]})", "windows[0].usedFraction"},
        {R"({"limitID":"a","windows":[{"usedFraction":1}]})", "windows[0].horizon"},
        {R"({"limitID":"a","windows":[{"horizon":"hour","usedFraction":1}]})", "windows[0].horizon"},
    };
    for (const auto& c : cases) {
        auto r = read<CodexUsageLimitGroup>(c.json);
        ASSERT_FALSE(r.has_value()) << c.json;
        EXPECT_EQ(r.error().path(), QLatin1String(c.path)) << c.json;
    }
}

TEST(CodexUsageWindowTest, EqualityAndHashCoverEveryField)
{
    const auto base = usageWindow(CodexUsageHorizon::week, 0.25, 0.5, 100, 10080);
    auto negativeZero = base;
    negativeZero.usedFraction = 0;
    auto zero = negativeZero;
    // -0.0 and 0.0 compare equal but differ in their bits, so a hash over the raw bytes would
    // break the rule that equal values have equal hashes.
    negativeZero.usedFraction = -0.0;
    EXPECT_EQ(negativeZero, zero);
    EXPECT_EQ(qHash(negativeZero, 3), qHash(zero, 3));

    QList<CodexUsageWindow> changed;
    // One pass per field. A new field needs its own case and a higher bound here, or a comparison
    // that forgets it would go unnoticed.
    for (int field = 0; field < 5; ++field) {
        auto w = base;
        switch (field) {
        case 0: w.horizon = CodexUsageHorizon::month; break;
        case 1: w.usedFraction = 0.26; break;
        case 2: w.observedElapsedFraction = 0.4; break;
        case 3: w.resetAtEpochSeconds = 101; break;
        case 4: w.durationMinutes.reset(); break;
        }
        EXPECT_NE(w, base) << field;
        // Unequal values may in principle share a hash, so this holds for these fixed values and
        // seed 0, not as a general rule.
        EXPECT_NE(qHash(w, 0), qHash(base, 0)) << field;
    }
}
