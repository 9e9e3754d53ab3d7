#pragma once

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/relay/bridge_publisher.h"
#include "VelmoraRelay/relay/velmora_publication_attribution.h"
#include "VelmoraRelay/relay/velmora_publication_queue.h"

#include <optional>

namespace velmora {

// One status publication waiting in the coordinator's queue. The publisher carries the relay
// access captured when the state was queued; the publication task sends only while it is current.
struct PendingRelayPublication {
    BridgePublisher publisher;
    VelmoraContentState state;
    std::optional<CodexResetCreditsSnapshot> resetCredits;
    // Why the state was queued; only the sync diagnostics read it.
    std::optional<VelmoraPublicationAttribution> attribution;
    // Ask the bridge to deliver to the devices even when nothing changed.
    bool forceDelivery = false;
};

using RelayPublicationQueue = VelmoraPublicationQueue<PendingRelayPublication>;

} // namespace velmora
