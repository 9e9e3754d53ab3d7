/*
 * Checks what is shown for a usage window at a fixed moment: relative ages, the update time, the
 * ratio of used share to elapsed share with its wording, and the built-in sample snapshot. Two
 * helpers build windows for the two routes to an elapsed share, worked out from reset and duration
 * or taken as stored, and the pace table sends both through the same four functions. Texts depend
 * on the application language, so each test holds a language scope object while it asks for them.
 * Time comes in as seconds or from a manual clock, never from the system.
 */
#include "VelmoraRelay/model/codex_usage_sample.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/codex_usage_time_texts.h"
#include "VelmoraRelay/platform/clock.h"

#include "application_language_scope.h"
#include "english_language_scope.h"
#include "model/numeric_extremes.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace velmora;

namespace {

constexpr std::int64_t kTextsNow = 1'700'000'000; // 2023-11-14T22:13:20Z

// A one-hour window that has run for `elapsedSeconds` at kNow.
CodexUsageWindow hourWindow(double used, std::int64_t elapsedSeconds)
{
    CodexUsageWindow w;
    w.horizon = CodexUsageHorizon::focus;
    w.usedFraction = used;
    // A decoy: with a duration present the share must come from the reset time. For 900 s elapsed
    // that is 900 / 3600 = 0.25, so a use of 0.5 gives a ratio of 2.0; reading this 0.5 instead
    // would give 1.0.
    w.observedElapsedFraction = 0.5;
    w.durationMinutes = 60;
    w.resetAtEpochSeconds = kTextsNow - elapsedSeconds + 3600;
    return w;
}

// A window without a duration, whose stored share is the elapsed share.
CodexUsageWindow storedWindow(double used, double elapsed)
{
    CodexUsageWindow w;
    w.horizon = CodexUsageHorizon::week;
    w.usedFraction = used;
    w.observedElapsedFraction = elapsed;
    // Any reset in the future will do, because without a duration it has no part in the elapsed
    // share.
    w.resetAtEpochSeconds = kTextsNow + 1000;
    return w;
}

} // namespace

