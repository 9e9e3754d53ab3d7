#pragma once

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/relay/bridge_publisher.h"
#include "VelmoraRelay/relay/velmora_publication_attribution.h"
#include "VelmoraRelay/relay/velmora_publication_queue.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora {

// One status publication the coordinator queued: the publisher made for it (holding the relay
// access it was granted), the state, the reset credits at build time, why it was queued (only
// while the sync diagnostics record) and whether the bridge must deliver it even unchanged.
struct PendingRelayPublication {
    BridgePublisher publisher;
    VelmoraContentState state;
    std::optional<CodexResetCreditsSnapshot> resetCredits;
    std::optional<VelmoraPublicationAttribution> attribution;
    bool forceDelivery = false;
};

using RelayPublicationQueue = VelmoraPublicationQueue<PendingRelayPublication>;

// One presented roster task as far as a phase change is concerned.
struct TaskPhaseSignature {
    QString id;
    CodexTaskPhase phase = CodexTaskPhase::unknown;
    bool operator==(const TaskPhaseSignature&) const = default;

    // The (id, phase) pairs of the tasks, sorted by id (stable).
    static QList<TaskPhaseSignature> of(const QList<CodexTaskSnapshot>& tasks);
};

} // namespace velmora
