#include "VelmoraRelay/island/velmora_activity_timeline_schedule.h"

#include <algorithm>
#include <memory>

namespace velmora {

namespace {

// An observation within an hour of the largest integer has no representable roster deadline; that
// one deadline is left out.
constexpr std::int64_t kRosterHorizonSeconds = 3600;

std::vector<std::int64_t> deadlinesFrom(const QList<CodexTaskSnapshot>& tasks, std::int64_t start)
{
    std::vector<std::int64_t> deadlines;
    deadlines.reserve(std::size_t(tasks.size()) * 2);
    for (const CodexTaskSnapshot& task : tasks) {
        if (!task.observation)
            continue;
        const AgentTaskObservation& observation = *task.observation;
        deadlines.push_back(observation.freshUntilEpochSeconds);
        if (observation.observedAtEpochSeconds <= std::numeric_limits<std::int64_t>::max() - kRosterHorizonSeconds)
            deadlines.push_back(observation.observedAtEpochSeconds + kRosterHorizonSeconds);
    }
    std::erase_if(deadlines, [start](std::int64_t deadline) { return deadline < start; });
    std::sort(deadlines.begin(), deadlines.end());
    deadlines.erase(std::unique(deadlines.begin(), deadlines.end()), deadlines.end());
    return deadlines;
}

} // namespace

std::int64_t AgentActivityTimelineSchedule::Entries::next()
{
    const std::int64_t candidate = deadlineIndex < deadlines.size() ? deadlines[deadlineIndex] : distantFuture;
    const std::int64_t result = candidate < nextMinute ? candidate : nextMinute;
    if (result == nextMinute)
        nextMinute = nextMinute > distantFuture - 60 ? distantFuture : nextMinute + 60;
    if (result == candidate)
        ++deadlineIndex;
    return result;
}

AgentActivityTimelineSchedule::Entries AgentActivityTimelineSchedule::entries(std::int64_t startEpochSeconds) const
{
    Entries entries;
    entries.nextMinute = startEpochSeconds;
    entries.deadlines = deadlinesFrom(tasks, startEpochSeconds);
    return entries;
}

std::function<std::int64_t(std::int64_t)> AgentActivityTimelineSchedule::driverSchedule(std::int64_t startEpochSeconds) const
{
    auto deadlines = std::make_shared<const std::vector<std::int64_t>>(deadlinesFrom(tasks, startEpochSeconds));
    return [deadlines, startEpochSeconds](std::int64_t entry) {
        // The first minute entry after `entry` on the grid that starts at the start; an entry
        // before the start (a timeline that started again on another clock) starts its own grid.
        const std::int64_t origin = std::min(entry, startEpochSeconds);
        const std::int64_t steps = (entry - origin) / 60 + 1;
        const std::int64_t minute =
            steps > (Entries::distantFuture - origin) / 60 ? Entries::distantFuture : origin + steps * 60;
        const auto later = std::upper_bound(deadlines->begin(), deadlines->end(), entry);
        const std::int64_t deadline = later == deadlines->end() ? Entries::distantFuture : *later;
        return std::min(minute, deadline);
    };
}

} // namespace velmora
