/*
 * Narrows a content state to one provider's page: the task lists pass through, the usage is looked
 * up or replaced by a placeholder, and the timestamp is worked out afresh.
 */
#include "VelmoraRelay/model/velmora_provider_view.h"

#include "VelmoraRelay/model/localized_text.h"

#include <algorithm>

namespace velmora::velmora_provider_view {

CodexUsageSnapshot usageNotRead(AgentProvider provider, std::int64_t nowEpochSeconds)
{
    return CodexUsageSnapshot::unavailable(
        provider, localizedText(u"Task activity is supported. Subscription usage is not available."), nowEpochSeconds);
}

VelmoraContentState of(const VelmoraContentState& state, AgentProvider provider, std::int64_t nowEpochSeconds)
{
    VelmoraContentState::Details details;
    details.usage = state.usageSnapshot(provider).value_or(usageNotRead(provider, nowEpochSeconds));
    // Starts at the usage time and is only ever raised by tasks: usage at 100 with tasks at 90 and
    // 130 gives 130.
    std::int64_t newest = details.usage->generatedAtEpochSeconds;
    for (const CodexTaskSnapshot& task : state.rosterTasks)
        newest = std::max(newest, task.updatedAtEpochSeconds);
    details.generatedAtEpochSeconds = newest;
    // The roster and the legacy list are already cut: built again they come out as they are.
    return VelmoraContentState(state.rosterTasks, state.legacyTasks, details);
}

} // namespace velmora::velmora_provider_view
