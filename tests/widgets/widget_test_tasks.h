#pragma once

#include "VelmoraRelay/model/velmora_content_state.h"
#include "widgets/widget_test_clock.h"

#include <QList>
#include <QStringList>

namespace velmora::testing {

// The tasks' ids, in their order.
inline QStringList taskIds(const QList<CodexTaskSnapshot>& tasks)
{
    QStringList out;
    for (const CodexTaskSnapshot& t : tasks)
        out.append(t.id);
    return out;
}

// A content state generated at kNow that holds the tasks in both of its lists.
inline VelmoraContentState contentStateOf(const QList<CodexTaskSnapshot>& tasks)
{
    VelmoraContentState::Details details;
    details.generatedAtEpochSeconds = kNow;
    return VelmoraContentState(tasks, tasks, details);
}

} // namespace velmora::testing
