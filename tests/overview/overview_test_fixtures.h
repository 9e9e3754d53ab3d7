#pragma once

// Snapshots and surface views the overview tests share.

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/velmora_surface_id.h"
#include "overview/overview_test_clock.h"
#include "support/test_paths.h"

#include <QString>
#include <QUrl>

namespace velmora::testing {

// One plain view for every surface.
inline QUrl overviewTestSurface(VelmoraSurfaceID)
{
    return QUrl::fromLocalFile(test::sourceDirectory() + QStringLiteral("/tests/overview/qml/TestSurfaceView.qml"));
}

// A task titled with its id, updated at kNow.
inline CodexTaskSnapshot overviewTask(const QString& id, CodexTaskPhase phase)
{
    CodexTaskSnapshot snapshot;
    snapshot.id = id;
    snapshot.title = id;
    snapshot.phase = phase;
    snapshot.updatedAtEpochSeconds = kNow;
    return snapshot;
}

} // namespace velmora::testing
