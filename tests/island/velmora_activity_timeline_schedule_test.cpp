// The activity timeline's entries: every minute from the start merged with each observed task's
// freshness and one-hour deadlines, and the driver that the previews redraw on following them.
#include "VelmoraRelay/island/velmora_activity_timeline_driver.h"
#include "VelmoraRelay/island/velmora_activity_timeline_schedule.h"
#include "VelmoraRelay/island/velmora_island_preview_model.h"

#include "VelmoraRelay/platform/clock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>
#include <vector>

using namespace velmora;

namespace {

// The value lies 20 s past a whole minute of the epoch, so the entries expected at S + 60 and S +
// 120 also show that minutes are counted from the start and not from the clock's own minutes.
constexpr std::int64_t S = 1'700'000'000;

// An observation adds two deadlines to the minutes: freshUntil itself and observedAt + 3600. With
// (S + 10, S + 70) these are S + 70 and S + 3610.
CodexTaskSnapshot observed(const QString& id, std::int64_t observedAt, std::int64_t freshUntil)
{
    CodexTaskSnapshot task;
    task.id = id;
    task.observation = AgentTaskObservation{observedAt, freshUntil};
    return task;
}

// Without an observation the task has no deadline, so it must leave the plain minutes unchanged.
CodexTaskSnapshot unobserved(const QString& id)
{
    CodexTaskSnapshot task;
    task.id = id;
    return task;
}

// The minutes go on without a natural end, so the caller has to say how many entries to take. The
// walk keeps its position in the object that entries() returns, and each call here begins a new
// one.
std::vector<std::int64_t> firstEntries(const AgentActivityTimelineSchedule& schedule, std::int64_t start, int count)
{
    auto entries = schedule.entries(start);
    std::vector<std::int64_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(entries.next());
    return out;
}

struct ScheduleCase {
    const char* name;
    QList<CodexTaskSnapshot> tasks;
    std::vector<std::int64_t> expected; // offsets from S
};

} // namespace

TEST(ActivityTimelineSchedule, MergesMinutesWithEveryTasksDeadlinesInTimeOrder)
{
    // Where a deadline falls outside the listed offsets it still counts. An observation at S -
    // 3600 has its one-hour deadline exactly on S, which merges with the first entry, while one at
    // S - 4000 has it at S - 400, before the start.
    const std::vector<ScheduleCase> cases = {
        {"no tasks", {}, {0, 60, 120, 180, 240}},
        {"no observed task", {unobserved("a"), unobserved("b")}, {0, 60, 120, 180, 240}},
        {"one observed task", {observed("a", S + 10, S + 70)}, {0, 60, 70, 120, 180}},
        {"a deadline on the start gives one entry", {observed("a", S - 3600, S + 30)}, {0, 30, 60, 120}},
        {"a deadline on a minute gives one entry", {observed("a", S + 5, S + 120)}, {0, 60, 120, 180}},
        {"two tasks sharing a deadline", {observed("a", S + 10, S + 70), observed("b", S + 15, S + 70)}, {0, 60, 70, 120}},
        {"deadlines before the start are left out", {observed("a", S - 4000, S - 3940)}, {0, 60, 120}},
        {"unordered tasks", {observed("b", S + 20, S + 95), observed("a", S + 1, S + 61)}, {0, 60, 61, 95, 120}},
    };
    for (const ScheduleCase& c : cases) {
        std::vector<std::int64_t> expected;
        for (std::int64_t offset : c.expected)
            expected.push_back(S + offset);
        // The length of the expected list decides how many entries are drawn, so a case checks the
        // beginning of the sequence and says nothing about what follows.
        EXPECT_EQ(firstEntries({c.tasks}, S, int(expected.size())), expected) << c.name;
    }
}

TEST(ActivityTimelineSchedule, ReachesTheOneHourDeadlineAfterTheMinutes)
{
    const AgentActivityTimelineSchedule schedule{{observed("a", S + 10, S + 70)}};
    auto entries = schedule.entries(S);
    std::vector<std::int64_t> around;
    // The fourth value compared below is the 64th entry: 61 minutes from 0 to 3600, then 70, 3610
    // and 3660. Fewer than 64 rounds would leave begin() + 4 beyond the end of the vector.
    for (int i = 0; i < 70; ++i) {
        const std::int64_t entry = entries.next();
        if (entry >= S + 3540)
            around.push_back(entry - S);
    }
    EXPECT_EQ(std::vector<std::int64_t>(around.begin(), around.begin() + 4),
              (std::vector<std::int64_t>{3540, 3600, 3610, 3660}));
}

