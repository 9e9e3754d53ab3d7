/*
 * Compares update time, then provider, then id; two tasks equal in all three precede neither way,
 * as std::stable_sort requires.
 */
#include "VelmoraRelay/coordinator/relay_task_order.h"

namespace velmora {

bool relayTaskPrecedes(const CodexTaskSnapshot& a, const CodexTaskSnapshot& b)
{
    if (a.updatedAtEpochSeconds != b.updatedAtEpochSeconds)
        return a.updatedAtEpochSeconds > b.updatedAtEpochSeconds;
    if (a.provider != b.provider)
        return int(a.provider) < int(b.provider);
    return a.id < b.id;
}

} // namespace velmora
