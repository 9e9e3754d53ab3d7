#pragma once

// One provider's view of a computer's displayed content state: what a page that shows a single
// provider draws from the state built for all of them.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"

#include <cstdint>

namespace velmora::velmora_provider_view {

// The usage of a provider whose subscription usage is not read, generated at `nowEpochSeconds`.
CodexUsageSnapshot usageNotRead(AgentProvider provider, std::int64_t nowEpochSeconds);

// `state`'s roster, legacy list and activity candidates as they stand, with `provider`'s usage:
// the one `state` keeps for it, else `usageNotRead`. It is as of the later of that usage and the
// newest task of its roster; nothing else of `state` (the other providers' usage, the provider list, the
// reset markers) is carried.
VelmoraContentState of(const VelmoraContentState& state, AgentProvider provider, std::int64_t nowEpochSeconds);

} // namespace velmora::velmora_provider_view
