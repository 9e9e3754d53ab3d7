/*
 * Condenses the board's state into a small record, then derives animation signals from it for
 * whatever moment is asked. make counts the thinking tasks at its now and picks the week window;
 * signalsAt copies the count and two switches unchanged and works out the pace headroom for t. The
 * agent count therefore stays as old as the record until make runs again.
 */
#include "VelmoraRelay/app/atmosphere/velmora_board_atmosphere_source.h"

#include "VelmoraRelay/atmosphere/atmosphere_pace_headroom.h"
#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"

namespace velmora {

AtmosphereSignals VelmoraMacBoardAtmosphereSource::signalsAt(std::int64_t t, const QTimeZone& zone) const
{
    AtmosphereSignals result;
    result.activeAgentCount = activeAgentCount;
    result.activityMotionEnabled = activityMotionEnabled;
    result.usagePaceColorEnabled = usagePaceColorEnabled;
    // Without a week window there is no pace to measure, so the headroom keeps the default of
    // AtmosphereSignals.
    if (!weekWindow)
        return result;
    result.paceHeadroomFraction = atmospherePaceHeadroomFraction(*weekWindow, t, circadianAllowanceEnabled, zone);
    return result;
}

VelmoraMacBoardAtmosphereSource VelmoraMacBoardAtmosphereSource::make(const VelmoraContentState& state,
                                                                      const CodexUsageSnapshot& usage,
                                                                      bool activityMotionEnabled,
                                                                      bool usagePaceColorEnabled,
                                                                      bool circadianAllowanceEnabled,
                                                                      std::int64_t now)
{
    VelmoraMacBoardAtmosphereSource source;
    source.activeAgentCount =
        state.taskCount(CodexTaskPhase::thinking, state.effectivePresentationEpochSeconds(now), now);
    // The first week window wins and later ones are ignored; with none, weekWindow stays empty and
    // signalsAt skips the headroom.
    for (const CodexUsageWindow& window : usage.windows) {
        if (window.horizon == CodexUsageHorizon::week) {
            source.weekWindow = window;
            break;
        }
    }
    source.activityMotionEnabled = activityMotionEnabled;
    source.usagePaceColorEnabled = usagePaceColorEnabled;
    source.circadianAllowanceEnabled = circadianAllowanceEnabled;
    return source;
}

} // namespace velmora
