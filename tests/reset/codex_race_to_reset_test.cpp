#include "VelmoraRelay/reset/codex_race_to_reset.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "model/application_language_scope.h"
#include "reset/reset_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::reset_test;

namespace {

using Availability = CodexResetCreditsAvailability;
constexpr std::int64_t kWeekReset = kNow + 3 * kDay;

CodexRaceToReset::Plan planFor(double expiryFromNow, double usedFraction)
{
    CodexRaceToReset::Plan plan;
    plan.now = double(kNow);
    plan.start = double(kNow - 4 * kDay);
    plan.expiry = double(kNow) + expiryFromNow;
    plan.target = plan.expiry - 7200;
    plan.usedFraction = usedFraction;
    return plan;
}

struct NoPlanCase {
    const char* name;
    AgentProvider provider;
    std::optional<CodexUsageSnapshot> usage;
    std::optional<CodexResetCreditsSnapshot> credits;
    const char* headline;
    const char* detail;
};

TEST(CodexRaceToReset, MissingOrOutdatedInputsGiveTheFirstApplicableCardWithoutPlan)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    const auto usage = weeklyUsage(0.4, kWeekReset);
    const auto good = currentCredits(1, {credit(kNow + kDay)});
    auto staleUsage = usage;
    staleUsage.availability = CodexUsageAvailability::stale;
    auto fiveHourOnly = usage;
    fiveHourOnly.windows[0].horizon = CodexUsageHorizon::fiveHour;
    const std::optional<std::int64_t> none;
    const QList<NoPlanCase> cases = {
        {"other provider", AgentProvider::claude, usage, good, "Codex only",
         "Reset credits aren’t available for Claude Code."},
        {"other provider without inputs", AgentProvider::cursor, std::nullopt, std::nullopt, "Codex only",
         "Reset credits aren’t available for Cursor."},
        {"no credits", AgentProvider::codex, usage, std::nullopt, "Waiting for credits",
         "Connect your computer to load your reset credits."},
        {"outdated check comes before the count", AgentProvider::codex, usage,
         credits(Availability::stale, 0, QList<CodexResetCredit>{}), "Refresh credits",
         "Current credit details are needed to set a finish line."},
        {"every credit expired", AgentProvider::codex, usage, currentCredits(1, {credit(kNow)}), "Refresh credits",
         "Current credit details are needed to set a finish line."},
        {"no count", AgentProvider::codex, usage, currentCredits(none, {credit(kNow + kDay)}), "Credits unavailable",
         "The account hasn’t reported a credit balance."},
        {"no credits available", AgentProvider::codex, usage, currentCredits(0, {}), "No reset credits",
         "Your weekly allowance continues on its usual schedule."},
        {"fewer rows than credits", AgentProvider::codex, usage, currentCredits(2, {credit(kNow + kDay)}),
         "Expiry unknown", "Waiting for the expiry dates of your available credits."},
        {"a row without expiry", AgentProvider::codex, usage, currentCredits(2, {credit(kNow + kDay), credit(none)}),
         "Expiry unknown", "Waiting for the expiry dates of your available credits."},
        {"no rows at all", AgentProvider::codex, usage, credits(Availability::current, 1, std::nullopt),
         "Expiry unknown", "Waiting for the expiry dates of your available credits."},
        {"no usage", AgentProvider::codex, std::nullopt, good, "Refresh weekly usage",
         "Current weekly usage is needed to calculate your pace."},
        {"stale usage", AgentProvider::codex, staleUsage, good, "Refresh weekly usage",
         "Current weekly usage is needed to calculate your pace."},
        {"no weekly window", AgentProvider::codex, fiveHourOnly, good, "Refresh weekly usage",
         "Current weekly usage is needed to calculate your pace."},
        {"used fraction not finite", AgentProvider::codex, weeklyUsage(std::nan(""), kWeekReset), good,
         "Refresh weekly usage", "Current weekly usage is needed to calculate your pace."},
        {"negative used fraction", AgentProvider::codex, weeklyUsage(-0.1, kWeekReset), good, "Refresh weekly usage",
         "Current weekly usage is needed to calculate your pace."},
        {"credit expires at the weekly reset", AgentProvider::codex, usage, currentCredits(1, {credit(kWeekReset)}),
         "Weekly reset first",
         "Your allowance refreshes before this credit expires. Revisit your pace after the reset."},
        {"zero-minute window", AgentProvider::codex, weeklyUsage(0.4, kWeekReset, 0), good, "Weekly timing unknown",
         "Waiting for the current weekly allowance window."},
        {"window starts in the future", AgentProvider::codex, weeklyUsage(0.4, kWeekReset, 60), good,
         "Weekly timing unknown", "Refresh your usage to confirm the current weekly window."},
        {"window starts at the expiry", AgentProvider::codex, weeklyUsage(0.4, kNow + 2 * kDay, 24 * 60),
         currentCredits(1, {credit(kNow + kDay)}), "Weekly timing unknown",
         "Refresh your usage to confirm the current weekly window."},
        {"duration too long to subtract", AgentProvider::codex,
         weeklyUsage(0.4, kWeekReset, std::numeric_limits<std::int64_t>::max() / 2), good, "Weekly timing unknown",
         "Refresh your usage to confirm the current weekly window."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto card = CodexRaceToReset::make(c.usage, c.credits, c.provider, double(kNow));
        EXPECT_FALSE(card.plan.has_value());
        EXPECT_EQ(card.headline, QString::fromUtf8(c.headline));
        EXPECT_EQ(card.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(card.accessibilityLabel(),
                  QStringLiteral("Race to Reset, %1, %2").arg(QString::fromUtf8(c.headline), QString::fromUtf8(c.detail)));
    }
}

TEST(CodexRaceToReset, PlanRunsFromTheWeeklyWindowStartToTwoHoursBeforeTheEarliestExpiry)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    const double now = double(kNow) + 0.25;
    // The window's length is not given, so it is taken as one week.
    const auto card = CodexRaceToReset::make(weeklyUsage(0.4, kWeekReset),
                                             currentCredits(2, {credit(kNow + 2 * kDay + 2 * kHour), credit(kNow + 2 * kDay + 3 * kHour)}),
                                             AgentProvider::codex, now);
    ASSERT_TRUE(card.plan.has_value());
    EXPECT_EQ(card.plan->start, double(kWeekReset - 7 * kDay));
    EXPECT_EQ(card.plan->expiry, double(kNow + 2 * kDay + 2 * kHour));
    EXPECT_EQ(card.plan->target, double(kNow + 2 * kDay));
    EXPECT_EQ(card.plan->now, now);
    EXPECT_EQ(card.plan->usedFraction, 0.4);
    EXPECT_EQ(card.headline, QStringLiteral("2d 2h"));
    EXPECT_EQ(card.detail, QStringLiteral("Steady, useful work · leave 2h to redeem"));
    // 60 % left over the two days to the finish line (less a quarter second).
    EXPECT_EQ(card.plan->statusText(), QStringLiteral("31% / day"));
}

TEST(CodexRaceToReset, UsedFractionAboveOneIsClampedAndReadsAsReadyToRedeem)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    const auto card = CodexRaceToReset::make(weeklyUsage(1.3, kWeekReset), currentCredits(1, {credit(kNow + kDay)}),
                                             AgentProvider::codex, double(kNow));
    ASSERT_TRUE(card.plan.has_value());
    EXPECT_EQ(card.plan->usedFraction, 1.0);
    EXPECT_EQ(card.detail, QStringLiteral("Weekly allowance used. Redeem when you’re ready."));
    EXPECT_EQ(card.plan->statusText(), QStringLiteral("Ready to redeem"));
    EXPECT_EQ(card.accessibilityLabel(),
              QStringLiteral("Race to Reset, credit expires in 1d 0h, 0 percent of weekly allowance left, Ready to "
                             "redeem. Weekly allowance used. Redeem when you’re ready."));
}

