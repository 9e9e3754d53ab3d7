#pragma once

// A real coordinator with Codex enabled and connected, publishing by itself as in the program, and
// the step that hands it new usage and publishes it for this computer's displays.

#include "coordinator/coordinator_fixture.h"
#include "support/event_loop_wait.h"

#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include <QDir>

namespace velmora::usage_fixtures {

inline RelayViewModel& startCodexCoordinator(testing::CoordinatorHarness& h)
{
    // The usage views read the coordinator through the widget content reader, as the program
    // installs it.
    velmora_widget_content_source::install([](QObject* model) -> std::optional<VelmoraContentState> {
        if (auto* coordinator = qobject_cast<RelayViewModel*>(model))
            return coordinator->displayedState();
        return std::nullopt;
    });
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
