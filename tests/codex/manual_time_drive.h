#pragma once

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "support/event_loop_wait.h"

#include <QDeadlineTimer>

#include <chrono>
#include <functional>

namespace velmora::testing {

// Runs the event loop until the condition holds, moving the manual clock on to scheduled work due
// within `step` (the app-server client's readiness re-polls) whenever nothing else happens. Work due
// later (probe and request time-outs) is never reached this way.
inline bool driveManualTime(ManualClock& clock, ManualScheduler& scheduler, const std::function<bool()>& condition,
                            std::chrono::milliseconds limit = std::chrono::seconds(20),
                            std::chrono::milliseconds step = std::chrono::milliseconds(250))
{
    QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        runEventLoopUntil(condition, std::chrono::milliseconds(30));
        if (condition())
            return true;
        const auto due = scheduler.nextDueIn();
        if (due && *due <= step)
            clock.advance(*due);
    }
    return true;
}

} // namespace velmora::testing
