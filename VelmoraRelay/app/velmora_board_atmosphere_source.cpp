/*
 * Works out how far weekly usage runs ahead of or behind an expected pace, next to the count of
 * active agents and the display switches. `make` captures the snapshots into a plain value once,
 * and signalsAt can then be asked for any moment without them. The expected share comes from a
 * day-rhythm weighting, from elapsed time, or from the fraction the window itself reports.
 */
#include "VelmoraRelay/app/velmora_board_atmosphere_source.h"

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"

#include <QDateTime>

#include <algorithm>

namespace velmora {

namespace {

constexpr std::int64_t kDefaultWeekMinutes = 10080;

// Below 0 gives 0; anything not below 1 (not a number included) gives 1.
double clampUnit(double value)
{
    if (value < 0)
        return 0;
    if (!(value < 1))
        return 1;
    return value;
}

} // namespace

AtmosphereSignals VelmoraMacBoardAtmosphereSource::signalsAt(std::int64_t t, const QTimeZone& zone) const
{
    AtmosphereSignals result;
    result.activeAgentCount = activeAgentCount;
    result.activityMotionEnabled = activityMotionEnabled;
    result.usagePaceColorEnabled = usagePaceColorEnabled;
    // Without a weekly window there is no pace to judge, so the headroom keeps its default value.
    if (!weekWindow)
        return result;
    const CodexUsageWindow& window = *weekWindow;
    const std::int64_t reset = window.resetAtEpochSeconds;
    double expected = 0;
    if (circadianAllowanceEnabled) {
        const std::int64_t minutes = window.durationMinutes.value_or(kDefaultWeekMinutes);
        // A length of at least one second keeps start below reset, which std::clamp and the
        // division below both rely on.
        const std::int64_t length = std::max<std::int64_t>(1, minutes * 60);
        const std::int64_t start = reset - length;
        const std::int64_t c = std::clamp(t, start, reset);
        // The weighted time so far is divided by that of the whole window. If the whole weighs
        // nothing, plain elapsed time is used instead.
        const double whole = circadianWeightedSeconds(start, reset, zone);
        if (whole > 0)
            expected = clampUnit(circadianWeightedSeconds(start, c, zone) / whole);
        else
            expected = double(c - start) / double(reset - start);
    } else if (!window.durationMinutes || *window.durationMinutes < 1 || *window.durationMinutes > kDefaultWeekMinutes
               || t >= reset) {
        // The reported fraction stands in when the duration is missing or outside 1 to 10080
        // minutes, or when the window has already ended at `t`.
        expected = clampUnit(window.observedElapsedFraction);
    } else {
        const std::int64_t length = *window.durationMinutes * 60;
        // With 10080 minutes the length is 604800 s, so 302400 s before the reset gives 0.5. A `t`
        // before the window's start goes negative and is clamped to 0.
        expected = clampUnit(double(t - (reset - length)) / double(length));
    }
    // Positive means less was used than expected: 0.5 expected and 0.3 used leave 0.2. The
    // difference is not clamped, so overspending comes out negative.
    result.paceHeadroomFraction = expected - window.usedFraction;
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
    // Only tasks in the thinking phase count as active.
    source.activeAgentCount =
        state.taskCount(CodexTaskPhase::thinking, state.effectivePresentationEpochSeconds(now), now);
    // The first weekly window wins; with none in the snapshot, `weekWindow` stays empty.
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
