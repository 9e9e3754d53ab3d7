#pragma once

// What the animated backgrounds of the main window's pages move and colour with, condensed into
// one comparable record: how many agents work now, the week usage window of the selected
// provider and three appearance switches; and the signals it gives for any moment.

#include "VelmoraRelay/atmosphere/atmosphere_signals.h"
#include "VelmoraRelay/model/codex_usage_window.h"

#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace velmora {

class VelmoraContentState;
struct CodexUsageSnapshot;

struct VelmoraMacBoardAtmosphereSource {
    std::int64_t activeAgentCount = 0;
    std::optional<CodexUsageWindow> weekWindow;
    bool activityMotionEnabled = true;
    bool usagePaceColorEnabled = true;
    bool circadianAllowanceEnabled = false;

    // Doubles compare numerically, so a window holding a fraction that is not a number never
    // equals another.
    bool operator==(const VelmoraMacBoardAtmosphereSource&) const = default;

    // The signals at `epochSeconds`, the expected elapsed share following the time of day in
    // `zone` while the circadian switch is on.
    AtmosphereSignals signalsAt(std::int64_t epochSeconds, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    // The record of the window's state: the thinking tasks of the displayed state that are
    // presented and fresh at its presentation time, the week window of the selected usage, and
    // the appearance switches.
    static VelmoraMacBoardAtmosphereSource make(const VelmoraContentState& displayedState,
                                                const CodexUsageSnapshot& selectedUsage, bool activityMotionEnabled,
                                                bool usagePaceColorEnabled, bool circadianAllowanceEnabled,
                                                std::int64_t nowEpochSeconds);
};

} // namespace velmora
