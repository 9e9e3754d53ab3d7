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

// Hands the free pages inside the heap back to the system. Freed memory otherwise stays with the
// process, counted in its resident size, until it is allocated again: after a screen that built and
// dropped a great many small objects, that is tens of megabytes. Costs a walk over the heap's free
// lists, so it runs once after such a release, not routinely.
void returnFreeHeapToSystem();

// How many times the process has handed its free heap back so far.
unsigned long freeHeapReturns();

} // namespace velmora
