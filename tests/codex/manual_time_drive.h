#pragma once

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "support/event_loop_wait.h"

#include <QDeadlineTimer>

#include <chrono>
#include <functional>

namespace velmora::testing {

// Runs the event loop until the condition holds, moving the manual clock on to scheduled work due
// within `step` (the app-server client's readiness re-polls) whenever nothing else happens and
// `canAdvance` (when given) holds. Work due later (probe and request time-outs) is never reached
// this way.
//
// A launched server starts in real time: while it is still starting, advancing the clock would
// spend the client's whole readiness budget in a moment on a loaded machine. `canAdvance` says when
// the server is up (or time may move for another reason).
inline bool driveManualTime(ManualClock& clock, ManualScheduler& scheduler, FunctionRef<bool()> condition,
                            std::chrono::milliseconds limit = std::chrono::seconds(20),
                            std::chrono::milliseconds step = std::chrono::milliseconds(250),
                            FunctionRef<bool()> canAdvance = {})
{
    QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        runEventLoopUntil(condition, std::chrono::milliseconds(30));
        if (condition())
            return true;
        if (canAdvance && !canAdvance())
            continue;
        const auto due = scheduler.nextDueIn();
        if (due && *due <= step)
            clock.advance(*due);
    }
    return true;
}

} // namespace velmora::testing