TEST(ActivityTimelineSchedule, SurvivesAnObservationAtTheEndOfTime)
{
    const std::int64_t last = std::numeric_limits<std::int64_t>::max();
    // Adding 3600 to last - 10 would overflow a signed 64-bit integer, while last - 5 still fits.
    const AgentActivityTimelineSchedule schedule{{observed("a", last - 10, last - 5)}};
    auto entries = schedule.entries(S);
    EXPECT_EQ(entries.next(), S);
    EXPECT_EQ(entries.next(), S + 60);
    // The fresh-until deadline stays; the roster deadline cannot be represented and is left out.
    auto late = schedule.entries(last - 20);
    EXPECT_EQ(late.next(), last - 20);
    EXPECT_EQ(late.next(), last - 5);
    // The next minute, last + 40, does not fit either, so the walk gives the largest value instead
    // of wrapping to a negative time.
    EXPECT_EQ(late.next(), std::numeric_limits<std::int64_t>::max());
}

TEST(ActivityTimelineSchedule, DriverScheduleFollowsTheEntriesFromAnyEntry)
{
    const AgentActivityTimelineSchedule schedule{
        {observed("a", S + 10, S + 70), observed("b", S + 130, S + 190), unobserved("c")}};
    const auto next = schedule.driverSchedule(S);
    auto entries = schedule.entries(S);
    std::int64_t entry = entries.next();
    // The function gets nothing but the previous entry, while the walk remembers its place, and
    // both must agree. 200 steps run past both one-hour deadlines, S + 3610 and S + 3730.
    for (int i = 0; i < 200; ++i) {
        const std::int64_t expected = entries.next();
        ASSERT_EQ(next(entry), expected) << "after " << entry - S;
        entry = expected;
    }
}

TEST(ActivityTimelineSchedule, DrivesTheTimelineToATasksFreshnessDeadlineOnlyWhileShown)
{
    // The clock counts in milliseconds and the schedule in seconds, hence the factor.
    ManualClock clock(S * 1000);
    VelmoraActivityTimelineDriver driver;
    driver.setClock(&clock);
    QSignalSpy entries(&driver, &VelmoraActivityTimelineDriver::entry);
    driver.setSchedule(AgentActivityTimelineSchedule{{observed("a", S + 10, S + 70)}}.driverSchedule(S));
    EXPECT_FALSE(driver.isRunning());

    driver.setActive(true);
    ASSERT_EQ(entries.size(), 1);
    // Dropping the first entry, drawn at S on activation, leaves the later count of 2 to mean the
    // redraws at S + 60 and S + 70.
    entries.clear();
    clock.advance(std::chrono::seconds(60));
    driver.advance();
    EXPECT_EQ(driver.entryEpochSeconds(), S + 60);
    // The freshness deadline comes ten seconds after the minute, not at the next minute.
    EXPECT_EQ(driver.millisecondsToNextEntry(), 10'000);
    clock.advance(std::chrono::seconds(10));
    driver.advance();
    EXPECT_EQ(driver.entryEpochSeconds(), S + 70);
    EXPECT_EQ(entries.size(), 2);

    // No window shows an island: the timer stops and nothing redraws.
    driver.setActive(false);
    EXPECT_FALSE(driver.isRunning());
    clock.advance(std::chrono::seconds(300));
    driver.advance();
    EXPECT_EQ(entries.size(), 2);
}

TEST(ActivityTimelineSchedule, ThePreviewsRedrawAtTheirRostersDeadlinesOnOneTimeline)
{
    ManualClock clock(S * 1000);
    VelmoraIslandPreviewModel model;
    model.setClock(&clock);
    // Going off and on again makes the timeline take a fresh first entry on the clock just set,
    // whatever state the model began in.
    model.setTimelineActive(false);
    model.setTimelineActive(true);
    ASSERT_EQ(model.timeline().entryEpochSeconds(), S);
    EXPECT_EQ(model.timeline().nextEntryEpochSeconds(), S + 60);

    // A task observed now turns untrusted 20 s from now: the next redraw is then, not in a minute.
    VelmoraContentStateDetails details;
    details.generatedAtEpochSeconds = S;
    model.setContentState(VelmoraContentState({observed("a", S - 40, S + 20)}, {}, details));
    EXPECT_EQ(model.timeline().nextEntryEpochSeconds(), S + 20);
    clock.advance(std::chrono::seconds(20));
    model.timeline().advance();
    EXPECT_EQ(model.timeline().entryEpochSeconds(), S + 20);
    // A deadline entry does not restart the minutes: they stay counted from S, so the next one is
    // S + 60 and not S + 80.
    EXPECT_EQ(model.timeline().nextEntryEpochSeconds(), S + 60);

    // Hidden: the one timer of the previews stops.
    model.setTimelineActive(false);
    EXPECT_FALSE(model.timeline().isRunning());
}

TEST(ActivityTimelineSchedule, AnEntryBeforeTheStartStartsItsOwnMinutes)
{
    // The driver started again on another clock, earlier than the schedule's start.
    const auto next = AgentActivityTimelineSchedule{{observed("a", S + 10, S + 70)}}.driverSchedule(S + 1000);
    EXPECT_EQ(next(S), S + 60);
    // The schedule's own start, S + 1000, is not an entry on this path: a minute is added to the
    // given time and the start is passed over.
    EXPECT_EQ(next(S + 990), S + 1050);
}
