#pragma once

#include "support/function_ref.h"

#include <chrono>
#include <functional>

namespace velmora::testing {

// Runs the Qt event loop until `condition` holds or `deadline` has passed.
// Returns whether the condition held.
bool runEventLoopUntil(FunctionRef<bool()> condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Runs the event loop for the given time (for checking that something does *not* happen).
void runEventLoopFor(std::chrono::milliseconds duration);

} // namespace velmora::testing
