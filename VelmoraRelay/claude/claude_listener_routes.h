#pragma once

#include "VelmoraRelay/activity_hooks/agent_activity_claude_routes.h"
#include "VelmoraRelay/claude/claude_observer_buffer.h"

#include <functional>
#include <optional>

namespace velmora {

// The Claude Code routes of a hook listener: hook callbacks and usage readings are parsed,
// recorded in the observer stream and handed to the handlers; observer polls are answered from
// that stream. Used on the listener's queue only; the handlers run there.
class ClaudeListenerRoutes final : public AgentActivityClaudeRoutes {
public:
    using EventHandler = std::function<void(const ClaudeHookMetadataEvent&)>;
    using UsageHandler = std::function<void(const ClaudeStatusLineUsage&)>;

    // The stream starts from the seed (a copy), or fresh.
    ClaudeListenerRoutes(EventHandler onEvent, UsageHandler onUsage,
                         std::optional<ClaudeObserverBuffer> seed = std::nullopt);

    void continueObserverStream(AgentActivityClaudeRoutes& previous) override;
    Answer answerHook(const QByteArray& body, std::int64_t receivedAtEpochSeconds) override;
    Answer answerUsage(const QByteArray& body, const QDateTime& receivedAt) override;
    Answer answerObserverPoll(const QByteArray& body, const std::optional<QString>& sourceID) override;

    const ClaudeObserverBuffer& observerBuffer() const { return m_buffer; }

private:
    EventHandler m_onEvent;
    UsageHandler m_onUsage;
    ClaudeObserverBuffer m_buffer;
};

} // namespace velmora
