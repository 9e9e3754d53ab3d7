/*
 * Checks the plan table, the stored plan choice and the card's estimate, texts and spoken label.
 * usage() turns a short UsageSpec into a snapshot; a presentation then combines snapshot,
 * provider, stored plan and time into an effective plan, a remaining share and an estimate, which
 * is that share times the plan's weekly value. Times come from the fixed kNow or from literal
 * epoch seconds, so the time handed to a presentation never comes from the real clock.
 */
#include "VelmoraRelay/model/codex_rate_limit_results.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/work_value/velmora_work_value_plan.h"
#include "VelmoraRelay/work_value/velmora_work_value_presentation.h"

#include "tests/support/language_scope.h"
#include "work_value/work_value_test_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using velmora::test_support::LanguageTest;

namespace {

using Plan = VelmoraWorkValuePlan;
namespace plans = velmora_work_value_plan;

// Built in UTC, so the time zone of the machine running the tests plays no part.
QDateTime at(std::int64_t epochSeconds) { return QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC); }

// 2026-10-01 12:00 UTC.

struct UsageSpec {
    // The two used shares are separate because a snapshot carries them in two places, an allowance
    // window and a usage window. The case rows fill this struct by position, so the order of its
    // fields has to stay.
    std::optional<double> allowanceUsed;
    std::optional<double> windowUsed;
    // Only the usage window carries a reset time, so without windowUsed this value is ignored. By
    // default the reset lies one day after kNow and is still to come.
    std::int64_t resetAt = kNow + 86'400;
    CodexUsageAvailability availability = CodexUsageAvailability::current;
    bool isSample = false;
};

CodexUsageSnapshot usage(const UsageSpec& spec)
{
    CodexUsageSnapshot s;
    s.generatedAtEpochSeconds = kNow - 60;
    s.availability = spec.availability;
    s.isSample = spec.isSample;
    if (spec.allowanceUsed)
        s.allowanceWindows = {{CodexUsageHorizon::week, *spec.allowanceUsed}};
    if (spec.windowUsed) {
        CodexUsageWindow w;
        w.horizon = CodexUsageHorizon::week;
        w.usedFraction = *spec.windowUsed;
        w.resetAtEpochSeconds = spec.resetAt;
        w.durationMinutes = 10080;
        s.windows = {w};
    }
    return s;
}

} // namespace

