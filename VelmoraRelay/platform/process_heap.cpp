#include "VelmoraRelay/platform/process_heap.h"

#include <malloc.h>

namespace velmora {

void useOneHeapForAllThreads()
{
    ::mallopt(M_ARENA_MAX, 1);
}

void returnFreeHeapToSystem()
{
    ::malloc_trim(0);
}

} // namespace velmora
