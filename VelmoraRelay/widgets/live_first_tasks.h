#pragma once

// The order in which the active agents surface lists its tasks: the tasks an agent is working on
// at this moment first.

#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QList>

#include <cstdint>

namespace velmora {

// Thinking, and either without an observation or with a well-formed one that is still fresh at
// `nowEpochSeconds` (fresh-until later than now).
bool isLiveTask(const CodexTaskSnapshot& task, std::int64_t nowEpochSeconds);

// Every live task in input order, then every other task in input order. The input is not changed.
QList<CodexTaskSnapshot> liveFirstTasks(const QList<CodexTaskSnapshot>& tasks, std::int64_t nowEpochSeconds);

// The same order under the name the recent tasks surfaces use.
inline QList<CodexTaskSnapshot> workingTasksFirst(const QList<CodexTaskSnapshot>& tasks, std::int64_t nowEpochSeconds)
{
    return liveFirstTasks(tasks, nowEpochSeconds);
}

} // namespace velmora
