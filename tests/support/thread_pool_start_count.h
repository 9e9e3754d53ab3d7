#pragma once

// Counts the tasks a thread hands to Qt's thread pools. Qt's raster engine splits a large fill
// across its own GUI pool and waits for every piece, so each task is a wake-up of the painting
// thread; a test measures a paint by the tasks it started.

#include <functional>

namespace velmora::test_support {

// How many tasks the calling thread handed to any QThreadPool (QThreadPool::start and tryStart,
// with a function or a runnable) while `work` ran. Tasks other threads start are not counted.
int threadPoolStartsDuring(const std::function<void()>& work);

} // namespace velmora::test_support
