#pragma once

namespace velmora {

// Makes every thread of the process allocate from the one heap of the main thread. By default the
// C library gives each thread that allocates at the same time as another a heap of its own, up to
// eight per core; each keeps the pages its peak left behind, so a program at rest holds several
// mostly idle heaps (the QML loader's, the render thread's, the thread pool's). With one heap the
// program at rest is a few megabytes smaller and varies less from run to run; its threads
// allocate rarely enough that sharing the heap's lock costs nothing measurable. Called first
// thing in main(), before any thread starts: a thread that has allocated keeps its heap.
void useOneHeapForAllThreads();

} // namespace velmora
