/*
 * Checks which tasks count as live at a given time and that live tasks are moved to the front
 * without disturbing the order within either group. The time is passed in as an argument, so each
 * case picks its own moment and no clock is involved.
 */
#include "VelmoraRelay/widgets/live_first_tasks.h"
#include "widgets/widget_test_clock.h"
#include "widgets/widget_test_tasks.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

namespace {

using velmora::testing::taskIds;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Leaving out the observation is a case of its own: a thinking task without one counts as live.
CodexTaskSnapshot liveFirstTask(const char* id, CodexTaskPhase phase, std::optional<AgentTaskObservation> observation = std::nullopt)
{
    CodexTaskSnapshot t;
    t.id = QString::fromLatin1(id);
    t.phase = phase;
    t.observation = observation;
    return t;
}

// The second value is an end time, not a length: observed(100) gives {100, 160}.
AgentTaskObservation observed(std::int64_t at, std::int64_t freshFor = 60) { return {at, at + freshFor}; }

} // namespace

TEST(LiveFirstTasks, WhichTasksAreLive)
{
    struct Row {
        const char* what;
        CodexTaskSnapshot task;
        std::int64_t now;
        bool live;
    };
    // The end of the window is exclusive: an observation made at kNow - 60 ends at kNow, so it is
    // live one second earlier but not at kNow. A window of 61 seconds is refused even when just
    // observed. The rows near kMax pin the last accepted observation time, kMax - 3600, which is
    // 2^63 - 3601.
    const Row rows[] = {
        {"thinking, no observation", liveFirstTask("a", CodexTaskPhase::thinking), kNow, true},
        {"thinking, fresh", liveFirstTask("a", CodexTaskPhase::thinking, observed(kNow - 10)), kNow, true},
        {"thinking, fresh-until now", liveFirstTask("a", CodexTaskPhase::thinking, observed(kNow - 60)), kNow, false},
        {"thinking, one second before fresh-until", liveFirstTask("a", CodexTaskPhase::thinking, observed(kNow - 60)), kNow - 1,
         true},
        {"thinking, fresh for 61 s", liveFirstTask("a", CodexTaskPhase::thinking, observed(kNow, 61)), kNow, false},
        {"thinking, observed before 1970", liveFirstTask("a", CodexTaskPhase::thinking, observed(-5)), -100, false},
        {"thinking, observed after 2^63 - 3601", liveFirstTask("a", CodexTaskPhase::thinking, observed(kMax - 3600 + 1)),
         kMax - 3600, false},
        {"thinking, observed at 2^63 - 3601", liveFirstTask("a", CodexTaskPhase::thinking, observed(kMax - 3600)), kMax - 3600,
         true},
        {"idle", liveFirstTask("a", CodexTaskPhase::idle), kNow, false},
        {"complete, fresh", liveFirstTask("a", CodexTaskPhase::complete, observed(kNow)), kNow, false},
        {"requires input", liveFirstTask("a", CodexTaskPhase::requiresInput), kNow, false},
        {"error", liveFirstTask("a", CodexTaskPhase::error), kNow, false},
        {"unknown", liveFirstTask("a", CodexTaskPhase::unknown), kNow, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(isLiveTask(row.task, row.now), row.live) << row.what;
}

TEST(LiveFirstTasks, StablePartitionKeepsBothGroupsInOrder)
{
    EXPECT_TRUE(liveFirstTasks({}, kNow).isEmpty());
    // Live tasks at positions 2, 4 and 5 of five.
    const QList<CodexTaskSnapshot> input{
        liveFirstTask("1", CodexTaskPhase::complete),
        liveFirstTask("2", CodexTaskPhase::thinking),
        liveFirstTask("3", CodexTaskPhase::thinking, observed(kNow - 120)), // stale
        liveFirstTask("4", CodexTaskPhase::thinking, observed(kNow - 1)),
        liveFirstTask("5", CodexTaskPhase::thinking),
    };
    const QList<CodexTaskSnapshot> copy = input;
    const QList<CodexTaskSnapshot> ordered = liveFirstTasks(input, kNow);
    // Tasks 2 and 5 have no observation, and task 4's runs until kNow + 59. Task 3's ended at kNow
    // - 60, so it stays behind task 1.
    EXPECT_EQ(taskIds(ordered), QStringList({"2", "4", "5", "1", "3"}));
    EXPECT_EQ(input, copy);
    EXPECT_EQ(taskIds(workingTasksFirst(input, kNow)), taskIds(ordered));
    // Later, task 4's observation is stale too.
    EXPECT_EQ(taskIds(liveFirstTasks(input, kNow + 59)), QStringList({"2", "5", "1", "3", "4"}));
    // Each snapshot comes out once, unchanged.
    for (const CodexTaskSnapshot& t : input)
        EXPECT_EQ(ordered.count(t), 1);
}
