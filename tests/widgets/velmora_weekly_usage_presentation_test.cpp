/*
 * Follows a Codex usage snapshot into the weekly widget's percentage, status line, spoken text and
 * tone, and checks how a widget's dimensions turn into font sizes and spacing. The helpers build
 * snapshots relative to kNow, and the tests hand the same kNow to make(), so ages and elapsed
 * shares do not depend on the real clock. Allowance and window are set separately, because the
 * percentage comes from the first and the pace from the second. Texts are compared literally in
 * English unless a test switches the language.
 */
#include "VelmoraRelay/widgets/velmora_summary_widget_metrics.h"
#include "VelmoraRelay/widgets/velmora_weekly_usage_presentation.h"

#include "support/language_scope.h"
#include "widgets/widget_test_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using velmora::test_support::LanguageTest;

namespace {


// The default of 10080 minutes is seven days (7 × 24 × 60). Together with the reset time it fixes
// when the week began, which the pace needs.
CodexUsageWindow weekWindow(double used, std::int64_t resetAt, std::optional<std::int64_t> minutes = 10080)
{
    CodexUsageWindow w;
    w.horizon = CodexUsageHorizon::week;
    w.usedFraction = used;
    w.resetAtEpochSeconds = resetAt;
    w.durationMinutes = minutes;
    return w;
}

// A week that started 3.5 days ago: half of it has elapsed.
CodexUsageSnapshot usage(std::optional<double> allowanceUsed, std::optional<double> windowUsed,
                         CodexUsageAvailability availability = CodexUsageAvailability::current)
{
    CodexUsageSnapshot s;
    // Two hours before kNow, the source of the "2H AGO" in the expected texts.
    s.generatedAtEpochSeconds = kNow - 7200;
    s.availability = availability;
    // An absent argument leaves the list empty, which is a different case from 0 used: the first
    // gives no percentage, the second 100 percent remaining.
    if (allowanceUsed)
        s.allowanceWindows.append({CodexUsageHorizon::week, *allowanceUsed});
    if (windowUsed)
        s.windows.append(weekWindow(*windowUsed, kNow + 302400));
    return s;
}

} // namespace