TEST(VelmoraWorkValuePlanTest, TheTableHoldsThirteenPlansOfThreeProviders)
{
    ASSERT_EQ(plans::allCases().size(), 13);
    EXPECT_EQ(plans::plans(AgentProvider::codex).size(), 5);
    EXPECT_EQ(plans::plans(AgentProvider::claude).size(), 5);
    EXPECT_EQ(plans::plans(AgentProvider::grok).size(), 3);
    EXPECT_TRUE(plans::plans(AgentProvider::cursor).isEmpty());
    EXPECT_FALSE(plans::samplePlan(AgentProvider::cursor));
    EXPECT_EQ(plans::samplePlan(AgentProvider::claude), Plan::claudeMax20);

    struct Row {
        Plan plan;
        const char* raw;
        double weekly;
        const char* title;
    };
    const Row rows[] = {
        {Plan::codexPlus, "codexPlus", 50, "ChatGPT Plus"},
        {Plan::codexPro200, "codexPro200", 480, "ChatGPT Pro 200"},
        {Plan::codexPro500, "codexPro500", 1240, "ChatGPT Pro 500"},
        {Plan::claudeMax5, "claudeMax5", 1320, "Claude Max 5\u00D7"},
        {Plan::claudeTeamPremium, "claudeTeamPremium", 860, "Claude Team Premium"},
        {Plan::superGrokHeavy, "superGrokHeavy", 400, "SuperGrok Heavy"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(rawValue(r.plan), QLatin1String(r.raw));
        // The raw name must lead back to the same plan, because a stored choice holds nothing but
        // this name. The match depends on case, as the check on CodexPlus below shows.
        EXPECT_EQ(plans::fromRawValue(QString::fromLatin1(r.raw)), r.plan);
        EXPECT_EQ(plans::weeklyValueUSD(r.plan, double(kNow)), r.weekly) << r.raw;
        EXPECT_EQ(plans::title(r.plan), QString::fromUtf8(r.title));
    }
    EXPECT_FALSE(plans::fromRawValue(u"CodexPlus"));
    for (Plan p : plans::allCases()) {
        // A source page is https, or there is none (and the sheet offers no link).
        const QUrl source = plans::sourceURL(p);
        EXPECT_TRUE(source.isEmpty() || (source.isValid() && source.scheme() == u"https")) << rawValue(p).toStdString();
        EXPECT_FALSE(plans::benchmarkCaption(p).isEmpty());
    }

    // The legacy allowance ends at the cut-off, fractions of a second before it included.
    EXPECT_EQ(plans::weeklyValueUSD(Plan::codexPro200Legacy, 1'793'231'999.0), 960);
    // 1'793'231'999.9 still lies before the cut-off and gives 960; rounding to whole seconds first
    // would reach 1'793'232'000 and give 480, the value of codexPro200.
    EXPECT_EQ(plans::weeklyValueUSD(Plan::codexPro200Legacy, 1'793'231'999.9), 960);
    EXPECT_EQ(plans::weeklyValueUSD(Plan::codexPro200Legacy, 1'793'232'000.0), 480);
    EXPECT_EQ(plans::weeklyValueUSD(Plan::codexPro200Legacy, at(1'793'232'000)), 480);
}

TEST(VelmoraWorkValuePlanTest, TheStoredChoiceIsReadAndWrittenPerProvider)
{
    struct Read {
        AgentProvider provider;
        const char* text;
        std::optional<Plan> plan;
    };
    // Reading is all or nothing: the number stored for codex makes even the valid claude choice
    // unreadable. A plan also has to belong to the provider it is stored under, so codexPlus under
    // claude counts as no choice.
    const Read reads[] = {
        {AgentProvider::claude, "", std::nullopt},
        {AgentProvider::claude, "not json", std::nullopt},
        {AgentProvider::claude, R"({"claude":"codexPlus"})", std::nullopt},
        {AgentProvider::claude, R"({"claude":"claudeMax5"})", Plan::claudeMax5},
        {AgentProvider::claude, R"({"claude":"claudeMax5","codex":1})", std::nullopt},
        {AgentProvider::codex, R"({"claude":"claudeMax5"})", std::nullopt},
        {AgentProvider::codex, R"({"codex":"codexplus"})", std::nullopt},
        {AgentProvider::codex, R"(["codexPlus"])", std::nullopt},
    };
    for (const auto& r : reads)
        EXPECT_EQ(plans::storedPlan(r.provider, QString::fromLatin1(r.text)), r.plan) << r.text;

    struct Write {
        std::optional<Plan> plan;
        AgentProvider provider;
        const char* before;
        const char* after;
    };
    // Writing replaces one provider's entry and keeps the others; text that cannot be read gives
    // way to a new object. No plan removes the entry, and so does a plan of another provider:
    // claudePro for codex removes codexPlus and leaves superGrok. Removing the last entry gives {}
    // and not an empty text.
    const Write writes[] = {
        {Plan::claudeMax5, AgentProvider::claude, "not json", R"({"claude":"claudeMax5"})"},
        {Plan::codexPro200, AgentProvider::codex, R"({"claude":"claudeMax20"})",
         R"({"claude":"claudeMax20","codex":"codexPro200"})"},
        {std::nullopt, AgentProvider::codex, R"({"claude":"claudeMax5","codex":"codexPlus"})", R"({"claude":"claudeMax5"})"},
        {std::nullopt, AgentProvider::codex, R"({"codex":"codexPlus"})", "{}"},
        {Plan::claudePro, AgentProvider::codex, R"({"codex":"codexPlus","grok":"superGrok"})", R"({"grok":"superGrok"})"},
        {Plan::superGrok, AgentProvider::grok, "", R"({"grok":"superGrok"})"},
    };
    for (const auto& w : writes)
        EXPECT_EQ(plans::storingPlan(w.plan, w.provider, QString::fromLatin1(w.before)), QString::fromLatin1(w.after))
            << w.before;

    // The keys are spelled out in full, since a saved choice is found only under its exact key. A
    // QA namespace puts its own prefix in front, which keeps its values apart from the normal
    // ones.
    EXPECT_EQ(velmora_work_value_keys::plansKey(), u"workValue.fixedPlans.v1");
    EXPECT_EQ(velmora_work_value_keys::providerKey(), u"workValue.provider.v1");
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("n1");
    EXPECT_EQ(velmora_work_value_keys::plansKey(qa), u"qa.n1.workValue.fixedPlans.v1");
    EXPECT_EQ(velmora_work_value_keys::providerKey(qa), u"qa.n1.workValue.provider.v1");
    EXPECT_EQ(velmora_work_value_keys::resolvedProvider(QStringLiteral("kimi")), AgentProvider::kimi);
    EXPECT_EQ(velmora_work_value_keys::resolvedProvider(QStringLiteral("nobody")), AgentProvider::codex);
    EXPECT_EQ(velmora_work_value_keys::resolvedProvider(std::nullopt), AgentProvider::codex);
}

class VelmoraWorkValuePresentationTest : public LanguageTest {};

TEST_F(VelmoraWorkValuePresentationTest, TheEstimateFollowsPlanUsageAndDate)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using A = CodexUsageAvailability;
    struct Case {
        const char* name;
        std::optional<UsageSpec> usage;
        AgentProvider provider;
        std::optional<Plan> plan;
        // The row after the cut-off also moves its reset time to one day after this moment; the
        // default in UsageSpec would already have passed, and the row would come out stale.
        std::int64_t now;
        // The plan the card ends up with: the given one when it belongs to the provider, the
        // provider's sample plan when none is given and the usage is a sample, and none in the
        // other rows.
        std::optional<Plan> effectivePlan;
        std::optional<double> remaining;
        std::optional<double> estimate;
        bool stale;
        // In these rows it follows the effective plan alone: an estimate of 360 still leaves it at
        // waiting, and a missing plan asks for a choice.
        const char* headline;
    };
    // The allowance share goes before the window's: 0.25 and 0.1 used leave 0.75, and 0.75 × 480 =
    // 360. An allowance above 1 or not a number gives no share and does not fall back to the
    // window, which would leave 0.9. A window alone does count: 0.6 × 50 = 30. A reset time equal
    // to now has already come, so the share is dropped and the card is stale. The stale status
    // keeps the share, while unavailable and error drop it.
    const Case cases[] = {
        {"nothing", std::nullopt, AgentProvider::codex, std::nullopt, kNow, std::nullopt, std::nullopt, std::nullopt,
         false, "Choose a plan"},
        {"pro 200 at a quarter used", UsageSpec{0.25, 0.1}, AgentProvider::codex, Plan::codexPro200, kNow,
         Plan::codexPro200, 0.75, 360, false, "Waiting for usage"},
        {"legacy before the cut-off", UsageSpec{0.25, 0.1}, AgentProvider::codex, Plan::codexPro200Legacy, kNow,
         Plan::codexPro200Legacy, 0.75, 720, false, "Waiting for usage"},
        {"legacy after the cut-off", UsageSpec{0.25, 0.1, 1'793'923'200 + 86'400}, AgentProvider::codex,
         Plan::codexPro200Legacy, 1'793'923'200, Plan::codexPro200Legacy, 0.75, 360, false, "Waiting for usage"},
        {"over-used", UsageSpec{1.2, 0.1}, AgentProvider::codex, Plan::codexPro200, kNow, Plan::codexPro200,
         std::nullopt, std::nullopt, false, "Waiting for usage"},
        {"not a number", UsageSpec{nan, 0.1}, AgentProvider::codex, Plan::codexPro200, kNow, Plan::codexPro200,
         std::nullopt, std::nullopt, false, "Waiting for usage"},
        {"all used", UsageSpec{1.0, 0.1}, AgentProvider::codex, Plan::codexPro200, kNow, Plan::codexPro200, 0.0, 0.0,
         false, "Waiting for usage"},
        {"reset time has come", UsageSpec{0.25, 0.1, kNow}, AgentProvider::codex, Plan::codexPro200, kNow,
         Plan::codexPro200, std::nullopt, std::nullopt, true, "Waiting for usage"},
        {"unavailable", UsageSpec{0.25, 0.1, kNow + 60, A::unavailable}, AgentProvider::codex, Plan::codexPro200, kNow,
         Plan::codexPro200, std::nullopt, std::nullopt, false, "Waiting for usage"},
        {"error", UsageSpec{0.25, 0.1, kNow + 60, A::error}, AgentProvider::codex, Plan::codexPro200, kNow,
         Plan::codexPro200, std::nullopt, std::nullopt, false, "Waiting for usage"},
        {"stale", UsageSpec{0.5, 0.1, kNow + 60, A::stale}, AgentProvider::codex, Plan::codexPro200, kNow,
         Plan::codexPro200, 0.5, 240, true, "Waiting for usage"},
        {"window only", UsageSpec{std::nullopt, 0.4}, AgentProvider::codex, Plan::codexPlus, kNow, Plan::codexPlus,
         0.6, 30, false, "Waiting for usage"},
        {"plan of another provider", UsageSpec{0.25, 0.1}, AgentProvider::codex, Plan::claudePro, kNow, std::nullopt,
         0.75, std::nullopt, false, "Choose a plan"},
        {"sample grok", UsageSpec{0.5, 0.1, kNow + 60, A::current, true}, AgentProvider::grok, std::nullopt, kNow,
         Plan::superGrokHeavy, 0.5, 200, false, "Waiting for usage"},
        {"sample cursor", UsageSpec{0.5, 0.1, kNow + 60, A::current, true}, AgentProvider::cursor, std::nullopt, kNow,
         std::nullopt, 0.5, std::nullopt, false, "Choose a plan"},
        {"stored plan beats sample", UsageSpec{0.5, 0.1, kNow + 60, A::current, true}, AgentProvider::grok,
         Plan::superGrok, kNow, Plan::superGrok, 0.5, 22.5, false, "Waiting for usage"},
    };
    for (const auto& c : cases) {
        const std::optional<CodexUsageSnapshot> snapshot = c.usage ? std::optional(usage(*c.usage)) : std::nullopt;
        const VelmoraWorkValuePresentation p(snapshot, c.provider, c.plan, at(c.now));
        EXPECT_EQ(p.plan, c.effectivePlan) << c.name;
        // Presence is compared first and the values only when both are there, so a missing number
        // is reported as a failure and no empty optional is dereferenced.
        EXPECT_EQ(p.remainingFraction.has_value(), c.remaining.has_value()) << c.name;
        // Shares such as 0.4 have no exact binary form, hence a tolerance. The one for the
        // estimate is wider because multiplying by the weekly value enlarges the error.
        if (p.remainingFraction && c.remaining)
            EXPECT_NEAR(*p.remainingFraction, *c.remaining, 1e-12) << c.name;
        EXPECT_EQ(p.estimate.has_value(), c.estimate.has_value()) << c.name;
        if (p.estimate && c.estimate)
            EXPECT_NEAR(*p.estimate, *c.estimate, 1e-9) << c.name;
        EXPECT_EQ(p.isStale, c.stale) << c.name;
        EXPECT_EQ(p.headline, QString::fromLatin1(c.headline)) << c.name;
        EXPECT_EQ(p.observedAt.has_value(), snapshot.has_value()) << c.name;
    }

    // Without usage: no times and the choose text; with a plan the connect text names the provider.
    const VelmoraWorkValuePresentation none(std::nullopt, AgentProvider::codex, std::nullopt, at(kNow));
    EXPECT_EQ(none.detail, u"Click Work Value in Overview to choose your plan.");
    EXPECT_FALSE(none.resetAt || none.isSample || none.isStale);
    const VelmoraWorkValuePresentation claude(std::nullopt, AgentProvider::claude, Plan::claudePro, at(kNow));
    EXPECT_EQ(claude.detail, u"Connect Claude Code on this computer to see its weekly allowance.");
    // Only an allowance window: a share but no reset time.
    const VelmoraWorkValuePresentation allowanceOnly(usage({0.5, std::nullopt}), AgentProvider::codex, std::nullopt,
                                                     at(kNow));
    EXPECT_TRUE(allowanceOnly.remainingFraction.has_value());
    EXPECT_FALSE(allowanceOnly.resetAt.has_value());
}

TEST_F(VelmoraWorkValuePresentationTest, ACodexThatAsksForASignInSaysSoInsteadOfAskingToConnect)
{
    // What the Codex client publishes while its app-server answers without a signed-in account.
    const CodexUsageSnapshot signedOut = CodexUsageSnapshot::failed(codex_usage_snapshot::signInRequiredText(), kNow - 5);
    // Same message, other status: the sign-in text depends on the message and must survive a
    // change of availability.
    CodexUsageSnapshot unavailableSignedOut = signedOut;
    unavailableSignedOut.availability = CodexUsageAvailability::unavailable;
    const CodexUsageSnapshot notResponding = CodexUsageSnapshot::failed(QStringLiteral("Codex stopped responding. Try again."), kNow - 5);
    struct Case {
        const char* name;
        CodexUsageSnapshot usage;
        AgentProvider provider;
        Plan plan;
        const char* detail;
    };
    // The last row gives the signed-out snapshot to a card of another provider: the sign-in text
    // does not carry over, and the card asks to connect. Each row has a plan of its own provider,
    // so the headline stays at waiting.
    const Case cases[] = {
        {"signed out", signedOut, AgentProvider::codex, Plan::codexPro200, "Codex \u00B7 Sign in"},
        {"signed out, unavailable", unavailableSignedOut, AgentProvider::codex, Plan::codexPlus, "Codex \u00B7 Sign in"},
        {"another failure", notResponding, AgentProvider::codex, Plan::codexPro200,
         "Connect Codex on this computer to see its weekly allowance."},
        {"another provider's card", signedOut, AgentProvider::claude, Plan::claudePro,
         "Connect Claude Code on this computer to see its weekly allowance."},
    };
    for (const Case& c : cases) {
        const VelmoraWorkValuePresentation p(c.usage, c.provider, c.plan, at(kNow));
        EXPECT_FALSE(p.estimate.has_value()) << c.name;
        EXPECT_EQ(p.headline, u"Waiting for usage") << c.name;
        EXPECT_EQ(p.detail, QString::fromUtf8(c.detail)) << c.name;
    }
    // The same in another language: the text is the one the client wrote in that language.
    choose(QStringLiteral("ja"));
    // signInRequiredText() has to be called again after choose(), so that the snapshot carries the
    // text of the new language and not the English one built above.
    const VelmoraWorkValuePresentation japanese(CodexUsageSnapshot::failed(codex_usage_snapshot::signInRequiredText(), kNow),
                                                AgentProvider::codex, Plan::codexPro200, at(kNow));
    EXPECT_EQ(japanese.detail, codex_usage_snapshot::signInRequiredText());
    // Without this check a text left untranslated would pass the line before.
    EXPECT_NE(japanese.detail, QString::fromUtf8("Codex \u00B7 Sign in"));
}

TEST_F(VelmoraWorkValuePresentationTest, AmountsPercentagesAndTheSpokenText)
{
    struct Money {
        double amount;
        bool cents;
        const char* text;
    };
    // The sign is decided after rounding: -0.4 rounds to 0 and loses it, -0.6 rounds to 1 and
    // keeps it, and with cents the same happens at -0.004 and -0.006. It stands before the dollar
    // sign.
    const Money money[] = {{1234.4, false, "$1,234"}, {4.8, true, "$4.80"}, {0, false, "$0"},
                           {360, false, "$360"},      {27.1, true, "$27.10"}, {1'000'000, false, "$1,000,000"},
                           // Never a negative zero: a negative amount that rounds to nothing has no sign.
                           {-0.0, false, "$0"},       {-0.0, true, "$0.00"},  {-0.4, false, "$0"},
                           {-0.004, true, "$0.00"},   {-0.6, false, "-$1"},   {-0.006, true, "-$0.01"},
                           {-4.8, true, "-$4.80"},    {-1234.4, false, "-$1,234"}};
    for (const auto& m : money)
        EXPECT_EQ(VelmoraWorkValuePresentation::usdText(m.amount, m.cents), QString::fromLatin1(m.text)) << m.amount;
    // The dollar form does not follow the application language.
    choose(QStringLiteral("vi"));
    // Vietnamese groups thousands with a dot, so an amount that followed the language would show
    // up here as 1.234.
    EXPECT_EQ(VelmoraWorkValuePresentation::usdText(1234.4, false), u"$1,234");
    // English has to come back before the spoken labels below, which are compared word for word.
    choose(QStringLiteral("en"));

    struct Percent {
        double remaining;
        const char* text;
    };
    // Halves go up: 0.755 is 75.5 percent and gives 76, and 0.005 gives 1, while 0.004 gives 0.
    // The text has no percent sign.
    const Percent percents[] = {{0.005, "1"}, {0.004, "0"}, {0.755, "76"}, {1.0, "100"}, {0.0, "0"}};
    for (const auto& p : percents) {
        VelmoraWorkValuePresentation presentation(std::nullopt, AgentProvider::codex, std::nullopt, at(kNow));
        // The share is set straight on the finished object, so the percent text has to be worked
        // out when asked for and not in the constructor.
        presentation.remainingFraction = p.remaining;
        EXPECT_EQ(presentation.allowancePercentText(), QLatin1String(p.text)) << p.remaining;
    }

    const VelmoraWorkValuePresentation p(usage({0.25, 0.1}), AgentProvider::codex, Plan::codexPro200, at(kNow));
    EXPECT_EQ(velmora_work_value_view::accessibilityLabel(p),
              u"Work Value, approximately $360 USD API equivalent remaining, 75 percent of ChatGPT Pro 200 weekly "
              u"allowance. Fixed benchmark estimate; actual API value varies by workload.");
    // Stale status and the sample flag each add a sentence, in this order, before the closing one.
    const VelmoraWorkValuePresentation sample(usage({0.5, 0.1, kNow + 60, CodexUsageAvailability::stale, true}),
                                              AgentProvider::grok, std::nullopt, at(kNow));
    EXPECT_TRUE(velmora_work_value_view::accessibilityLabel(sample).endsWith(
        u"weekly allowance. Last known usage. Example. Fixed benchmark estimate; actual API value varies by workload."));
    const VelmoraWorkValuePresentation none(std::nullopt, AgentProvider::codex, std::nullopt, at(kNow));
    EXPECT_EQ(velmora_work_value_view::accessibilityLabel(none),
              u"Work Value, Choose a plan. Click Work Value in Overview to choose your plan.");
    // One percent of the weekly 480 is 4.80, shown with cents.
    EXPECT_EQ(velmora_work_value_view::rateText(Plan::codexPro200, at(kNow)), u"1% ≈ $4.80 USD");
}
