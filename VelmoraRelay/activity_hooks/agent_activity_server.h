#pragma once

#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"
#include "VelmoraRelay/platform/redacted_string.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora {

class AgentActivityClaudeRoutes;
class Clock;
class Scheduler;
class SerialQueue;
struct AgentActivityEvent;
struct VelmoraQAConfiguration;

// The loopback HTTP listener that receives what the installed hooks post. It binds 127.0.0.1
// only, closes at once every connection whose other end belongs to another user, serves at most 16
// connections at a time, closes one whose request head has not arrived 0.5 s after accepting it,
// reads one request per connection within 3 s of accepting it, checks the bearer token against the
// token configured for the tool the request names, hands the record to its owner's handler,
// answers once and closes the connection.
//
// Its owner (the agent activity store, or the Claude hook server) configures it with a token map;
// the map decides which routes it serves, and a route whose integration has no token is refused
// with "401 Unauthorized". Configuration, deadlines and reports run on the listener's own serial
// queue (".agent-activity"); connections are served on a thread of its own that waits for them in
// epoll. The two take turns on the listener's state, so handlers are called one at a time, from
// either of them, and must not block.
class AgentActivityServer {
public:
    struct Configuration {
        // The bearer token each integration must present; an empty map switches the listener off.
        QHash<AgentActivityIntegration, RedactedString> tokens;
        // The port on 127.0.0.1; 0 lets the system choose.
        quint16 port = 0;
        // Receives every accepted agent event with the token it came with.
        std::function<void(const AgentActivityEvent&, const RedactedString&)> authenticatedEventHandler;
        // The Claude Code routes and their observer stream; none on a listener without them.
        std::shared_ptr<AgentActivityClaudeRoutes> claudeRoutes;
        // The observer source that observer polls must present.
        std::optional<QString> claudeObserverSourceID;
    };

    // The port of the agent listener: the QA configuration's hook port when one is loaded, else 4512.
    static quint16 agentHookPort();
    static quint16 agentHookPort(const std::optional<VelmoraQAConfiguration>& configuration);

    // Messages for the owner's state (onState).
    static QString couldNotStartMessage();
    static QString unavailableMessage();

    // Deadlines go through the scheduler, received times through the clock.
    explicit AgentActivityServer(Clock& clock, Scheduler& scheduler);
    AgentActivityServer();
    // Closes the listener and every connection. Must not run on the listener's own queue.
    ~AgentActivityServer();
    AgentActivityServer(const AgentActivityServer&) = delete;
    AgentActivityServer& operator=(const AgentActivityServer&) = delete;

    // Handlers. The owner sets them from its own thread; onEvent, onState and onReady take effect
    // at once, onAuthenticatedEvent is what the owner copies into its next configuration.
    void setOnEvent(std::function<void(const AgentActivityEvent&)> handler);
    void setOnAuthenticatedEvent(std::function<void(const AgentActivityEvent&, const RedactedString&)> handler);
    std::function<void(const AgentActivityEvent&, const RedactedString&)> onAuthenticatedEvent() const;
    // Called with a message when the listener cannot serve, with none when it serves.
    void setOnState(std::function<void(const std::optional<QString>&)> handler);
    // Called with the bound port when the listener is ready.
    void setOnReady(std::function<void(quint16)> handler);

    // Returns at once; the listener applies the configuration on its queue: open connections are
    // cancelled without an answer, a listener is started, kept or moved to the new port.
    void configure(Configuration configuration);
    // Returns at once; on the queue the configuration is dropped, every connection cancelled and
    // the listener closed. The completion runs on the queue once the listener and its serving
    // thread are gone.
    void stop(std::function<void()> completion = {});

    SerialQueue& queue() const;

    // The connections the listener holds at this moment.
    struct Connections {
        // Accepted and not answered yet; `awaitingHead` of them have not brought a whole request
        // head.
        int open = 0;
        int awaitingHead = 0;
        // Answered while the peer was still sending more than its request: drained until the peer
        // closes. One that sent nothing more is closed as soon as it is answered.
        int closing = 0;
        bool operator==(const Connections&) const = default;
    };
    // Read on the listener's queue (blocks until it has run there); must not run on that queue or
    // from a handler.
    Connections connections() const;

    class Impl;

private:
    struct Handlers {
        mutable std::mutex mutex;
        std::function<void(const AgentActivityEvent&)> onEvent;
        std::function<void(const AgentActivityEvent&, const RedactedString&)> onAuthenticatedEvent;
        std::function<void(const std::optional<QString>&)> onState;
        std::function<void(quint16)> onReady;
    };

    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<Handlers> m_handlers;
    std::shared_ptr<Impl> m_impl;
};

} // namespace velmora
