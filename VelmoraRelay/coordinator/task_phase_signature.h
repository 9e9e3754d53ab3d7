#pragma once

#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QList>
#include <QString>

namespace velmora {

// One presented roster task as far as a phase change is concerned.
struct TaskPhaseSignature {
    QString id;
    CodexTaskPhase phase = CodexTaskPhase::unknown;
    bool operator==(const TaskPhaseSignature&) const = default;

    // The (id, phase) pairs of the tasks, sorted by id (stable).
    static QList<TaskPhaseSignature> of(const QList<CodexTaskSnapshot>& tasks);
};

} // namespace velmora