TEST(RelativeAgoTextTest, Boundaries)
{
    test_support::EnglishLanguageScope english;
    // Each row is measured from 1000, and units are cut off rather than rounded: 4599 is 3599 s
    // later and still "59m ago", 4600 is a full hour. A time before 1000 reads as "just now".
    const struct {
        std::int64_t to;
        const char* text;
    } rows[] = {
        {1000, "just now"}, {1059, "just now"}, {1060, "1m ago"}, {4599, "59m ago"},  {4600, "1h ago"},
        {87399, "23h ago"}, {87400, "1d ago"},  {999, "just now"}, {-5000, "just now"}, {1000 + 86400 * 1000, "1000d ago"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(relativeAgoText(1000, row.to), QLatin1String(row.text)) << row.to;
    // Differences beyond 64 bits saturate rather than wrap into the past.
    EXPECT_EQ(relativeAgoText(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()),
              u"106751991167300d ago");
    // The opposite extreme stays negative, so it falls under the same rule as any time that runs
    // backwards.
    EXPECT_EQ(relativeAgoText(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()),
              u"just now");
}

TEST(UpdatedAtTextTest, FieldsInTheLanguagesOrderAndTheGivenZone)
{
    // The same instant, 22:13:20 UTC, moves to another date in some zones: Tokyo is nine hours
    // ahead, which makes it 07:13:20 on the 15th.
    const struct {
        const char* language;
        QTimeZone zone;
        const char* text;
    } rows[] = {
        // English uses the 12-hour cycle; the hour keeps two digits and the day period is left out.
        {"en", QTimeZone::utc(), "UPDATED NOV 14, 10:13:20"},
        {"en", QTimeZone("Asia/Tokyo"), "UPDATED NOV 15, 07:13:20"},
        {"en", QTimeZone("America/Los_Angeles"), "UPDATED NOV 14, 02:13:20"},
        {"en", QTimeZone(5 * 3600 + 1800), "UPDATED NOV 15, 03:43:20"},
        {"vi", QTimeZone::utc(), "CẬP NHẬT 22:13:20 14 THG 11"},
    };
    for (const auto& row : rows) {
        // Built inside the loop so that the row's language is in place before its text is
        // requested; the object is destroyed at the end of each pass.
        test_support::ApplicationLanguageScope language(QString::fromLatin1(row.language));
        EXPECT_EQ(updatedAtText(kTextsNow, row.zone), QString::fromUtf8(row.text)) << row.language << " " << row.zone.id().constData();
    }
}

TEST(UpdatedAtTextTest, JapaneseOrderAndDigits)
{
    test_support::ApplicationLanguageScope japanese(QStringLiteral("ja"));
    EXPECT_EQ(updatedAtText(kTextsNow, QTimeZone::utc()), u"更新 11月14日 22:13:20");
}

TEST(PaceRatioTest, RatiosAndTexts)
{
    test_support::EnglishLanguageScope english;
    // The ratio is used share over elapsed share, and the budget text gives its distance from
    // 100%: 0.2 / (1440 / 3600) = 0.5 leaves "50% to spare". With no elapsed time, a negative or
    // non-finite input, or a quotient that overflows such as 1e300 / 1e-300, there is no ratio and
    // all three texts switch to their waiting form together.
    const struct {
        const char* name;
        CodexUsageWindow window;
        // Written as the same division the code performs where the result has no short decimal
        // form, as in 0.1 / 0.049, because the comparison below is exact.
        std::optional<double> ratio;
        const char* ratioText;
        const char* budget;
        const char* projection;
    } rows[] = {
        {"twice the pace", hourWindow(0.5, 900), 2.0, "200%", "100% over budget", "At your current average pace"},
        {"half the pace", hourWindow(0.2, 1440), 0.5, "50%", "50% to spare", "At your current average pace"},
        {"on pace", hourWindow(0.4, 1440), 1.0, "100%", "0% to spare", "At your current average pace"},
        {"nothing used yet", hourWindow(0, 1800), 0.0, "0%", "100% to spare", "At your current average pace"},
        {"negative zero counts as zero", hourWindow(-0.0, 1800), 0.0, "0%", "100% to spare",
         "At your current average pace"},
        {"not started", hourWindow(0.3, 0), std::nullopt, "—", "Waiting for elapsed time",
         "An estimate appears once this window has started."},
        {"start ahead", hourWindow(0.3, -600), std::nullopt, "—", "Waiting for elapsed time",
         "An estimate appears once this window has started."},
        {"negative use", hourWindow(-0.1, 1800), std::nullopt, "—", "Waiting for elapsed time",
         "An estimate appears once this window has started."},
        {"use not a number", hourWindow(kNaN, 1800), std::nullopt, "—", "Waiting for elapsed time",
         "An estimate appears once this window has started."},
        {"infinite use", hourWindow(kInf, 1800), std::nullopt, "—", "Waiting for elapsed time",
         "An estimate appears once this window has started."},
        {"stored elapsed not a number", storedWindow(0.3, kNaN), std::nullopt, "—", "Waiting for elapsed time",
         "An estimate appears once this window has started."},
        {"stored elapsed infinite", storedWindow(0.3, kInf), std::nullopt, "—", "Waiting for elapsed time",
         "An estimate appears once this window has started."},
        {"ratio overflows", storedWindow(1e300, 1e-300), std::nullopt, "—", "Waiting for elapsed time",
         "An estimate appears once this window has started."},
        // 2.5 and 97.5 are exact: halves round to even.
        {"ties to even", hourWindow(0.0125, 1800), 0.025, "2%", "98% to spare", "At your current average pace"},
        {"ties to even above one", hourWindow(0.0625, 1800), 0.125, "12%", "88% to spare",
         "At your current average pace"},
        {"grouped percentage", storedWindow(12.345, 1), 12.345, "1,234%", "1,134% over budget",
         "At your current average pace"},
        {"early", storedWindow(0.1, 0.049), 0.1 / 0.049, "204%", "104% over budget",
         "Early estimate · current average pace"},
        {"no longer early", storedWindow(0.1, 0.05), 2.0, "200%", "100% over budget", "At your current average pace"},
    };
    for (const auto& row : rows) {
        // Compares optionals: an empty one equals only another empty one, so a missing ratio
        // cannot pass as 0.
        EXPECT_EQ(codex_usage_window::paceRatio(row.window, kTextsNow), row.ratio) << row.name;
        EXPECT_EQ(codex_usage_window::paceRatioText(row.window, kTextsNow), QString::fromUtf8(row.ratioText)) << row.name;
        EXPECT_EQ(codex_usage_window::budgetText(row.window, kTextsNow), QString::fromUtf8(row.budget)) << row.name;
        // The wording turns on the elapsed share alone: 0.049 is still early, 0.05 is not.
        EXPECT_EQ(codex_usage_window::projectionText(row.window, kTextsNow), QString::fromUtf8(row.projection)) << row.name;
    }
}

TEST(PaceRatioTest, NumbersFollowTheApplicationLanguage)
{
    test_support::ApplicationLanguageScope vietnamese(QStringLiteral("vi"));
    const auto w = storedWindow(12.345, 1);
    // Vietnamese groups thousands with a dot, so this is one thousand two hundred and thirty-four
    // percent, not a decimal fraction.
    EXPECT_EQ(codex_usage_window::paceRatioText(w, kTextsNow), u"1.234%");
    // The Vietnamese text, filled with Vietnamese digits and grouping.
    EXPECT_EQ(codex_usage_window::budgetText(w, kTextsNow), u"vượt ngân sách 1.134%");
}

TEST(PaceRatioTest, ReadsTheInjectedClock)
{
    test_support::EnglishLanguageScope english;
    // Rounding up instead would make 901 s elapsed and a ratio just under 2, which the exact
    // comparison below would reject.
    ManualClock clock(kTextsNow * 1000 + 999); // whole seconds, truncated
    const auto w = hourWindow(0.5, 900);
    EXPECT_EQ(codex_usage_window::paceRatio(w, clock), 2.0);
    EXPECT_EQ(codex_usage_window::budgetText(w, clock), u"100% over budget");
    // The window itself is unchanged; only the clock moves. 1800 of 3600 s have now passed, so 0.5
    // / 0.5 = 1.
    clock.advance(std::chrono::seconds(900)); // now half the hour has passed
    EXPECT_EQ(codex_usage_window::paceRatio(w, clock), 1.0);
    EXPECT_EQ(codex_usage_window::paceRatioText(w, clock), u"100%");
    EXPECT_EQ(codex_usage_window::projectionText(w, clock), u"At your current average pace");
    // The window began 900 s before kTextsNow, so this sets the clock back to a point inside it,
    // with 100 / 3600, about 0.028, elapsed.
    clock.setNowEpochMilliseconds((kTextsNow - 900 + 100) * 1000); // 100 s into the window: under 5%
    EXPECT_EQ(codex_usage_window::projectionText(w, clock), u"Early estimate · current average pace");
}

TEST(CodexUsageSampleTest, LaidOutAroundNow)
{
    test_support::EnglishLanguageScope english;
    const auto s = codex_usage_snapshot::sample(kTextsNow);
    // Each reset offset is the part of the duration still to run: for the focus window 3600 * (1 -
    // 0.35) = 2340 s. The today row is 29375, although 86400 * 0.34 is 29376 in exact arithmetic,
    // so the expected value is the whole second below.
    const struct {
        CodexUsageHorizon horizon;
        double used;
        double elapsed;
        std::int64_t minutes;
        std::int64_t resetOffset;
    } rows[] = {
        {CodexUsageHorizon::focus, 0.24, 0.35, 60, 2340},
        {CodexUsageHorizon::fiveHour, 0.43, 0.60, 300, 7200},
        {CodexUsageHorizon::today, 0.58, 0.66, 1440, 29375},
        {CodexUsageHorizon::week, 0.48, 0.57, 10080, 260064},
        {CodexUsageHorizon::month, 0.35, 0.45, 43200, 1425600},
    };
    // Fatal checks, since the loop below indexes both lists and would read past the end of a
    // shorter one.
    ASSERT_EQ(s.windows.size(), 5);
    ASSERT_EQ(s.allowanceWindows.size(), 5);
    for (qsizetype i = 0; i < 5; ++i) {
        const auto& w = s.windows[i];
        EXPECT_EQ(w.horizon, rows[i].horizon);
        EXPECT_EQ(w.usedFraction, rows[i].used);
        EXPECT_EQ(w.observedElapsedFraction, rows[i].elapsed);
        EXPECT_EQ(w.durationMinutes, rows[i].minutes);
        EXPECT_EQ(w.resetAtEpochSeconds, kTextsNow + rows[i].resetOffset) << i;
        // The allowance list repeats horizon and used share in the same order as the windows, so
        // one index serves both.
        EXPECT_EQ(s.allowanceWindows[i], (CodexUsageLimitWindow{rows[i].horizon, rows[i].used}));
    }
    ASSERT_EQ(s.billingDays.size(), 35);
    // Days run from oldest to newest and end with today at offset 0, which makes 35 entries from
    // -34.
    EXPECT_EQ(s.billingDays.first().dayOffset, -34);
    EXPECT_EQ(s.billingDays.first().actualFraction, 0.24);
    EXPECT_EQ(s.billingDays[15].actualFraction, 0.83);
    EXPECT_EQ(s.billingDays.last().dayOffset, 0);
    EXPECT_EQ(s.billingDays.last().actualFraction, 0.58);
    for (const auto& day : s.billingDays) {
        EXPECT_FALSE(day.recommendedFraction);
        EXPECT_FALSE(day.tokenCount);
    }
    EXPECT_EQ(s.generatedAtEpochSeconds, kTextsNow);
    EXPECT_TRUE(s.isSample);
    EXPECT_EQ(s.availability, CodexUsageAvailability::current);
    // Asked at the moment of generation, the effective state equals the stored one.
    EXPECT_EQ(s.effectiveAvailability(kTextsNow), CodexUsageAvailability::current);
    EXPECT_EQ(s.source, u"Preview");
    EXPECT_EQ(s.message, u"Sample data");
    EXPECT_TRUE(s.rateLimitGroups.isEmpty());
    EXPECT_TRUE(s.quotaWindows.isEmpty());
    EXPECT_FALSE(s.workValue);
    EXPECT_FALSE(s.activityQuotaLabelsCompacted);
    // The sample's own windows give it a pace: the week window is on its stored share.
    EXPECT_NEAR(s.windows[3].elapsedFraction(kTextsNow), 0.57, 1e-6);
}
