#include "VelmoraRelay/model/codex_reset_credit_expiry_summary.h"

#include "VelmoraRelay/model/agent_provider.h"
#include "model/application_language_scope.h"
#include "reset/reset_test_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;
using namespace velmora::reset_test;

namespace {

using Availability = CodexResetCreditsAvailability;

QList<std::optional<std::int64_t>> expiriesOf(const QList<CodexResetCredit>& listed)
{
    QList<std::optional<std::int64_t>> out;
    for (const auto& c : listed)
        out << c.expiresAtEpochSeconds;
    return out;
}

struct SummaryCase {
    const char* name;
    std::optional<CodexResetCreditsSnapshot> snapshot;
    QString text;
    QList<std::optional<std::int64_t>> listed;
    std::int64_t undetailed;
};

TEST(CodexResetCreditExpirySummary, FirstApplicableRuleDecidesTextRowsAndUndetailedCount)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    const std::optional<std::int64_t> none;
    const QList<SummaryCase> cases = {
        {"no snapshot", std::nullopt, "Awaiting your PC", {}, 0},
        {"unsupported", credits(Availability::unsupported, 3, QList{credit(kNow + 10)}),
         "Expiry schedule not supported", {}, 0},
        {"error", credits(Availability::error, 3, QList{credit(kNow + 10)}), "Expiry schedule unavailable", {}, 0},
        {"unavailable", credits(Availability::unavailable, 3, std::nullopt), "Expiry schedule unavailable", {}, 0},
        {"current without count", currentCredits(std::nullopt, {credit(kNow + 10)}), "Expiry schedule unavailable", {}, 0},
        {"stale without count", credits(Availability::stale, std::nullopt, QList{credit(kNow + 10)}),
         "Expiry schedule unavailable", {}, 0},
        {"earliest first, no expiry last", currentCredits(3, {credit(kNow + 100), credit(kNow + 50), credit(none)}),
         "Earliest expiry first", {kNow + 50, kNow + 100, none}, 0},
        {"three undetailed", currentCredits(5, {credit(kNow + 10), credit(kNow + 20)}),
         "3 credits have no expiry details", {kNow + 10, kNow + 20}, 3},
        {"one undetailed", currentCredits(3, {credit(kNow + 20), credit(kNow + 10)}),
         "1 credit has no expiry details", {kNow + 10, kNow + 20}, 1},
        {"expiry beats missing details", currentCredits(4, {credit(kNow - 10), credit(kNow + 10), credit(kNow + 20)}),
         "1 expired since update · refresh in app", {kNow + 10, kNow + 20}, 1},
        {"expiring this second counts as expired", currentCredits(2, {credit(kNow), credit(kNow + 1)}),
         "1 expired since update · refresh in app", {kNow + 1}, 0},
        {"every row expired reads stale", currentCredits(5, {credit(kNow - 10), credit(kNow)}),
         "Out of date · last reported credits", {}, 3},
        {"every row expired, fewer available than rows", currentCredits(1, {credit(kNow - 10), credit(kNow - 5)}),
         "Out of date · last reported credits", {}, 0},
        {"stored stale lists future rows", credits(Availability::stale, 2, QList{credit(kNow + 20), credit(kNow + 10)}),
         "Out of date · last reported credits", {kNow + 10, kNow + 20}, 0},
        {"stale with none available lists nothing", credits(Availability::stale, 0, QList{credit(kNow + 20)}),
         "Out of date · last reported credits", {}, 0},
        {"none available", currentCredits(0, {}), "No available credits", {}, 0},
        {"none available hides rows", currentCredits(0, {credit(kNow + 20)}), "No available credits", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = expirySummary(c.snapshot, AgentProvider::codex, double(kNow));
        EXPECT_EQ(summary.text, c.text);
        EXPECT_EQ(expiriesOf(summary.credits), c.listed);
        EXPECT_EQ(summary.undetailedCount, c.undetailed);
    }
}

TEST(CodexResetCreditExpirySummary, OtherProvidersGetTheirOwnTextWithOrWithoutSnapshot)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    for (const auto& snapshot : {std::optional<CodexResetCreditsSnapshot>{},
                                 std::optional{currentCredits(2, {credit(kNow + 10)})}}) {
        const auto summary = expirySummary(snapshot, AgentProvider::cursor, double(kNow));
        EXPECT_EQ(summary, (CodexResetCreditExpirySummary{{}, QStringLiteral("Not available for Cursor"), 0}));
    }
}

TEST(CodexResetCreditExpirySummary, EqualExpiriesAreListedByGrantTimeThenInListedOrder)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    auto late = credit(kNow + 50, kNow - 10);
    auto early = credit(kNow + 50, kNow - 500);
    auto firstTwin = credit(kNow + 50, kNow - 100);
    firstTwin.title = QStringLiteral("first");
    auto secondTwin = credit(kNow + 50, kNow - 100);
    secondTwin.title = QStringLiteral("second");
    const auto summary = expirySummary(currentCredits(4, {late, firstTwin, early, secondTwin}), AgentProvider::codex,
                                       double(kNow));
    EXPECT_EQ(summary.credits, (QList<CodexResetCredit>{early, firstTwin, secondTwin, late}));
}

TEST(CodexResetCreditExpirySummary, FractionOfTheClockReadingDecidesWhetherARowHasExpired)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    // At 0.5 s past the second, a row expiring at that whole second has gone, one a second later
    // has not; the snapshot is still current (read at the truncated second).
    const auto summary = expirySummary(currentCredits(2, {credit(kNow), credit(kNow + 1)}), AgentProvider::codex,
                                       double(kNow) - 0.5);
    EXPECT_EQ(summary.text, QStringLiteral("Earliest expiry first"));
    EXPECT_EQ(expiriesOf(summary.credits), (QList<std::optional<std::int64_t>>{kNow, kNow + 1}));

    const auto later = expirySummary(currentCredits(2, {credit(kNow), credit(kNow + 1)}), AgentProvider::codex,
                                     double(kNow) + 0.5);
    EXPECT_EQ(later.text, QStringLiteral("1 expired since update · refresh in app"));
}

TEST(CodexResetCreditExpirySummary, HugeCountsDoNotOverflowTheUndetailedCount)
{
    test_support::ApplicationLanguageScope english(QStringLiteral("en"));
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(expirySummary(currentCredits(kMin, {credit(kNow + 10)}), AgentProvider::codex, double(kNow)).undetailedCount, 0);
    EXPECT_EQ(expirySummary(currentCredits(kMax, {credit(kNow + 10)}), AgentProvider::codex, double(kNow)).undetailedCount,
              kMax - 1);
}

TEST(CodexResetCreditExpirySummary, TextsFollowTheApplicationLanguage)
{
    test_support::ApplicationLanguageScope japanese(QStringLiteral("ja"));
    const auto summary = expirySummary(currentCredits(5, {credit(kNow + 10), credit(kNow + 20)}), AgentProvider::codex,
                                       double(kNow));
    EXPECT_NE(summary.text, QStringLiteral("3 credits have no expiry details"));
    EXPECT_TRUE(summary.text.contains(QLatin1Char('3'))) << summary.text.toStdString();
}

} // namespace
