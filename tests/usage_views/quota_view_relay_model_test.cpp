// The quota views fed by a real coordinator: the quota windows of the displayed usage are what the
// list and the orbit draw, and new usage redraws them.

#include "VelmoraRelay/usage_views/velmora_quota_view_model.h"

#include "support/event_loop_wait.h"
#include "support/language_scope.h"
#include "usage_coordinator.h"
#include "usage_fixtures.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::runEventLoopUntil;

TEST(QuotaViewRelayModel, DrawsTheDisplayedQuotaWindowsAndFollowsThem)
{
    test_support::LanguageScope english;
    testing::CoordinatorHarness h;
    RelayViewModel& c = usage_fixtures::startCodexCoordinator(h);

    VelmoraQuotaViewModel list;
    list.setClock(&h.clock);
    list.setPublishedState(c.publishedState());
    VelmoraQuotaViewModel orbit;
    orbit.setClock(&h.clock);
    orbit.setOrbit(true);
    orbit.setFamily(1);
    orbit.setWidth(364);
    orbit.setHeight(170);
    orbit.setPublishedState(c.publishedState());
    // Before any usage: the reason, and the compact list in place of the orbit.
    ASSERT_TRUE(runEventLoopUntil([&] { return list.refreshCount() > 1 && orbit.refreshCount() > 1; }));
    EXPECT_FALSE(list.list().value(QStringLiteral("hasUsage")).toBool());
    EXPECT_FALSE(orbit.showsOrbit());

    const std::int64_t now = h.clock.nowEpochSeconds();
    CodexUsageWindow fiveHour;
    fiveHour.horizon = CodexUsageHorizon::fiveHour;
    fiveHour.usedFraction = 0.3;
    fiveHour.observedElapsedFraction = 0.5;
    fiveHour.resetAtEpochSeconds = now + 9000;
    fiveHour.durationMinutes = 300;
    CodexUsageSnapshot usage = usage_fixtures::snapshot({fiveHour});
    usage.generatedAtEpochSeconds = now;
    AgentUsageQuotaWindow five;
    five.id = QStringLiteral("five-hour");
    five.label = QStringLiteral("Five-hour limit");
    five.usedFraction = 0.3;
    five.resetAtEpochSeconds = now + 9000;
    usage.quotaWindows = {five};
    usage_fixtures::publishUsage(h, c, usage);
    ASSERT_TRUE(c.displayedState().has_value());
    ASSERT_TRUE(runEventLoopUntil([&] { return list.rows().size() == 1 && orbit.showsOrbit(); }));
    EXPECT_TRUE(orbit.hasQuotaWindows());
    EXPECT_EQ(orbit.orbitView().value(QStringLiteral("percentText")).toString(), QStringLiteral("30%"));

    // A weekly quota arrives: two rows, two rings (a medium widget shows two).
    AgentUsageQuotaWindow week = five;
    week.id = QStringLiteral("weekly");
    week.label = QStringLiteral("Weekly limit");
    week.usedFraction = 0.7;
    usage.quotaWindows.append(week);
    usage_fixtures::publishUsage(h, c, usage);
    ASSERT_TRUE(runEventLoopUntil([&] { return list.rows().size() == 2; }));
    ASSERT_TRUE(runEventLoopUntil([&] { return orbit.rings().value<CodexRingStack>().size() == 2; }));
    EXPECT_EQ(orbit.footerLines(), QStringList{QStringLiteral("Weekly limit · 70% used")});
}

} // namespace
} // namespace velmora
