/*
 * Tunes glibc's malloc for the whole process and counts the trims.
 */
#include "VelmoraRelay/platform/process_heap.h"

#include <malloc.h>

#include <atomic>

namespace velmora {
namespace {

std::atomic<unsigned long> returns{0};

} // namespace

void useOneHeapForAllThreads()
{
    ::mallopt(M_ARENA_MAX, 1);
}

void returnFreeHeapToSystem()
{
    ::malloc_trim(0);
    // Counts calls, including those where malloc_trim released nothing: its result is ignored.
    returns.fetch_add(1, std::memory_order_relaxed);
}

unsigned long freeHeapReturns()
{
    return returns.load(std::memory_order_relaxed);
}

} // namespace velmora