TEST(CodexRaceToReset, CountdownRoundsUpToWholeMinutesAndSwitchesUnits)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    const struct {
        double expiryFromNow;
        const char* text;
    } cases[] = {
        {30, "1m"}, {0.001, "1m"}, {-120, "1m"}, {59 * 60, "59m"}, {59 * 60 + 1, "1h 0m"},
        {90 * 60, "1h 30m"}, {1439 * 60, "23h 59m"}, {1440 * 60, "1d 0h"}, {1500 * 60, "1d 1h"},
        {3 * 86400 + 5 * 3600 + 59 * 60, "3d 5h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(planFor(c.expiryFromNow, 0.2).countdownText(), QString::fromUtf8(c.text));
    }
}

TEST(CodexRaceToReset, GuidanceAndStatusFollowTheFinishLineAndTheAllowanceLeft)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    const struct {
        const char* name;
        double expiryFromNow;
        double usedFraction;
        const char* guidance;
        const char* status;
    } cases[] = {
        {"ninety minutes left", 90 * 60, 0.5, "Buffer time: review your credit before it expires.", "Redemption buffer"},
        {"finish line right now", 7200, 0.5, "Buffer time: review your credit before it expires.", "Redemption buffer"},
        {"allowance used beats buffer", 90 * 60, 1.0, "Weekly allowance used. Redeem when you’re ready.", "Ready to redeem"},
        {"two days to the finish line", 2 * 86400 + 7200, 0.4, "Steady, useful work · leave 2h to redeem", "30% / day"},
        {"pace is capped", 60 + 7200, 0, "Steady, useful work · leave 2h to redeem", "9999% / day"},
        {"pace rounds up", 3 * 86400 + 7200, 0.5, "Steady, useful work · leave 2h to redeem", "17% / day"},
        // 58 % over two days is 29 % a day, although the binary fractions make it a hair more.
        {"whole pace stays whole", 2 * 86400 + 7200, 0.42, "Steady, useful work · leave 2h to redeem", "29% / day"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planFor(c.expiryFromNow, c.usedFraction);
        EXPECT_EQ(plan.guidanceText(), QString::fromUtf8(c.guidance));
        EXPECT_EQ(plan.statusText(), QString::fromUtf8(c.status));
    }
}

