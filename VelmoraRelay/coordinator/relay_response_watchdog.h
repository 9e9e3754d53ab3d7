#pragma once

#include "VelmoraRelay/platform/clock.h"

#include <chrono>
#include <optional>

namespace velmora {

// Notices an app-server that keeps its connection open but stopped answering: every thread list,
// board listing and successful connect is a sign of life.
struct RelayResponseWatchdog {
    std::chrono::milliseconds timeout{12'000};
    std::optional<Clock::Monotonic> lastResponseAt;

    bool isOverdue(Clock::Monotonic now) const { return lastResponseAt && now - *lastResponseAt >= timeout; }
};

} // namespace velmora
