// Why a publication happened: the reasons found between a base and a current content state,
// their canonical order, the origin, and the JSON form.
#include "VelmoraRelay/relay/velmora_publication_attribution.h"

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"

#include "relay_fixtures.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using Reason = VelmoraPublicationAttribution::Reason;
using Origin = VelmoraPublicationAttribution::Origin;

namespace {

// Fixed defaults make two tasks with the same id equal, so a test changes exactly the field it is
// about.
CodexTaskSnapshot task(const QString& id, const QString& title = QStringLiteral("Task"),
                       CodexTaskPhase phase = CodexTaskPhase::thinking, std::int64_t updatedAt = 2'000)
{
    CodexTaskSnapshot t;
    t.id = id;
    t.title = title;
    t.phase = phase;
    t.updatedAtEpochSeconds = updatedAt;
    return t;
}

// The two parameters vary independently: used changes the usage itself, work changes only the
// value attached to it. The cases rely on that to get one reason at a time.
CodexUsageSnapshot usage(double used = 0.25, int work = 1)
{
    CodexUsageSnapshot s;
    s.generatedAtEpochSeconds = 500;
    s.windows = {CodexUsageWindow{CodexUsageHorizon::week, used, 0.5, 1'700'600'000, 10'080}};
    s.source = QStringLiteral("Codex");
    CodexWorkValueSnapshot value;
    value.estimatedRemainingUSD = work;
    value.pricingVersion = QStringLiteral("v1");
    s.workValue = value;
    return s;
}

// The pieces a test varies; everything else stays the same between base and current.
struct Picture {
    QList<CodexTaskSnapshot> tasks{task("a"), task("b")};
    // The member has the same name as the function and hides it inside this struct, hence the
    // leading colons.
    CodexUsageSnapshot usage = ::usage();
    // Starts at 0.5 and 7, unlike the primary usage at 0.25 and 1. A case that changes one number
    // has to repeat the other: usage(0.5, 8) changes only the work value.
    CodexUsageSnapshot claudeUsage = ::usage(0.5, 7);
    QStringList enabled{QStringLiteral("codex"), QStringLiteral("claude")};
    std::int64_t generatedAt = 3'000;

    // Builds a new state from the current pieces on each call. The Codex usage goes in as the
    // primary one, Claude's under its provider ID, which is what separates primaryUsage from
    // providerUsage.
    VelmoraContentState state() const
    {
        VelmoraContentState::Details details;
        details.generatedAtEpochSeconds = generatedAt;
        details.usage = usage;
        details.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("claude"), claudeUsage}};
        details.enabledProviderIDs = enabled;
        return VelmoraContentState(tasks, tasks, details);
    }
};

// Takes the time separately so that a case can recount the same credits at a later time.
CodexResetCreditsSnapshot credits(std::int64_t available, std::int64_t generatedAt = 100)
{
    return relay_test::currentCredits(available, generatedAt);
}

} // namespace

