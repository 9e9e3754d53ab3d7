#pragma once

// Waiting for Qt Quick windows to draw what a change made.

#include <functional>
#include <initializer_list>

class QQuickWindow;

namespace velmora::testing {

// Makes `change`, then runs the event loop until each of `windows` has drawn a frame since (at
// most 30 s). Returns whether they all did.
bool drawnAfter(const std::function<void()>& change, std::initializer_list<QQuickWindow*> windows);

} // namespace velmora::testing
