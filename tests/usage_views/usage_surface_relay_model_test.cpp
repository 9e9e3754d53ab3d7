// The usage surface fed by a real coordinator: what the coordinator builds for this computer's
// displays is what the surface draws, and new usage redraws it.

#include "VelmoraRelay/usage_views/codex_usage_surface_view_model.h"

#include "support/event_loop_wait.h"
#include "support/language_scope.h"
#include "usage_coordinator.h"
#include "usage_fixtures.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::runEventLoopUntil;

TEST(UsageSurfaceRelayModel, DrawsTheCoordinatorsDisplayedUsageAndFollowsItsChanges)
{
    test_support::LanguageScope english;
    testing::CoordinatorHarness h;
    RelayViewModel& c = usage_fixtures::startCodexCoordinator(h);

    CodexUsageSurfaceViewModel model;
    model.setClock(&h.clock);
    model.setSurfaceID(int(VelmoraSurfaceID::paceCompare));
    model.setFamily(1);
    model.setPublishedState(c.publishedState());
    // Whatever the surface drew before, the C++ state is not read while a coordinator is set.
    model.setContentState(usage_fixtures::state(usage_fixtures::claudeSnapshot()));

    // Usage with one five-hour window over pace, published for this computer's displays.
    const std::int64_t now = h.clock.nowEpochSeconds();
    CodexUsageWindow fiveHour;
    fiveHour.horizon = CodexUsageHorizon::fiveHour;
    fiveHour.usedFraction = 0.62;
    fiveHour.observedElapsedFraction = 0.5;
    fiveHour.resetAtEpochSeconds = now + 9000;
    fiveHour.durationMinutes = 300;
    CodexUsageSnapshot usage = usage_fixtures::snapshot({fiveHour});
    usage.generatedAtEpochSeconds = now;
    usage_fixtures::publishUsage(h, c, usage);
    ASSERT_TRUE(c.displayedState().has_value());
    ASSERT_TRUE(runEventLoopUntil([&] { return model.laneCount() == 1; }));
    EXPECT_EQ(model.contentKind(), QStringLiteral("paceLanes"));
    EXPECT_EQ(model.paceLanes().value(QStringLiteral("summaryText")).toString(), QStringLiteral("1 OVER PACE"));

    // A week window arrives: the surface redraws with two lanes.
    CodexUsageWindow week = fiveHour;
    week.horizon = CodexUsageHorizon::week;
    week.usedFraction = 0.1;
    week.durationMinutes = 10080;
    week.resetAtEpochSeconds = now + 302400;
    usage.windows.append(week);
    usage_fixtures::publishUsage(h, c, usage);
    ASSERT_TRUE(runEventLoopUntil([&] { return model.laneCount() == 2; }));
    EXPECT_EQ(model.lanes()[1].toMap().value(QStringLiteral("id")).toString(), QStringLiteral("week"));
}

} // namespace
} // namespace velmora
