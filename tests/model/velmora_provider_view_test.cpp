#include "VelmoraRelay/model/velmora_provider_view.h"

#include "model/english_language_scope.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

constexpr std::int64_t kNow = 1'800'000'000;

CodexUsageSnapshot weekUsage(double used, std::int64_t generatedAt)
{
    CodexUsageSnapshot s;
    s.allowanceWindows = {{CodexUsageHorizon::week, used}};
    s.generatedAtEpochSeconds = generatedAt;
    return s;
}

CodexTaskSnapshot task(const char* id, AgentProvider provider, std::int64_t updatedAt)
{
    CodexTaskSnapshot t;
    t.id = QString::fromLatin1(id);
    t.title = t.id;
    t.provider = provider;
    t.updatedAtEpochSeconds = updatedAt;
    return t;
}

// A state built for all providers: Codex's usage in `usage`, Grok's and Claude's by provider, a
// provider list and reset markers that a single provider's view leaves out.
VelmoraContentState builtForAll(const QList<CodexTaskSnapshot>& tasks)
{
    VelmoraContentState::Details details;
    details.generatedAtEpochSeconds = kNow;
    details.usage = weekUsage(0.25, kNow - 40);
    details.usageByProvider = QMap<QString, CodexUsageSnapshot>{{QStringLiteral("grok"), weekUsage(0.5, kNow - 20)},
                                                                {QStringLiteral("claude"), weekUsage(0.75, kNow - 60)}};
    details.enabledProviderIDs = QStringList{QStringLiteral("codex"), QStringLiteral("grok"), QStringLiteral("kimi")};
    details.usageResetMarkers = CodexUsageResetMarkers::make(std::nullopt, std::nullopt, kNow);
    return VelmoraContentState(tasks, tasks, details);
}

} // namespace

TEST(VelmoraProviderView, EachProviderGetsItsOwnUsageAndOneWithoutAReadingSaysWhy)
{
    test_support::EnglishLanguageScope english;
    const VelmoraContentState state = builtForAll({task("c1", AgentProvider::codex, kNow - 100)});
    const QString notRead = QStringLiteral("Task activity is supported. Subscription usage is not available.");
    struct Case {
        AgentProvider provider;
        std::optional<double> weekUsed;
        std::optional<QString> message;
        std::int64_t generatedAt;
    };
    const Case cases[] = {
        {AgentProvider::codex, 0.25, std::nullopt, kNow - 40},
        {AgentProvider::grok, 0.5, std::nullopt, kNow - 20},
        // Older than the newest task: the view is as of the task.
        {AgentProvider::claude, 0.75, std::nullopt, kNow - 60},
        // A task-activity provider, and a provider whose usage is not read here.
        {AgentProvider::kimi, std::nullopt, notRead, kNow},
        {AgentProvider::cursor, std::nullopt, notRead, kNow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.provider).toStdString());
        const VelmoraContentState view = velmora_provider_view::of(state, c.provider, kNow);
        ASSERT_TRUE(view.usage.has_value());
        EXPECT_EQ(view.usage->message, c.message);
        if (c.weekUsed) {
            ASSERT_EQ(view.usage->allowanceWindows.size(), 1);
            EXPECT_EQ(view.usage->allowanceWindows[0].usedFraction, *c.weekUsed);
        } else {
            EXPECT_EQ(view.usage->availability, CodexUsageAvailability::unavailable);
            EXPECT_EQ(view.usage->source, agent_provider::displayName(c.provider));
        }
        EXPECT_EQ(view.generatedAtEpochSeconds, std::max(c.generatedAt, kNow - 100));
        // Only the one provider's usage is carried.
        EXPECT_FALSE(view.usageByProvider.has_value());
        EXPECT_FALSE(view.enabledProviderIDs.has_value());
        EXPECT_FALSE(view.usageResetMarkers.has_value());
    }
}

TEST(VelmoraProviderView, TheTaskListsAreKeptAsTheyWereCut)
{
    // Nine tasks with an activity task among the first six: a roster of six, the legacy list cut
    // from all nine to six as well, which the roster alone would not give.
    QList<CodexTaskSnapshot> tasks;
    for (int i = 0; i < 8; ++i)
        tasks << task(qPrintable(QStringLiteral("c%1").arg(i)), AgentProvider::codex, kNow - 100 - i);
    tasks.insert(2, task("k1", AgentProvider::kimi, kNow - 10));
    const VelmoraContentState state = builtForAll(tasks);
    const VelmoraContentState view = velmora_provider_view::of(state, AgentProvider::codex, kNow);
    EXPECT_EQ(view.rosterTasks, state.rosterTasks);
    EXPECT_EQ(view.legacyTasks, state.legacyTasks);
    EXPECT_EQ(view.activityCandidates, state.activityCandidates);
    ASSERT_EQ(view.legacyTasks.size(), 6);
    EXPECT_EQ(view.legacyTasks.last().id, QStringLiteral("c5"));
    EXPECT_EQ(view.generatedAtEpochSeconds, kNow - 10);
}
