/*
 * Queues work on the model's event loop; requests made while one is waiting are dropped, so the
 * first one's work is what runs.
 */
#include "VelmoraRelay/view_kit/velmora_qml_build_phase.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace velmora {

void VelmoraQmlBuildPhase::onNextTurn(QObject* model, std::function<void()> work)
{
    if (std::exchange(m_nextTurnQueued, true))
        return;
    QMetaObject::invokeMethod(
        model,
        [this, work = std::move(work)] {
            // Cleared before the work runs, so that work can itself ask for another turn.
            m_nextTurnQueued = false;
            work();
        },
        Qt::QueuedConnection);
}

} // namespace velmora
