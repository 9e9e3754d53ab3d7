#pragma once

// When the island previews redraw: every minute from the start, and in addition at exactly each
// task's freshness deadline (from then on its status can no longer be trusted) and at the hour
// after its observation (when it leaves the presented roster), so a preview changes at the right
// second even when no new data arrives. The previews' timeline driver takes it through
// `driverSchedule`.

#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace velmora {

struct AgentActivityTimelineSchedule {
    // The presented roster's tasks (a task row passes its own task only).
    QList<CodexTaskSnapshot> tasks;

    // The endless, lazily read sequence of entry times (whole epoch seconds) from a start.
    struct Entries {
        std::int64_t nextMinute = 0;
        // Ascending, without duplicates, none before the start.
        std::vector<std::int64_t> deadlines;
        std::size_t deadlineIndex = 0;

        // Stands in for "no deadline left".
        static constexpr std::int64_t distantFuture = std::numeric_limits<std::int64_t>::max();

        // The next entry; a deadline that falls on a minute entry gives one entry.
        std::int64_t next();
    };

    // The mode of the timeline view plays no part: the entries are the same in every mode.
    Entries entries(std::int64_t startEpochSeconds) const;

    // For the timeline driver: the entry after any entry at or after `startEpochSeconds`, the same
    // as reading `entries(startEpochSeconds)` up to it, in constant time per call after one sort.
    std::function<std::int64_t(std::int64_t entryEpochSeconds)> driverSchedule(std::int64_t startEpochSeconds) const;
};

} // namespace velmora
