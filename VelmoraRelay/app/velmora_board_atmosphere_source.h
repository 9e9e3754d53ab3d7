#pragma once

// What the animated backgrounds of the main window's pages move and colour with, condensed into
// one comparable record: how many agents work now, the week usage window of the selected
// provider and three appearance switches; and the signals it gives for any moment.

#include "VelmoraRelay/model/codex_usage_window.h"

#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace velmora {

class VelmoraContentState;
struct CodexUsageSnapshot;

// What a background reads at one moment.
struct AtmosphereSignals {
    std::int64_t activeAgentCount = 0;
    // Positive while usage is behind the expected pace, negative when ahead.
    double paceHeadroomFraction = 0;
    bool activityMotionEnabled = true;
    bool usagePaceColorEnabled = true;
    bool operator==(const AtmosphereSignals&) const = default;
};

// The seconds of [from, to) weighted by the time of day, integrated in 900 s steps in `zone`:
// each step is weighted by the local time of its midpoint: 0.12 before 06:00, rising linearly to
// 0.72 at 08:00 and to 1.0 at 10:00, 1.0 until 22:00, then falling linearly to 0.12 at 24:00. 0
// when `from` is not before `to`.
double circadianWeightedSeconds(std::int64_t from, std::int64_t to, const QTimeZone& zone);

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
