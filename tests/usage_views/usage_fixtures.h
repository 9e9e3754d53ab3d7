#pragma once

// Usage snapshots, content states and descriptors the usage view tests draw.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/model/velmora_surface_id.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog.h"

#include <cstdint>
#include <optional>

namespace velmora::usage_fixtures {

// 2023-11-14T22:13:20Z, the manual clock's start.
inline constexpr std::int64_t kNow = 1'700'000'000;

// A window of `durationMinutes` whose elapsed share at kNow is `elapsed`.
inline CodexUsageWindow window(CodexUsageHorizon horizon, double used, double elapsed, std::int64_t durationMinutes)
{
    CodexUsageWindow w;
    w.horizon = horizon;
    w.usedFraction = used;
    w.observedElapsedFraction = elapsed;
    w.durationMinutes = durationMinutes;
    w.resetAtEpochSeconds = kNow + std::int64_t((1 - elapsed) * double(durationMinutes) * 60);
    return w;
}

// A window without a duration: its elapsed share is the observed one at any time.
inline CodexUsageWindow observedWindow(CodexUsageHorizon horizon, double used, double observedElapsed)
{
    CodexUsageWindow w;
    w.horizon = horizon;
    w.usedFraction = used;
    w.observedElapsedFraction = observedElapsed;
    w.resetAtEpochSeconds = kNow + 3600;
    return w;
}

inline CodexUsageSnapshot snapshot(const QList<CodexUsageWindow>& windows, const QString& source = QStringLiteral("Codex"))
{
    CodexUsageSnapshot s;
    s.windows = windows;
    s.generatedAtEpochSeconds = kNow - 30;
    s.availability = CodexUsageAvailability::current;
    s.source = source;
    return s;
}

// Codex: a five-hour window well over pace and a week window a little over.
inline CodexUsageSnapshot codexSnapshot()
{
    return snapshot({window(CodexUsageHorizon::fiveHour, 0.62, 0.50, 300),
                     window(CodexUsageHorizon::week, 0.30, 0.25, 10080)});
}

// Claude: a five-hour window under pace, a week window 12 points over and a today window on pace.
inline CodexUsageSnapshot claudeSnapshot()
{
    return snapshot({window(CodexUsageHorizon::fiveHour, 0.20, 0.50, 300),
                     window(CodexUsageHorizon::week, 0.62, 0.50, 10080),
                     window(CodexUsageHorizon::today, 0.40, 0.40, 1440)},
                    QStringLiteral("Claude"));
}

inline VelmoraContentState state(const std::optional<CodexUsageSnapshot>& usage,
                                 std::optional<AgentProvider> provider = std::nullopt)
{
    VelmoraContentState s;
    s.generatedAtEpochSeconds = kNow;
    s.usage = usage;
    s.selectedUsageProvider = provider;
    return s;
}

inline VelmoraSurfaceDescriptor descriptor(VelmoraSurfaceID id) { return *velmora_surface_catalog::descriptor(id); }

} // namespace velmora::usage_fixtures
