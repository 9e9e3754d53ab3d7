#pragma once

#include "VelmoraRelay/model/codex_task_snapshot.h"

namespace velmora {

// The shared task order of the published lists: newest update first, then provider order, then id.
bool relayTaskPrecedes(const CodexTaskSnapshot& a, const CodexTaskSnapshot& b);

} // namespace velmora
