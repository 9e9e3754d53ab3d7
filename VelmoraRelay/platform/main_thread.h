#pragma once

#include <functional>

namespace velmora {

// Queues `work` to the application's main (GUI) thread. Always queued, also when called on the
// main thread, so the caller's current work finishes first. Dropped when there is no application
// object.
void runOnMainThread(std::function<void()> work);

// Whether the calling thread is the application's main thread.
bool isMainThread();

} // namespace velmora