TEST(WeeklyUsagePresentation, RemainingPercentRoundsHalvesAwayAndNeverClampsAbove)
{
    // The result is (1 - used) × 100, rounded to a whole number with a floor at 0. So 0.375 leaves
    // 62.5 and gives 63, 0.005 leaves 99.5 and gives 100, and 1.2 leaves -20 and gives 0. A
    // negative share passes 100: -0.1 gives 110. Not-a-number gives 0.
    const struct {
        double used;
        std::int64_t remaining;
    } rows[] = {
        {0.375, 63}, {1.2, 0}, {-0.1, 110}, {0, 100}, {1, 0}, {0.004, 100}, {0.005, 100}, {0.994, 1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(velmora_weekly_usage::remainingPercent(row.used), row.remaining) << row.used;
}

// Builds on LanguageTest because the expected strings depend on the chosen language.
class WeeklyUsageTexts : public LanguageTest {};

TEST_F(WeeklyUsageTexts, PresentationOfEveryState)
{
    CodexUsageSnapshot pastReset = usage(0.4, 0.5);
    pastReset.windows[0].resetAtEpochSeconds = kNow - 1; // a current snapshot whose week has reset
    // Unavailable and error drop the window and the percentage although their snapshots carry 0.2
    // for both. Without an allowance, a stale snapshot keeps its window while a current one loses
    // it. Pace is the used share less the elapsed half: 0.7 - 0.5 reads as 20% over, and 0.5 - 0.5
    // as on pace.
    const struct {
        const char* what;
        std::optional<CodexUsageSnapshot> usage;
        bool hasWindow;
        std::optional<std::int64_t> remaining;
        QString status;
        QString spoken;
    } rows[] = {
        {"no snapshot", std::nullopt, false, std::nullopt, "WAITING FOR MAC DATA", "waiting for usage from your computer"},
        {"unavailable", usage(0.2, 0.2, CodexUsageAvailability::unavailable), false, std::nullopt,
         "WAITING FOR MAC DATA", "waiting for usage from your computer"},
        {"error", usage(0.2, 0.2, CodexUsageAvailability::error), false, std::nullopt, "COULDN’T LOAD USAGE",
         "couldn’t load usage from your computer"},
        {"stale with allowance", usage(0.375, 0.5, CodexUsageAvailability::stale), true, 63, "LAST KNOWN · 2H AGO",
         "Last known · 2h ago, 63 percent remaining"},
        {"stale without allowance", usage(std::nullopt, 0.5, CodexUsageAvailability::stale), true, std::nullopt,
         "LAST KNOWN · 2H AGO", "weekly usage is unavailable"},
        {"current, week reset passed", pastReset, true, 60, "LAST KNOWN · 2H AGO",
         "Last known · 2h ago, 60 percent remaining"},
        {"no week allowance", usage(std::nullopt, 0.5), false, std::nullopt, "WEEKLY DATA UNAVAILABLE",
         "weekly usage is unavailable"},
        {"no week window", usage(0.25, std::nullopt), false, 75, "RESET TIME UNAVAILABLE",
         "75 percent remaining, reset timing unavailable"},
        {"over pace", usage(0.7, 0.7), true, 30, "20% OVER PACE", "30 percent remaining, 20% over pace"},
        {"on pace", usage(0.5, 0.5), true, 50, "ON PACE", "50 percent remaining, on pace"},
    };
    for (const auto& row : rows) {
        const auto p = VelmoraWeeklyUsagePresentation::make(row.usage, kNow);
        EXPECT_EQ(p.window.has_value(), row.hasWindow) << row.what;
        EXPECT_EQ(p.remainingPercent, row.remaining) << row.what;
        EXPECT_EQ(p.status, row.status) << row.what;
        EXPECT_EQ(p.accessibilityValue, row.spoken) << row.what;
    }
    // The remaining share comes from the allowance, the pace from the usage window.
    EXPECT_EQ(VelmoraWeeklyUsagePresentation::make(usage(0.1, 0.9), kNow).remainingPercent, 90);
    // Whole presentations are compared, so the 0.3 shares of an unavailable snapshot must leave no
    // trace in any compared field.
    EXPECT_EQ(VelmoraWeeklyUsagePresentation::make(std::nullopt, kNow),
              VelmoraWeeklyUsagePresentation::make(usage(0.3, 0.3, CodexUsageAvailability::unavailable), kNow));
}

TEST_F(WeeklyUsageTexts, StatusLineShortFormsOnlyOnTheSmallSize)
{
    // The English status acts as the lookup key. A status without a short form, such as a pace
    // text with its number, passes through unchanged, while the waiting text is reworded even on
    // the medium size.
    const struct {
        QString status;
        QString small;
        QString medium;
    } rows[] = {
        {"WAITING FOR MAC DATA", "Awaiting this PC", "WAITING FOR COMPUTER DATA"},
        {"WEEKLY DATA UNAVAILABLE", "No weekly data", "WEEKLY DATA UNAVAILABLE"},
        {"RESET TIME UNAVAILABLE", "No reset time", "RESET TIME UNAVAILABLE"},
        {"COULDN’T LOAD USAGE", "Usage unavailable", "COULDN’T LOAD USAGE"},
        {"12% OVER PACE", "12% OVER PACE", "12% OVER PACE"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(velmora_weekly_usage::statusText(row.status, VelmoraHomeWidgetSize::small), row.small);
        EXPECT_EQ(velmora_weekly_usage::statusText(row.status, VelmoraHomeWidgetSize::medium), row.medium);
        EXPECT_EQ(velmora_weekly_usage::statusText(row.status, VelmoraHomeWidgetSize::extraLarge), row.medium);
    }
    // Has to come after the English rows, since lookups from here on answer in Japanese. The
    // checks ask just for a text other than the English one, so a translation can be reworded
    // without touching this test.
    choose(QStringLiteral("ja"));
    EXPECT_NE(velmora_weekly_usage::statusText(QStringLiteral("RESET TIME UNAVAILABLE"), VelmoraHomeWidgetSize::medium),
              QStringLiteral("RESET TIME UNAVAILABLE"));
    EXPECT_NE(velmora_weekly_usage::statusText(QStringLiteral("RESET TIME UNAVAILABLE"), VelmoraHomeWidgetSize::small),
              QStringLiteral("No reset time"));
}

TEST_F(WeeklyUsageTexts, StatusToneAndValueText)
{
    using Tone = velmora_weekly_usage::StatusTone;
    // The same kNow goes into both calls. A later time in the second would raise the elapsed share
    // above one half and shift the boundary between the two pace tones.
    const auto tone = [](const CodexUsageSnapshot& s) {
        return velmora_weekly_usage::statusTone(VelmoraWeeklyUsagePresentation::make(s, kNow), kNow);
    };
    EXPECT_EQ(tone(usage(0.5, 0.5)), Tone::onPace);     // equal to the elapsed half
    EXPECT_EQ(tone(usage(0.5, 0.51)), Tone::overPace);  // above it
    EXPECT_EQ(tone(usage(0.5, 0.2)), Tone::onPace);     // below it
    EXPECT_EQ(tone(usage(0.5, std::nullopt)), Tone::secondary); // a percentage, but no window
    // 0.93 of the allowance used leaves 7 percent; the window's 0.5 has no part in this text.
    EXPECT_EQ(velmora_weekly_usage::valueText(VelmoraWeeklyUsagePresentation::make(usage(0.93, 0.5), kNow)),
              QStringLiteral("7%"));
    // A missing percentage shows a dash, so it cannot be mistaken for 0%.
    EXPECT_EQ(velmora_weekly_usage::valueText(VelmoraWeeklyUsagePresentation::make(std::nullopt, kNow)),
              QStringLiteral("—"));
}

TEST(SummaryWidgetMetrics, FactorsOfTheUnitPerSize)
{
    using S = VelmoraHomeWidgetSize;
    // The unit is the smaller of width and height: 170 for 364 × 170, but 364 for 364 × 382. A
    // dimension that is zero, negative or not a number is replaced before that choice, so a small
    // widget of 0 × 100 still gets the unit 100. At 0.25 × 0.5 the unit is raised to 1 and the
    // factors themselves come out. The header size stays at 11 or 13 whatever the unit.
    const struct {
        S size;
        double width, height;
        VelmoraSummaryWidgetMetrics expected;
    } rows[] = {
        {S::small, 170, 170, {false, 11, 0.29 * 170, 0.075 * 170, 0.065 * 170, 0.035 * 170}},
        {S::medium, 364, 170, {true, 11, 0.38 * 170, 0.08 * 170, 0.07 * 170, 0.055 * 170}},
        {S::large, 364, 382, {false, 13, 0.31 * 364, 0.055 * 364, 0.045 * 364, 0.04 * 364}},
        {S::extraLarge, 762, 382, {true, 13, 0.34 * 382, 0.055 * 382, 0.045 * 382, 0.055 * 382}},
        // Not positive: the size's default dimension.
        {S::small, 0, 100, {false, 11, 0.29 * 100, 0.075 * 100, 0.065 * 100, 0.035 * 100}},
        {S::extraLarge, -5, 0, {true, 13, 0.34 * 382, 0.055 * 382, 0.045 * 382, 0.055 * 382}},
        {S::medium, std::nan(""), 300, {true, 11, 0.38 * 300, 0.08 * 300, 0.07 * 300, 0.055 * 300}},
        // The unit never drops below 1.
        {S::large, 0.25, 0.5, {false, 13, 0.31, 0.055, 0.045, 0.04}},
    };
    for (const auto& row : rows) {
        const auto m = VelmoraSummaryWidgetMetrics::make(row.size, row.width, row.height);
        EXPECT_EQ(m.isWide, row.expected.isWide);
        EXPECT_EQ(m.headerSize, row.expected.headerSize);
        // The scaled sizes are products of floating-point factors, so they are compared with a
        // tolerance of a few last digits; the header size is a fixed number and is compared
        // exactly.
        EXPECT_DOUBLE_EQ(m.valueSize, row.expected.valueSize) << rawValue(row.size).toStdString() << row.width;
        EXPECT_DOUBLE_EQ(m.captionSize, row.expected.captionSize);
        EXPECT_DOUBLE_EQ(m.footerSize, row.expected.footerSize);
        EXPECT_DOUBLE_EQ(m.sectionSpacing, row.expected.sectionSpacing);
    }
}
