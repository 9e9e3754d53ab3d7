/*
 * Checks how task and usage data become the signals behind the board's atmosphere: a count of
 * active agents, two on/off flags and a pace headroom. Headroom is the share of the usage window
 * expected to be gone by now minus the share used, so it turns negative when use runs ahead. The
 * tests start with the clock-weighted seconds that the circadian pace is built on, go on to the
 * signals a record yields at a given time, and end with building that record from content state
 * and a usage snapshot. Times are passed in as epoch seconds, so results don't depend on the
 * system clock.
 */
#include "VelmoraRelay/app/atmosphere/velmora_board_atmosphere_source.h"

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/view_kit/velmora_time_of_day.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <limits>

using namespace velmora;

namespace {

// kMidnight is a UTC midnight, so under this zone kMidnight + 7 * 3600 reads as 07:00. Another
// zone would shift the hours and break the expected weights.
const QTimeZone kUTC = QTimeZone::utc();
constexpr std::int64_t kDay = 86'400;
// Midnight UTC.
constexpr std::int64_t kMidnight = 1'799'971'200;

// The default observed share of 0.4 exposes a wrong fallback: in the seven-day case, using it
// would give 0.4 - 0.3 = 0.1 instead of 0.2.
CodexUsageWindow week(double used, std::int64_t reset, std::optional<std::int64_t> minutes, double observed = 0.4)
{
    CodexUsageWindow w;
    w.horizon = CodexUsageHorizon::week;
    w.usedFraction = used;
    w.resetAtEpochSeconds = reset;
    w.durationMinutes = minutes;
    w.observedElapsedFraction = observed;
    return w;
}

// Leaves the motion and colour flags untouched, so PaceHeadroom also pins their defaults as true.
VelmoraMacBoardAtmosphereSource source(std::optional<CodexUsageWindow> window, bool circadian)
{
    VelmoraMacBoardAtmosphereSource s;
    s.activeAgentCount = 2;
    s.weekWindow = window;
    s.circadianAllowanceEnabled = circadian;
    return s;
}

} // namespace

TEST(CircadianWeightedSeconds, WeighsEachQuarterHourByItsMidpoint)
{
    EXPECT_EQ(circadianWeightedSeconds(100, 100, kUTC), 0);
    // A reversed range gives zero, not a negative weight.
    EXPECT_EQ(circadianWeightedSeconds(200, 100, kUTC), 0);
    // Night, one quarter hour: 900 × 0.12.
    EXPECT_DOUBLE_EQ(circadianWeightedSeconds(kMidnight, kMidnight + 900, kUTC), 108);
    // Noon hour: full weight.
    EXPECT_DOUBLE_EQ(circadianWeightedSeconds(kMidnight + 12 * 3600, kMidnight + 13 * 3600, kUTC), 3600);
    // 07:00 to 07:15, midpoint 07:07:30: 0.12 + 0.6 × (1.125 / 2).
    EXPECT_DOUBLE_EQ(circadianWeightedSeconds(kMidnight + 7 * 3600, kMidnight + 7 * 3600 + 900, kUTC),
                     900 * (0.12 + 0.6 * (1.125 / 2)));
    // 23:00 to 23:15 falls towards the night.
    EXPECT_DOUBLE_EQ(circadianWeightedSeconds(kMidnight + 23 * 3600, kMidnight + 23 * 3600 + 900, kUTC),
                     900 * (1.0 - 0.88 * (1.125 / 2)));
    // A short last step counts its own length at its own midpoint.
    EXPECT_DOUBLE_EQ(circadianWeightedSeconds(kMidnight + 12 * 3600, kMidnight + 12 * 3600 + 1000, kUTC), 1000);
    // A whole day: 6 h × 0.12 + 2 h × 0.42 + 2 h × 0.86 + 12 h × 1 + 2 h × 0.56, within rounding of
    // the quarter-hour midpoints.
    EXPECT_NEAR(circadianWeightedSeconds(kMidnight, kMidnight + kDay, kUTC),
                3600 * (6 * 0.12 + 2 * 0.42 + 2 * 0.86 + 12 + 2 * 0.56), 1e-6);
}

