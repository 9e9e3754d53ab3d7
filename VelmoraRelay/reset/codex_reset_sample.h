#pragma once

// The reset signal and credits the pages and their surfaces preview while no provider is switched
// on.

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"

namespace velmora {

namespace reset_catalog_preview {
// Built once, at first use, and kept for the life of the process.
const CodexResetSignalSnapshot& sampleSignal();
const CodexResetCreditsSnapshot& sampleCredits();
} // namespace reset_catalog_preview

} // namespace velmora
