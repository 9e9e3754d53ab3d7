/*
 * Checks how the hero band turns a usage snapshot and its availability into the texts, sizes and
 * colour it shows. The list of metrics picks a variant first; weekly and five-hour columns then
 * take their share from the snapshot's allowance windows and their reset time from its usage
 * windows, while the summary variant reads the quota windows. The helpers usage() and make() fix
 * the clock, locale and time zone, so the expected texts can be written out in full. The last
 * tests cover the large percentage figure and its centred layout on their own.
 */
#include "VelmoraRelay/overview/velmora_overview_hero_band.h"

#include "VelmoraRelay/view_kit/velmora_palette.h"

#include "support/language_scope.h"
#include "overview/overview_test_clock.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

#include <limits>

using namespace velmora;
using Metric = VelmoraOverviewHeroAllowanceMetric;
namespace band = velmora_overview_hero_band;

namespace {

// Monday 2023-11-20 09:00 UTC.
constexpr std::int64_t kMondayNine = 1'700'470'800;

// Locale and zone are passed in explicitly, so a text such as "Mon 09:00" does not change with the
// settings of the machine that runs the test.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QTimeZone kUtc = QTimeZone::utc();

CodexUsageSnapshot usage(std::optional<double> weeklyUsed, std::optional<double> fiveHourUsed, bool withResets = true)
{
    CodexUsageSnapshot snapshot;
    // Five minutes before the clock passed to band::make, which is where every "5m ago" below
    // comes from.
    snapshot.generatedAtEpochSeconds = kNow - 300;
    if (weeklyUsed) {
        snapshot.allowanceWindows.append({CodexUsageHorizon::week, *weeklyUsed});
        // Share and reset time live in separate lists. With withResets false only the allowance is
        // added, which gives a known percentage with an unknown reset.
        if (withResets) {
            CodexUsageWindow week;
            week.horizon = CodexUsageHorizon::week;
            week.usedFraction = *weeklyUsed;
            week.resetAtEpochSeconds = kMondayNine;
            snapshot.windows.append(week);
        }
    }
    if (fiveHourUsed) {
        snapshot.allowanceWindows.append({CodexUsageHorizon::fiveHour, *fiveHourUsed});
        if (withResets) {
            CodexUsageWindow fiveHour;
            fiveHour.horizon = CodexUsageHorizon::fiveHour;
            fiveHour.usedFraction = *fiveHourUsed;
            fiveHour.resetAtEpochSeconds = kMondayNine;
            snapshot.windows.append(fiveHour);
        }
    }
    return snapshot;
}

VelmoraOverviewHeroBand make(const QList<Metric>& metrics, const CodexUsageSnapshot& snapshot,
                             CodexUsageAvailability availability = CodexUsageAvailability::current)
{
    return band::make(metrics, snapshot, availability, kNow, true, kEnglish, kUtc);
}

} // namespace