// Each case changes a copy of one picture and lists the full set of causes, so a reason too many
// fails as well as a missing one.
TEST(PublicationAttributionTest, FindsTheReasonsBetweenTwoStates)
{
    struct Case {
        const char* name;
        std::function<void(Picture&)> change;
        QList<Reason> causes;
    };
    const QList<Case> cases = {
        {"nothing", [](Picture&) {}, {}},
        {"only the generation time", [](Picture& p) { p.generatedAt += 60; }, {}},
        {"a task appended", [](Picture& p) { p.tasks.append(task("c")); }, {Reason::taskMembershipOrder}},
        {"two tasks swapped", [](Picture& p) { p.tasks.swapItemsAt(0, 1); }, {Reason::taskMembershipOrder}},
        {"a task's phase", [](Picture& p) { p.tasks[1].phase = CodexTaskPhase::complete; }, {Reason::taskPhase}},
        {"a task's update time", [](Picture& p) { p.tasks[0].updatedAtEpochSeconds += 5; }, {Reason::taskRevision}},
        {"a task's title", [](Picture& p) { p.tasks[0].title = QStringLiteral("Renamed"); }, {Reason::taskDisplayContent}},
        {"primary usage", [](Picture& p) { p.usage = usage(0.75, 1); }, {Reason::primaryUsage}},
        {"primary work value", [](Picture& p) { p.usage = usage(0.25, 2); }, {Reason::workValue}},
        {"provider usage", [](Picture& p) { p.claudeUsage = usage(0.9, 7); }, {Reason::providerUsage}},
        {"provider work value", [](Picture& p) { p.claudeUsage = usage(0.5, 8); }, {Reason::workValue}},
        {"enabled providers", [](Picture& p) { p.enabled = {QStringLiteral("codex")}; }, {Reason::otherSemantic}},
        // Members that change without the content changing, at any depth of the usage.
        {"only the usage observation times",
         [](Picture& p) {
             // Observation times and the elapsed fraction move on with each measurement. If they
             // counted as content, a new measurement with the same result would look like a
             // change.
             p.usage.generatedAtEpochSeconds += 60;
             p.usage.windows[0].observedElapsedFraction = 0.75;
             p.claudeUsage.generatedAtEpochSeconds += 60;
             p.usage.workValue->generatedAtEpochSeconds += 5;
             p.claudeUsage.workValue->generatedAtEpochSeconds += 5;
         },
         {}},
        // Rules fire in another order than the canonical one; causes come out sorted, once each.
        {"several at once",
         [](Picture& p) {
             p.enabled = {QStringLiteral("codex")};
             // Keeps 0.25, so only the work value differs and primaryUsage must not appear.
             p.usage = usage(0.25, 9);
             // Both tasks change phase, yet taskPhase is expected once. The edits come before the
             // swap, while index 1 is still task b.
             p.tasks[1].phase = CodexTaskPhase::complete;
             p.tasks[0].phase = CodexTaskPhase::idle;
             p.tasks.swapItemsAt(0, 1);
         },
         {Reason::taskMembershipOrder, Reason::taskPhase, Reason::workValue, Reason::otherSemantic}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture base;
        Picture current;
        c.change(current);
        const VelmoraContentState previous = base.state();
        // The base goes in by pointer because it may be absent; the next test passes null for
        // that. No credits and no flags here, so the causes come from the two states alone.
        const VelmoraPublicationAttribution attribution(7, &previous, current.state(), std::nullopt, std::nullopt,
                                                        false, false);
        EXPECT_EQ(attribution.causes, c.causes);
        // Holds for the cases without a cause too: the origin depends on the base and the refresh
        // flag, not on whether a reason was found.
        EXPECT_EQ(attribution.origin, Origin::ordinaryChange);
        EXPECT_EQ(attribution.observation, 7);
    }
}

// The content is the same on both sides, so the causes can come only from a missing base, the
// credits and the two flags.
TEST(PublicationAttributionTest, BaseStateResetCreditsAndTheCallersFlags)
{
    const VelmoraContentState state = Picture().state();
    const auto c1 = credits(1);
    struct Case {
        const char* name;
        bool hasBase;
        std::optional<CodexResetCreditsSnapshot> baseCredits;
        std::optional<CodexResetCreditsSnapshot> currentCredits;
        bool explicitRefresh;
        // The caller's own finding that something changed. It adds otherSemantic only if no
        // content or credit reason explains it: "credits changed" sets it and gets none, while an
        // explicit refresh does not count as an explanation.
        bool changed;
        QList<Reason> causes;
        Origin origin;
    };
    // Credits matter when they are present now and differ in value from the base. Credits that
    // vanish give no cause, nor does the same count taken at 900 instead of 100. An explicit
    // refresh decides the origin even for a first publication.
    const QList<Case> cases = {
        {"first publication", false, {}, {}, false, false, {Reason::initialState}, Origin::bootstrapRecovery},
        {"first with credits", false, {}, c1, false, false, {Reason::initialState, Reason::resetCreditValues},
         Origin::bootstrapRecovery},
        {"first, explicit", false, {}, {}, true, false, {Reason::initialState, Reason::explicitPresentationRefresh},
         Origin::explicitRefresh},
        {"same, caller saw a change", true, c1, c1, false, true, {Reason::otherSemantic}, Origin::ordinaryChange},
        {"same, explicit and changed", true, c1, c1, true, true,
         {Reason::explicitPresentationRefresh, Reason::otherSemantic}, Origin::explicitRefresh},
        {"credits gone", true, c1, {}, false, false, {}, Origin::ordinaryChange},
        {"credits appeared", true, {}, c1, false, false, {Reason::resetCreditValues}, Origin::ordinaryChange},
        {"credits counted again", true, c1, credits(1, 900), false, false, {}, Origin::ordinaryChange},
        {"credits changed", true, c1, credits(2), false, true, {Reason::resetCreditValues}, Origin::ordinaryChange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VelmoraPublicationAttribution attribution(1, c.hasBase ? &state : nullptr, state, c.baseCredits,
                                                        c.currentCredits, c.explicitRefresh, c.changed);
        EXPECT_EQ(attribution.causes, c.causes);
        EXPECT_EQ(attribution.origin, c.origin);
        // The first cause in canonical order, or nothing when there is none.
        EXPECT_EQ(attribution.primaryReason(),
                  c.causes.isEmpty() ? std::nullopt : std::optional<Reason>(c.causes.front()));
    }
}

TEST(PublicationAttributionTest, CodesItsRawTextsAndRefusesUnknownOnes)
{
    // The other constructor takes origin and causes as given, without comparing states.
    const VelmoraPublicationAttribution attribution(42, Origin::explicitRefresh,
                                                    {Reason::taskPhase, Reason::explicitPresentationRefresh});
    // Sorted keys give the text a fixed form, so it can be compared as a whole.
    const auto written = json::encodeJson(attribution, {.sortedKeys = true});
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written,
              R"({"causes":["task_phase","explicit_presentation_refresh"],"observation":42,"origin":"explicit_refresh"})");
    const auto read = json::decodeJson<VelmoraPublicationAttribution>(*written);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, attribution);

    // Raw texts are matched exactly: "Task_Phase" differs from the valid text in case alone.
    EXPECT_FALSE(json::decodeJson<VelmoraPublicationAttribution>(
                     R"({"causes":["Task_Phase"],"observation":1,"origin":"retry"})")
                     .has_value());
    // The causes are empty here, so the unknown origin is what makes it fail.
    EXPECT_FALSE(json::decodeJson<VelmoraPublicationAttribution>(R"({"causes":[],"observation":1,"origin":"later"})")
                     .has_value());

    QStringList texts;
    for (const Reason reason : VelmoraPublicationAttribution::allReasons())
        texts << rawValue(reason);
    // Fixes both the texts and the canonical order that causes are sorted in. A new reason needs
    // its text here at its place in that order, and a renamed text would no longer match JSON
    // written before.
    EXPECT_EQ(texts, QStringList({"initial_state", "task_membership_order", "task_phase", "task_revision",
                                  "task_display_content", "primary_usage", "provider_usage", "reset_credit_values",
                                  "work_value", "explicit_presentation_refresh", "other_semantic"}));
}
