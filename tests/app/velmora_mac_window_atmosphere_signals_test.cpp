// The live signals of the atmosphere behind the main window's pages, from a coordinator with
// scripted provider clients on a manual clock.

#include "VelmoraRelay/app/atmosphere/velmora_mac_window_atmosphere_signals.h"

#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"

#include "coordinator/coordinator_fixture.h"
#include "support/event_loop_wait.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using velmora::testing::deliverQueued;
using velmora::testing::fromWorker;
using velmora::testing::runEventLoopUntil;

namespace {

// Builds a reading with a single weekly window whose pace is easy to work out by hand. With half
// the window gone, even use would stand at 0.5, so the headroom the tests expect is 0.5 minus
// `used`: 0.3 gives 0.2, 0.5 gives 0, and 0.9 gives -0.4.
CodexUsageSnapshot weekUsage(double used, std::int64_t now)
{
    CodexUsageWindow week;
    week.horizon = CodexUsageHorizon::week;
    week.usedFraction = used;
    // Half of a seven-day window has passed.
    week.resetAtEpochSeconds = now + 7 * 43'200;
    // 10080 minutes are 7 days, or 604'800 seconds. The reset above lies 302'400 seconds ahead,
    // which is what puts `now` exactly at the middle; change one and the other must follow.
    week.durationMinutes = 10080;
    CodexUsageSnapshot usage = CodexUsageSnapshot::unavailable(QStringLiteral("reading"), now);
    usage.availability = CodexUsageAvailability::current;
    usage.windows = {week};
    return usage;
}

TEST(MacWindowAtmosphereSignals, TheSignalsFollowTheDisplayedStateAndTheMinuteOnlyWhileTheWindowShows)
{
    velmora::testing::CoordinatorHarness h;
    // The coordinator publishes by itself, as in the program.
    h.recordsLoops = false;
    RelayViewModel& c = velmora::testing::connectedCoordinator(h);
    // Declared after the harness, so it is destroyed first, while the harness still exists.
    VelmoraMacWindowAtmosphereSignals live;
    // The signals must read the same manual clock that dates the readings below, or the elapsed
    // half of the week, and with it the expected headroom, would not hold.
    live.setClock(h.clock);
    EXPECT_FALSE(live.minuteRefreshRunning()) << "no coordinator, nothing to refresh";
    live.setRelayModel(&c);
    EXPECT_TRUE(live.minuteRefreshRunning());
    EXPECT_EQ(live.activeAgentCount(), 0);
    EXPECT_EQ(live.paceHeadroomFraction(), 0);

    const std::int64_t now = h.clock.nowEpochSeconds();
    fromWorker([&] { h.codex->onUsage(weekUsage(0.3, now)); });
    deliverQueued();
    // Headroom was 0 just before, so any other value shows that the reading has come through the
    // coordinator. The amount itself is checked next, with a tolerance for floating point.
    ASSERT_TRUE(runEventLoopUntil([&] { return live.paceHeadroomFraction() != 0; }));
    EXPECT_NEAR(live.paceHeadroomFraction(), 0.2, 1e-6);
    EXPECT_TRUE(live.currentSignals().activityMotionEnabled);

    // The switches travel with the live.
    live.setUsagePaceColorEnabled(false);
    EXPECT_FALSE(live.currentSignals().usagePaceColorEnabled);

    // A hidden window stops the minute; shown again, it runs.
    live.setWindowActivity(false);
    EXPECT_FALSE(live.minuteRefreshRunning());
    // An invalid QVariant, which carries no activity value, counts as a showing window.
    live.setWindowActivity(QVariant());
    EXPECT_TRUE(live.minuteRefreshRunning());

    // Following the minute only: a new reading waits for the next minute.
    live.setFollowsPublications(false);
    fromWorker([&] { h.codex->onUsage(weekUsage(0.5, now)); });
    deliverQueued();
    // Waits on the coordinator, not on `live`, which is expected to stay put. Without this wait
    // the next check could pass merely because the reading had not arrived yet. 0.5 is exact in
    // binary, so == is sound here.
    ASSERT_TRUE(runEventLoopUntil([&] {
        return c.displayedState() && c.displayedState()->usage && !c.displayedState()->usage->windows.isEmpty()
               && c.displayedState()->usage->windows.first().usedFraction == 0.5;
    }));
    EXPECT_NEAR(live.paceHeadroomFraction(), 0.2, 1e-6) << "changed between minutes";
    live.refresh(); // what the minute does
    EXPECT_NEAR(live.paceHeadroomFraction(), 0.0, 1e-6);

    // Without a coordinator there is nothing to count.
    live.setRelayModel(nullptr);
    EXPECT_EQ(live.activeAgentCount(), 0);
    EXPECT_EQ(live.paceHeadroomFraction(), 0);
    EXPECT_FALSE(live.minuteRefreshRunning());
}

TEST(MacWindowAtmosphereSignals, InactiveSignalsRecomputeNothingAndCatchUpWhenActiveAgain)
{
    velmora::testing::CoordinatorHarness h;
    h.recordsLoops = false;
    RelayViewModel& c = velmora::testing::connectedCoordinator(h);
    VelmoraMacWindowAtmosphereSignals live;
    live.setClock(h.clock);
    // Set before the model, so that attaching a coordinator while inactive is what gets tested.
    live.setActive(false);
    live.setRelayModel(&c);
    EXPECT_FALSE(live.minuteRefreshRunning()) << "no background reads them";

    const std::int64_t now = h.clock.nowEpochSeconds();
    fromWorker([&] { h.codex->onUsage(weekUsage(0.3, now)); });
    deliverQueued();
    // The coordinator must hold the usage first; only then would a refresh have 0.2 to pick up,
    // and a remaining 0 mean something.
    ASSERT_TRUE(runEventLoopUntil([&] {
        return c.displayedState() && c.displayedState()->usage && !c.displayedState()->usage->windows.isEmpty();
    }));
    live.refresh(); // a stray minute
    EXPECT_EQ(live.paceHeadroomFraction(), 0) << "a publication or a minute changed nothing while inactive";

    live.setActive(true);
    EXPECT_TRUE(live.minuteRefreshRunning());
    // No events are processed between setActive and this check, so the recompute has to happen
    // within that call.
    EXPECT_NEAR(live.paceHeadroomFraction(), 0.2, 1e-6) << "active again, the signals are current at once";
    fromWorker([&] { h.codex->onUsage(weekUsage(0.5, now)); });
    deliverQueued();
    ASSERT_TRUE(runEventLoopUntil([&] { return std::abs(live.paceHeadroomFraction()) < 1e-6; }))
        << "and follow publications again";
}

TEST(MacWindowAtmosphereSignals, TheAgentCountIsTheFreshThinkingTasksOfTheDisplayedState)
{
    const std::int64_t now = 1'700'000'000;
    // `age` is in seconds before `now`; a larger one makes an older task.
    const auto task = [now](const char* id, CodexTaskPhase phase, std::int64_t age) {
        CodexTaskSnapshot t;
        t.id = QString::fromLatin1(id);
        t.title = t.id;
        t.phase = phase;
        t.updatedAtEpochSeconds = now - age;
        return t;
    };
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = now;
    details.usage = weekUsage(0.9, now);
    // Two thinking tasks, 5 and 30 seconds old, count; the complete one does not, though it is
    // just as recent as the first.
    const VelmoraContentState state({task("a", CodexTaskPhase::thinking, 5), task("b", CodexTaskPhase::thinking, 30),
                                     task("c", CodexTaskPhase::complete, 5)},
                                    {}, details);
    const AtmosphereSignals result = VelmoraMacWindowAtmosphereSignals::signalsOf(state, false, true, false, now);
    // Checked against the state's own count and then against a literal 2, so a mistake shared by
    // both counts would still show.
    EXPECT_EQ(result.activeAgentCount, state.taskCount(CodexTaskPhase::thinking, now, now));
    EXPECT_EQ(result.activeAgentCount, 2);
    EXPECT_NEAR(result.paceHeadroomFraction, -0.4, 1e-9) << "ahead of its pace";
    EXPECT_FALSE(result.activityMotionEnabled);
    EXPECT_TRUE(result.usagePaceColorEnabled);

    // No state gives zero for both measures, yet the switches still pass through. They are the
    // reverse of the first call's, so a fixed result could not satisfy both.
    const AtmosphereSignals none = VelmoraMacWindowAtmosphereSignals::signalsOf(std::nullopt, true, false, true, now);
    EXPECT_EQ(none.activeAgentCount, 0);
    EXPECT_EQ(none.paceHeadroomFraction, 0);
    EXPECT_TRUE(none.activityMotionEnabled);
    EXPECT_FALSE(none.usagePaceColorEnabled);
}

} // namespace