TEST(OverviewHeroBand, PercentagesRoundHalvesAwayFromZeroAndClampOnlyTheRemainingBelow)
{
    struct Row {
        double used;
        std::optional<int> remaining;
        std::optional<int> usedPercent;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both percentages are rounded on their own, so they need not add up to 100: 0.125 used gives
    // 12.5 -> 13 and 87.5 -> 88. At 1.2 the remainder of -20 is raised to 0 while the used figure
    // stays 120, and at -0.1 the remainder is left at 110. NaN and infinity give no number at all.
    const Row rows[] = {
        {0.125, 88, 13}, {0.42, 58, 42}, {1.2, 0, 120}, {-0.1, 110, -10}, {0, 100, 0}, {0.005, 100, 1},
        {nan, std::nullopt, std::nullopt}, {std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(band::remainingPercent(row.used), row.remaining) << row.used;
        EXPECT_EQ(band::usedPercent(row.used), row.usedPercent) << row.used;
    }
}

TEST(OverviewHeroBand, TheDisplayedMetricsChooseTheVariant)
{
    using V = VelmoraOverviewHeroBandVariant;
    // A list names a metric variant only if it holds exactly one metric or the two different ones.
    // An empty list, a repeated metric or a third entry falls back to the summary.
    const std::pair<QList<Metric>, V> rows[] = {
        {{Metric::weekly}, V::weekly},
        {{Metric::fiveHour}, V::fiveHour},
        {{Metric::weekly, Metric::fiveHour}, V::pair},
        {{Metric::fiveHour, Metric::weekly}, V::pair},
        {{}, V::summary},
        {{Metric::weekly, Metric::weekly}, V::summary},
        {{Metric::weekly, Metric::fiveHour, Metric::weekly}, V::summary},
    };
    for (const auto& [metrics, expected] : rows)
        EXPECT_EQ(band::variant(metrics), expected) << metrics.size();

    // Either order of the pair puts the five-hour column first.
    const VelmoraOverviewHeroBand pair = make({Metric::weekly, Metric::fiveHour}, usage(0.25, 0.5));
    // ASSERT stops the test here if a column is missing, since the lines below index the list.
    ASSERT_EQ(pair.metrics.size(), 2);
    EXPECT_EQ(pair.metrics[0].heading, u"5-HOUR USAGE");
    // The large number is what remains and usedText is what is used. The shares 0.5 and 0.25
    // differ so that swapped columns would show up as 75 before 50.
    EXPECT_EQ(pair.metrics[0].percentage.numberText, u"50");
    EXPECT_EQ(pair.metrics[1].heading, u"WEEKLY USAGE");
    EXPECT_EQ(pair.metrics[1].percentage.numberText, u"75");
    EXPECT_EQ(pair.metrics[1].usedText, u"25% used");
    EXPECT_EQ(pair.metrics[1].resetText, u"Resets Mon 09:00");
    // Equals the 72 that the size table further down lists for the paired prominence with its wide
    // flag set.
    EXPECT_EQ(pair.metrics[1].percentage.numberPointSize, 72);
}

TEST(OverviewHeroBand, TheSingleDetailLineJoinsUsedResetAndStatus)
{
    // Must be a named local: a temporary would end with this statement, before the texts are
    // built.
    test_support::LanguageScope english;
    struct Row {
        const char* what;
        CodexUsageSnapshot snapshot;
        const char16_t* detail;
        const char16_t* label;
        const char16_t* number;
    };
    // An unknown share drops out of the line together with its separator, whereas an unknown reset
    // is spelled out as "reset unavailable". In the "no allowance" row the five-hour share of 0.3
    // is present, and the weekly metric must not borrow it. The NaN row shows that the reset text
    // does not depend on a usable share.
    const Row rows[] = {
        {"typical", usage(0.42, std::nullopt), u"42% used · Resets Mon 09:00 · Updated 5m ago", u"remaining", u"58"},
        {"no usage window", usage(0.42, std::nullopt, false), u"42% used · reset unavailable · Updated 5m ago",
         u"remaining", u"58"},
        {"no allowance", usage(std::nullopt, 0.3, false), u"reset unavailable · Updated 5m ago", u"usage unavailable",
         u"\u2014"},
        {"a share that is not a number", usage(std::numeric_limits<double>::quiet_NaN(), std::nullopt),
         u"Resets Mon 09:00 · Updated 5m ago", u"usage unavailable", u"\u2014"},
    };
    for (const Row& row : rows) {
        const VelmoraOverviewHeroBand weekly = make({Metric::weekly}, row.snapshot);
        ASSERT_EQ(weekly.metrics.size(), 1) << row.what;
        // The expected texts are plain pointers in the table; fromUtf16 without a length reads up
        // to the terminating zero.
        EXPECT_EQ(weekly.metrics[0].detailLine, QString::fromUtf16(row.detail)) << row.what;
        EXPECT_EQ(weekly.metrics[0].label, QString::fromUtf16(row.label)) << row.what;
        EXPECT_EQ(weekly.metrics[0].percentage.numberText, QString::fromUtf16(row.number)) << row.what;
        EXPECT_EQ(weekly.metrics[0].objectName, u"overview-weekly-usage-metric") << row.what;
    }
}

TEST(OverviewHeroBand, StatusTextAndItsColourFollowTheAvailability)
{
    test_support::LanguageScope english;
    CodexUsageSnapshot failed = usage(0.2, std::nullopt);
    // Taken as a copy before the message is set, so failed itself stays without one and the rows
    // differ in a single field.
    CodexUsageSnapshot explained = failed;
    explained.message = QStringLiteral("Token expired");
    CodexUsageSnapshot sample = failed;
    sample.isSample = true;
    using A = CodexUsageAvailability;
    struct Row {
        const char* what;
        CodexUsageSnapshot snapshot;
        A availability;
        const char16_t* text;
        bool warning;
        bool oneLine;
    };
    // The two flags are separate because they can part ways: a stale sample keeps its text on one
    // line but is no warning, as the sample flag outranks the staleness. Being unavailable without
    // data counts as waiting, not as an error. A stale snapshot still shows its age.
    const Row rows[] = {
        {"current", failed, A::current, u"Updated 5m ago", false, false},
        {"stale", failed, A::stale, u"USAGE ERROR · Last known · 5m ago", true, true},
        {"unavailable", failed, A::unavailable, u"waiting for usage data", false, false},
        {"error without a message", failed, A::error, u"USAGE ERROR", true, true},
        {"error with a message", explained, A::error, u"USAGE ERROR · Token expired", true, true},
        {"stale sample", sample, A::stale, u"representative data", false, true},
    };
    for (const Row& row : rows) {
        const VelmoraOverviewHeroBand pair = make({Metric::fiveHour, Metric::weekly}, row.snapshot, row.availability);
        EXPECT_EQ(pair.statusText, QString::fromUtf16(row.text)) << row.what;
        EXPECT_EQ(pair.statusIsWarning, row.warning) << row.what;
        EXPECT_EQ(pair.statusKeepsOneLine, row.oneLine) << row.what;
        // Works in both directions: warning rows must be orange, and the other rows must not be,
        // without fixing which colour they use.
        EXPECT_EQ(pair.statusColor == VelmoraSystemColor::orange(), row.warning) << row.what;
    }
    // The hint carries the bare message, without the "USAGE ERROR" prefix that the status text
    // puts before it.
    EXPECT_EQ(make({Metric::weekly}, explained, A::error).statusHint, u"Token expired");
}

TEST(OverviewHeroBand, TheSummaryShowsTheFirstQuotaOrTheUnavailableForm)
{
    test_support::LanguageScope english;
    const auto quota = [](double used, std::optional<double> usedAmount, std::optional<double> total) {
        AgentUsageQuotaWindow window;
        window.label = QStringLiteral("Monthly credits");
        window.usedFraction = used;
        // Unit and amounts are set together. Without a used amount the window keeps its default
        // unit and has only its share to show.
        if (usedAmount) {
            window.unit = AgentUsageQuotaUnit::credits;
            window.usedAmount = usedAmount;
            window.totalAmount = total;
        }
        return window;
    };
    struct Row {
        const char* what;
        AgentUsageQuotaWindow window;
        const char16_t* value;
        const char16_t* objectName;
    };
    // With amounts, the value is total minus used: 100 - 12.5 = 87.5, and 40 - 10 = 30 without a
    // decimal. With a share alone it is the remaining percentage, 1 - 0.25 = 75%.
    const Row rows[] = {
        {"fractional credits", quota(0.125, 12.5, 100), u"87.5 credits left", u"OverviewHero-CreditsRemaining"},
        {"whole credits", quota(0.25, 10, 40), u"30 credits left", u"OverviewHero-CreditsRemaining"},
        {"share only", quota(0.25, std::nullopt, std::nullopt), u"75% left", u""},
    };
    for (const Row& row : rows) {
        CodexUsageSnapshot snapshot = usage(std::nullopt, std::nullopt);
        // The second window has the same label but 0.9 used, so the heading cannot tell the two
        // apart; the value can, because the second one would read 10% left.
        snapshot.quotaWindows = {row.window, quota(0.9, std::nullopt, std::nullopt)};
        const VelmoraOverviewHeroBand summary = make({}, snapshot);
        EXPECT_TRUE(summary.summaryShowsQuota) << row.what;
        EXPECT_EQ(summary.summaryHeading, u"Monthly credits") << row.what;
        EXPECT_EQ(summary.summaryValue, QString::fromUtf16(row.value)) << row.what;
        EXPECT_EQ(summary.summaryValueObjectName, QString::fromUtf16(row.objectName)) << row.what;
    }

    // Failed data with a quota, and no quota at all, give the unavailable form with the message.
    CodexUsageSnapshot failed = usage(std::nullopt, std::nullopt);
    // The quota is there on purpose: under both availabilities it must stay hidden, since its
    // share of 0.5 comes from data that failed to load.
    failed.quotaWindows = {quota(0.5, std::nullopt, std::nullopt)};
    failed.message = QStringLiteral("Sign in to Grok");
    for (const auto availability : {CodexUsageAvailability::error, CodexUsageAvailability::unavailable}) {
        const VelmoraOverviewHeroBand summary = make({}, failed, availability);
        EXPECT_FALSE(summary.summaryShowsQuota);
        EXPECT_EQ(summary.summaryHeading, u"ALLOWANCE");
        EXPECT_EQ(summary.summaryValue, u"Usage unavailable");
        EXPECT_EQ(summary.summaryMessage, u"Sign in to Grok");
    }
}

TEST(OverviewHeroBand, HeroPercentageClampsAndSizesByProminence)
{
    test_support::LanguageScope english;
    using P = VelmoraHeroPercentageProminence;
    // The figure is held to 0..100 at both ends, unlike band::remainingPercent, which can return
    // 110 for a negative share.
    const VelmoraHeroPercentage over = VelmoraHeroPercentage::make(137, false, P::primary);
    EXPECT_EQ(over.numberText, u"100");
    EXPECT_EQ(over.percentText, u"%");
    EXPECT_EQ(over.accessibleLabel, u"100 percent");
    EXPECT_EQ(VelmoraHeroPercentage::make(-5, false, P::primary).numberText, u"0");
    const VelmoraHeroPercentage none = VelmoraHeroPercentage::make(std::nullopt, true, P::paired);
    EXPECT_EQ(none.numberText, u"\u2014");
    // The dash stands alone: without a number there is no percent sign, and the spoken label
    // switches to words.
    EXPECT_TRUE(none.percentText.isEmpty());
    EXPECT_EQ(none.accessibleLabel, u"Usage unavailable");

    // The sizes depend on both prominence and width, so all four combinations are listed. They are
    // whole numbers, which doubles hold exactly, so a plain EXPECT_EQ is enough.
    const std::tuple<P, bool, double, double> sizes[] = {
        {P::primary, false, 92, 38}, {P::primary, true, 124, 48}, {P::paired, false, 58, 24}, {P::paired, true, 72, 30}};
    for (const auto& [prominence, wide, number, percent] : sizes) {
        const VelmoraHeroPercentage figure = VelmoraHeroPercentage::make(50, wide, prominence);
        EXPECT_EQ(figure.numberPointSize, number);
        EXPECT_EQ(figure.percentPointSize, percent);
    }
}

TEST(OverviewHeroBand, TheCentredMetricLayoutKeepsTheNumberItselfCentred)
{
    // A number 100 wide and a sign 30 wide: a 164-point block, number at 32, sign at 134; the
    // sign's smaller baseline puts it lower on the shared one.
    const VelmoraCenteredHeroMetricLayout layout = VelmoraCenteredHeroMetricLayout::make(100, 120, 90, 30, 50, 40);
    // The sign's 30 points and its gap of 2 are reserved on both sides: 32 + 100 + 32 = 164. The
    // number's centre, 32 + 50 = 82, is then the centre of the block.
    EXPECT_EQ(layout.width, 164);
    EXPECT_EQ(layout.numberX, 32);
    EXPECT_EQ(layout.percentX, 134);
    EXPECT_EQ(layout.numberY, 0);
    // The baselines meet when the sign is lowered by 90 - 40 = 50. It then ends at 50 + 50 = 100,
    // inside the number's 120, so the number alone sets the height.
    EXPECT_EQ(layout.percentY, 50);
    EXPECT_EQ(layout.height, 120);
    // Without a sign the dash keeps a margin of 2 on each side.
    const VelmoraCenteredHeroMetricLayout dash = VelmoraCenteredHeroMetricLayout::make(40, 100, 80, 0, 0, 0);
    EXPECT_EQ(dash.width, 44);
    EXPECT_EQ(dash.numberX, 2);
}
