#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

// The Claude Code side of a hook listener: the hook callbacks ("/v1/claude/hooks"), the usage
// readings ("/v1/claude/usage") and the observer polls ("/v1/claude/observer"), together with the
// observer stream that the polls read. The Claude integration supplies the implementation; a
// listener configured without one does not serve those routes.
//
// A listener calls these one at a time, on its own queue or its serving thread, after it has
// checked the request's bearer token against the configured Claude token. The object belongs to one configuration of one listener.
class AgentActivityClaudeRoutes {
public:
    // What to send back: the status text and, for an observer snapshot, its JSON body.
    struct Answer {
        QByteArray status;
        std::optional<QByteArray> body;
    };

    virtual ~AgentActivityClaudeRoutes() = default;

    // Takes over the observer stream of the routes of the previous configuration, so that clients
    // keep reading the same instance (the listener calls this when the Claude token, the port and
    // the observer source are unchanged).
    virtual void continueObserverStream(AgentActivityClaudeRoutes& previous) = 0;

    // A hook callback body received at that time (whole seconds since 1970).
    virtual Answer answerHook(const QByteArray& body, std::int64_t receivedAtEpochSeconds) = 0;
    // A usage reading body received at that moment.
    virtual Answer answerUsage(const QByteArray& body, const QDateTime& receivedAt) = 0;
    // An observer poll; `sourceID` is the observer source the configuration requires.
    virtual Answer answerObserverPoll(const QByteArray& body, const std::optional<QString>& sourceID) = 0;
};

} // namespace velmora