TEST(CodexRaceToReset, SpokenSummaryRoundsThePercentLeftHalfAwayFromZero)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    const auto card = CodexRaceToReset::make(weeklyUsage(0.375, kWeekReset), currentCredits(1, {credit(kNow + 2 * kDay + 7200)}),
                                             AgentProvider::codex, double(kNow));
    ASSERT_TRUE(card.plan.has_value());
    EXPECT_EQ(card.accessibilityLabel(),
              QStringLiteral("Race to Reset, credit expires in 2d 2h, 63 percent of weekly allowance left, 32% / day. "
                             "Steady, useful work · leave 2h to redeem"));
}

TEST(CodexRaceToReset, WithoutPlanLooksTheTextsUp)
{
    test_support::ApplicationLanguageScope japanese(QStringLiteral("ja"));
    const auto card = CodexRaceToReset::withoutPlan(QStringLiteral("Codex only"), QStringLiteral("not a key"));
    EXPECT_NE(card.headline, QStringLiteral("Codex only"));
    EXPECT_EQ(card.detail, QStringLiteral("not a key"));
    EXPECT_FALSE(card.plan.has_value());
}

TEST(CodexRaceToReset, PreviewCreditsHoldOneCreditExpiringIn44Hours)
{
    const auto preview = CodexRaceToReset::previewCredits(double(kNow) + 0.9);
    CodexResetCreditsSnapshot expected = currentCredits(1, {credit(kNow + 158400, kNow - 43200)});
    expected.generatedAtEpochSeconds = kNow;
    expected.source = QStringLiteral("Preview");
    EXPECT_EQ(preview, expected);
    EXPECT_TRUE(CodexRaceToReset::make(weeklyUsage(0.1, kNow + 3 * kDay), preview, AgentProvider::codex, double(kNow)).plan);
}

} // namespace
