/*
 * Orders tasks by a liveness test against a caller-supplied time, so the same input gives the same
 * order.
 */
#include "VelmoraRelay/widgets/live_first_tasks.h"

namespace velmora {

bool isLiveTask(const CodexTaskSnapshot& task, std::int64_t nowEpochSeconds)
{
    return task.phase == CodexTaskPhase::thinking && (!task.observation || task.observation->isFresh(nowEpochSeconds));
}

QList<CodexTaskSnapshot> liveFirstTasks(const QList<CodexTaskSnapshot>& tasks, std::int64_t nowEpochSeconds)
{
    // Two passes with the same test and time put each task in exactly one group: done, thinking,
    // thinking becomes thinking, thinking, done.
    QList<CodexTaskSnapshot> ordered;
    ordered.reserve(tasks.size());
    for (const CodexTaskSnapshot& task : tasks) {
        if (isLiveTask(task, nowEpochSeconds))
            ordered.append(task);
    }
    for (const CodexTaskSnapshot& task : tasks) {
        if (!isLiveTask(task, nowEpochSeconds))
            ordered.append(task);
    }
    return ordered;
}

} // namespace velmora
