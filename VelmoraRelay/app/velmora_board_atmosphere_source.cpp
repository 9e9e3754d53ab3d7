#include "VelmoraRelay/app/velmora_board_atmosphere_source.h"

#include "VelmoraRelay/model/codex_task_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"

#include <QDateTime>

#include <algorithm>

namespace velmora {

namespace {

constexpr std::int64_t kStepSeconds = 900;
constexpr std::int64_t kDefaultWeekMinutes = 10080;

// The activity weight of a local time of day, in hours.
double weightAt(double hours)
{
    if (hours < 6)
        return 0.12;
    if (hours < 8)
        return 0.12 + (0.72 - 0.12) * (hours - 6) / 2;
    if (hours < 10)
        return 0.72 + (1.0 - 0.72) * (hours - 8) / 2;
    if (hours < 22)
        return 1.0;
    return 1.0 + (0.12 - 1.0) * (hours - 22) / 2;
}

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

double circadianWeightedSeconds(std::int64_t from, std::int64_t to, const QTimeZone& zone)
{
    double total = 0;
    for (std::int64_t start = from; start < to; start += kStepSeconds) {
        const std::int64_t length = std::min(kStepSeconds, to - start);
        // The midpoint in whole milliseconds keeps half seconds of odd steps.
        const QDateTime midpoint = QDateTime::fromMSecsSinceEpoch(start * 1000 + length * 500, zone);
        const QTime time = midpoint.time();
        const double hours = time.hour() + time.minute() / 60.0 + (time.second() + time.msec() / 1000.0) / 3600.0;
        total += weightAt(hours) * double(length);
    }
    return total;
}

AtmosphereSignals VelmoraMacBoardAtmosphereSource::signalsAt(std::int64_t t, const QTimeZone& zone) const
{
    AtmosphereSignals result;
    result.activeAgentCount = activeAgentCount;
    result.activityMotionEnabled = activityMotionEnabled;
    result.usagePaceColorEnabled = usagePaceColorEnabled;
    if (!weekWindow)
        return result;
    const CodexUsageWindow& window = *weekWindow;
    const std::int64_t reset = window.resetAtEpochSeconds;
    double expected = 0;
    if (circadianAllowanceEnabled) {
        const std::int64_t minutes = window.durationMinutes.value_or(kDefaultWeekMinutes);
        const std::int64_t length = std::max<std::int64_t>(1, minutes * 60);
        const std::int64_t start = reset - length;
        const std::int64_t c = std::clamp(t, start, reset);
        const double whole = circadianWeightedSeconds(start, reset, zone);
        if (whole > 0)
            expected = clampUnit(circadianWeightedSeconds(start, c, zone) / whole);
        else
            expected = double(c - start) / double(reset - start);
    } else if (!window.durationMinutes || *window.durationMinutes < 1 || *window.durationMinutes > kDefaultWeekMinutes
               || t >= reset) {
        expected = clampUnit(window.observedElapsedFraction);
    } else {
        const std::int64_t length = *window.durationMinutes * 60;
        expected = clampUnit(double(t - (reset - length)) / double(length));
    }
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
    source.activeAgentCount =
        state.taskCount(CodexTaskPhase::thinking, state.effectivePresentationEpochSeconds(now), now);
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
