#pragma once

// A real coordinator with Codex enabled and connected, publishing by itself as in the program, and
// the step that hands it new usage and publishes it for this computer's displays.

#include "coordinator/coordinator_fixture.h"
#include "support/event_loop_wait.h"

#include "VelmoraRelay/published_state/velmora_published_state.h"

#include <QDir>

namespace velmora::usage_fixtures {

inline RelayViewModel& startCodexCoordinator(testing::CoordinatorHarness& h)
{
    QDir().mkpath(h.codexHome());
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    h.recordsLoops = false;
    RelayViewModel& c = h.make();
    c.startProviders();
    testing::fromWorker([&] { h.codex->connects.last().completion({}); });
    testing::deliverQueued();
    return c;
}

inline void publishUsage(testing::CoordinatorHarness& h, RelayViewModel& c, const CodexUsageSnapshot& usage)
{
    testing::fromWorker([&] { h.codex->onUsage(usage); });
    testing::deliverQueued();
    c.publishState(false);
}

} // namespace velmora::usage_fixtures