TEST(VelmoraMacBoardAtmosphereSource, PaceHeadroom)
{
    const std::int64_t now = kMidnight;
    struct Case {
        const char* name;
        VelmoraMacBoardAtmosphereSource record;
        std::int64_t at;
        double headroom;
    };
    // Without circadian weighting, the expected share is the linear elapsed part of the window: a
    // five-day window with four days left gives 0.2, and 0.2 - 0.9 = -0.7. A passed reset, or a
    // duration that is missing, zero or 10081, switches to the observed share, capped at 1: 1.7
    // becomes 1 - 0.3 = 0.7. The circadian cases have no duration, yet ignore the observed 0.4 and
    // expect 0 before the window and 1 after it.
    const Case cases[] = {
        {"no week window", source(std::nullopt, true), now, 0},
        {"seven days ending in 3.5 days, 0.3 used", source(week(0.3, now + 3 * kDay + kDay / 2, 10080), false), now, 0.2},
        {"after the reset: the observed share", source(week(0.3, now - 10, 10080, 0.9), false), now, 0.6},
        {"observed share clamped", source(week(0.3, now - 10, 10080, 1.7), false), now, 0.7},
        {"duration 10081: observed", source(week(0.3, now + kDay, 10081, 0.5), false), now, 0.2},
        {"duration 0: observed", source(week(0.3, now + kDay, 0, 0.5), false), now, 0.2},
        {"no duration: observed", source(week(0.3, now + kDay, std::nullopt, 0.45), false), now, 0.15},
        {"ahead of pace is negative", source(week(0.9, now + 4 * kDay, 5 * 1440), false), now, -0.7},
        {"circadian, before the window starts", source(week(0.25, now + 8 * kDay, std::nullopt), true), now, -0.25},
        {"circadian, after the window ends", source(week(0.25, now - kDay, std::nullopt), true), now, 0.75},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.record.signalsAt(c.at, kUTC).paceHeadroomFraction, c.headroom, 1e-9) << c.name;

    // Circadian on, halfway through a one-day window: the expected share is the weight of the
    // elapsed half over the whole day's.
    const auto day = source(week(0.0, now + kDay, 1440), true);
    // Midnight to noon weighs 5.28 full hours and the whole day 16.4, so about 0.322 is expected
    // at noon. Nothing is used, so the headroom equals that share.
    const double expected = circadianWeightedSeconds(now, now + kDay / 2, kUTC) / circadianWeightedSeconds(now, now + kDay, kUTC);
    EXPECT_NEAR(day.signalsAt(now + kDay / 2, kUTC).paceHeadroomFraction, expected, 1e-12);
    EXPECT_LT(expected, 0.5); // the night counts less than the day

    const AtmosphereSignals result = source(std::nullopt, false).signalsAt(now, kUTC);
    EXPECT_EQ(result.activeAgentCount, 2);
    EXPECT_TRUE(result.activityMotionEnabled);
    EXPECT_TRUE(result.usagePaceColorEnabled);
}

TEST(VelmoraMacBoardAtmosphereSource, RecordsCompareByValue)
{
    const auto a = source(week(0.3, kMidnight, 10080), false);
    EXPECT_EQ(a, source(week(0.3, kMidnight, 10080), false));
    EXPECT_NE(a, source(week(0.31, kMidnight, 10080), false));
    EXPECT_NE(a, source(week(0.3, kMidnight, std::nullopt), false));
    EXPECT_NE(a, source(std::nullopt, false));
    // NaN is unequal to itself, so records holding it differ even when built alike. This pins
    // field-by-field floating-point comparison.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(source(week(nan, kMidnight, 10080), false), source(week(nan, kMidnight, 10080), false));
}

TEST(VelmoraMacBoardAtmosphereSource, CountsFreshThinkingTasksAndTakesTheWeekWindow)
{
    const std::int64_t now = kMidnight;
    // Each task gets the same update time, five seconds before now, so only the observation can
    // set the stale one apart. Its second value is 60 seconds after the first: still ahead for
    // "fresh" (now + 50), already past for "stale" (now - 60).
    const auto thinking = [](const char* id, std::optional<std::int64_t> observedAt) {
        CodexTaskSnapshot t;
        t.id = QString::fromLatin1(id);
        t.phase = CodexTaskPhase::thinking;
        t.updatedAtEpochSeconds = kMidnight - 5;
        if (observedAt)
            t.observation = AgentTaskObservation{*observedAt, *observedAt + 60};
        return t;
    };
    CodexTaskSnapshot idle;
    idle.id = QStringLiteral("idle");
    const QList<CodexTaskSnapshot> tasks{thinking("a", std::nullopt), thinking("fresh", now - 10),
                                         thinking("stale", now - 120), idle};
    // The same list goes in twice, yet the expected count is 2: "a", which has no observation, and
    // "fresh". A task present in both lists must count once.
    VelmoraContentState state(tasks, tasks);
    CodexUsageSnapshot usage;
    // The five-hour window comes first, so taking the first entry instead of matching the horizon
    // would give 0.1 used, not 0.5.
    usage.windows = {CodexUsageWindow{CodexUsageHorizon::fiveHour, 0.1, 0.2, now + 100, 300},
                     week(0.5, now + kDay, 10080)};
    const auto record = VelmoraMacBoardAtmosphereSource::make(state, usage, false, true, true, now);
    EXPECT_EQ(record.activeAgentCount, 2);
    // ASSERT ends the test here if the window is absent, so the next line never dereferences an
    // empty optional.
    ASSERT_TRUE(record.weekWindow);
    EXPECT_EQ(record.weekWindow->usedFraction, 0.5);
    EXPECT_FALSE(record.activityMotionEnabled);
    EXPECT_TRUE(record.usagePaceColorEnabled);
    EXPECT_TRUE(record.circadianAllowanceEnabled);
    EXPECT_FALSE(VelmoraMacBoardAtmosphereSource::make(state, CodexUsageSnapshot(), true, true, false, now).weekWindow);
}
