#include "VelmoraRelay/activity_hooks/agent_activity_server.h"

#include "VelmoraRelay/activity_hooks/agent_activity_claude_routes.h"
#include "VelmoraRelay/activity_hooks/agent_activity_event.h"
#include "VelmoraRelay/activity_hooks/agent_activity_http_request.h"
#include "VelmoraRelay/activity_hooks/agent_activity_log_category.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/home_directory_paths.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/loopback_socket_table.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QSocketNotifier>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <map>

namespace velmora {

namespace {

// Connections of our own user served at a time. Every connection is taken from the kernel's queue
// and the one of another user closed at once, before it counts: no other local user can hold the
// listener. Past the limit, connections are not accepted until one of these is answered or closed:
// they wait in the kernel's queue of the listening socket (kListenBacklog long) with their request,
// so that a burst of hooks, or a process of ours holding idle connections, delays a hook by at most
// a head deadline instead of losing it.
constexpr int kMaxOpenConnections = 16;
constexpr int kListenBacklog = SOMAXCONN;
// After a failure to accept that is not the queue running empty (out of descriptors, typically),
// accepting pauses this long instead of spinning on the readable listening socket.
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};
// Answered connections kept draining at the same time; beyond this an answered connection is
// closed at once, so that peers which never close cannot pile up descriptors.
constexpr int kMaxClosingConnections = 16;
constexpr qint64 kReceiveChunkBytes = 16'384;
constexpr std::chrono::milliseconds kConnectionDeadline{3'000};
// A hook writes its whole request as soon as it is connected; a connection whose request head has
// not arrived by then is closed, well within the one second a hook waits for its answer.
constexpr std::chrono::milliseconds kHeadDeadline{500};

bool sameToken(const RedactedString* a, const RedactedString* b)
{
    if (!a || !b)
        return a == b;
    return constantTimeEquals(a->reveal().toUtf8(), b->reveal().toUtf8());
}

const RedactedString* tokenFor(const AgentActivityServer::Configuration& c, AgentActivityIntegration integration)
{
    const auto it = c.tokens.constFind(integration);
    return it == c.tokens.cend() ? nullptr : &*it;
}

// A non-blocking TCP socket listening on 127.0.0.1:port (0: any port), or the errno of the step that
// failed. Plain descriptors rather than QTcpServer and QTcpSocket: connections are taken from the
// queue only while there is room for them (QTcpServer accepts everything that arrives), and they
// need half-closing, which QTcpSocket does not offer (it closes both directions when the peer ends
// its stream, so a late "400 Bad Request" could never be sent).
struct ListeningSocket {
    int fd = -1;
    quint16 port = 0;
    int error = 0;
};

ListeningSocket listenOnLoopback(quint16 port)
{
    ListeningSocket result;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    // Like any server socket on Linux: a restart can bind the port while connections of the
    // previous run linger in TIME_WAIT (two listeners on one port still exclude each other).
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0
        || ::listen(fd, kListenBacklog) < 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    result.fd = fd;
    result.port = ntohs(address.sin_port);
    return result;
}

} // namespace

class AgentActivityServer::Impl : public std::enable_shared_from_this<AgentActivityServer::Impl> {
public:
    Impl(SerialQueue& queue, std::shared_ptr<Handlers> handlers, Clock& clock, Scheduler& scheduler)
        : m_queue(queue), m_handlers(std::move(handlers)), m_clock(clock), m_scheduler(scheduler)
    {
    }

    void configure(Configuration next);
    void stop(std::function<void()> completion);
    void teardown();

private:
    enum class ListenerReport { ready, failed, cancelled };

    struct Listener {
        // The listening socket; -1 once closed (cancelling) or when the port was taken.
        int fd = -1;
        quint16 port = 0;
        // Child of the queue's context; enabled while connections are taken.
        QSocketNotifier* incoming = nullptr;
        QUuid id;
        quint16 requestedPort = 0;
        bool ready = false;
        bool cancelling = false;
        // Accepting paused after a failure other than an empty queue.
        bool acceptBackoff = false;
        ScheduledWork acceptRetry;
    };

    struct Connection {
        int fd = -1;
        // Children of the queue's context, deleted later: a connection may be closed from inside
        // one of its own notifications. The writable one only once an answer did not fit into the
        // socket's buffer at once (most answers do).
        QSocketNotifier* readable = nullptr;
        QSocketNotifier* writable = nullptr;
        QByteArray buffer;
        QByteArray output;
        bool answered = false;
        // Answered and half-closed: no longer counted as open, drained until the peer closes.
        bool closing = false;
        ScheduledWork deadline;
        // Cancelled once the request head is in.
        ScheduledWork headDeadline;
        bool headReceived = false;
    };

    template <class F>
    void post(F work)
    {
        m_queue.async([weak = weak_from_this(), work = std::move(work)]() mutable {
            if (auto self = weak.lock())
                work(*self);
        });
    }

    void reportState(const std::optional<QString>& message)
    {
        std::function<void(const std::optional<QString>&)> handler;
        {
            std::lock_guard lock(m_handlers->mutex);
            handler = m_handlers->onState;
        }
        if (handler)
            handler(message);
    }

    void reportReady(quint16 port)
    {
        std::function<void(quint16)> handler;
        {
            std::lock_guard lock(m_handlers->mutex);
            handler = m_handlers->onReady;
        }
        if (handler)
            handler(port);
    }

    void reportEvent(const AgentActivityEvent& event)
    {
        std::function<void(const AgentActivityEvent&)> handler;
        {
            std::lock_guard lock(m_handlers->mutex);
            handler = m_handlers->onEvent;
        }
        if (handler)
            handler(event);
    }

    quint16 boundPort() const
    {
        return m_listener && m_listener->fd >= 0 ? m_listener->port : 0;
    }

    void startListenerIfNeeded();
    void cancelListener();
    void handleListenerReport(ListenerReport report, const QUuid& id);
    void runStopCompletions();

    int openConnectionCount() const;
    void closeListeningSocket();
    void acceptPending(const QUuid& listenerID);
    void updateAccepting();
    void accept(int fd);
    bool readAvailable(const QUuid& id);
    void headDeadlinePassed(const QUuid& id);
    void handleReceive(const QUuid& id, const QByteArray& chunk, bool isComplete);
    void handleRequest(const QUuid& id, const AgentActivityHTTPRequest::Request& request);
    void answer(const QUuid& id, const QByteArray& status, const std::optional<QByteArray>& body = std::nullopt);
    void writePending(const QUuid& id);
    void closeConnection(const QUuid& id);
    void cancelAllConnections();

    SerialQueue& m_queue;
    std::shared_ptr<Handlers> m_handlers;
    Clock& m_clock;
    Scheduler& m_scheduler;

    std::optional<Listener> m_listener;
    // The kernel's socket diagnostics, asked about each accepted connection's peer.
    LoopbackSocketQuery m_socketQuery;
    std::map<QUuid, Connection> m_connections;
    std::optional<Configuration> m_configuration;
    bool m_needsStart = false;
    std::vector<std::function<void()>> m_stopCompletions;
};

void AgentActivityServer::Impl::configure(Configuration next)
{
    cancelAllConnections();

    // The observer stream continues only when the Claude token, the port and the observer source
    // stay the same; otherwise the new routes keep the stream they were created with (their seed
    // or a fresh one).
    if (m_configuration && m_configuration->claudeRoutes && next.claudeRoutes
        && m_configuration->claudeRoutes != next.claudeRoutes
        && sameToken(tokenFor(*m_configuration, AgentActivityIntegration::claude),
                     tokenFor(next, AgentActivityIntegration::claude))
        && m_configuration->port == next.port && m_configuration->claudeObserverSourceID == next.claudeObserverSourceID) {
        next.claudeRoutes->continueObserverStream(*m_configuration->claudeRoutes);
    }

    const bool serves = !next.tokens.isEmpty();
    const quint16 port = next.port;
    if (serves)
        m_configuration = std::move(next);
    else
        m_configuration.reset();
    m_needsStart = serves;

    if (!serves) {
        if (m_listener) {
            cancelListener();
        } else {
            runStopCompletions();
            startListenerIfNeeded();
        }
        return;
    }
    if (!m_listener) {
        startListenerIfNeeded();
        return;
    }
    if (m_listener->requestedPort != port && boundPort() != port) {
        cancelListener();
        return;
    }
    if (!m_listener->cancelling) {
        m_needsStart = false;
        if (m_listener->ready && boundPort() != 0) {
            reportState(std::nullopt);
            reportReady(boundPort());
        }
    }
}

void AgentActivityServer::Impl::stop(std::function<void()> completion)
{
    if (completion)
        m_stopCompletions.push_back(std::move(completion));
    m_configuration.reset();
    m_needsStart = false;
    cancelAllConnections();
    if (m_listener)
        cancelListener();
    else
        runStopCompletions();
}

void AgentActivityServer::Impl::teardown()
{
    cancelAllConnections();
    if (m_listener) {
        closeListeningSocket();
        m_listener.reset();
    }
    m_configuration.reset();
    m_stopCompletions.clear();
}

void AgentActivityServer::Impl::startListenerIfNeeded()
{
    if (m_listener || !m_needsStart || !m_configuration)
        return;
    m_needsStart = false;
    const QUuid id = QUuid::createUuid();
    const quint16 port = m_configuration->port;

    const ListeningSocket socket = listenOnLoopback(port);
    if (socket.fd < 0) {
        log(agentActivityCategory(), LogLevel::Warning,
            {{"event", "listener.listen"}, {"result", "failed"}, {"port", int(port)}, {"errno", socket.error}});
        if (socket.error != EADDRINUSE) {
            reportState(couldNotStartMessage());
            runStopCompletions();
            return;
        }
        // The port is held by someone else (another copy of the application, typically): the
        // listener exists but reports a failure, like a listener that lost its port.
        m_listener = Listener{};
        m_listener->id = id;
        m_listener->requestedPort = port;
        post([id](Impl& self) { self.handleListenerReport(ListenerReport::failed, id); });
        return;
    }
    m_listener = Listener{};
    m_listener->fd = socket.fd;
    m_listener->port = socket.port;
    m_listener->id = id;
    m_listener->requestedPort = port;
    m_listener->incoming = new QSocketNotifier(socket.fd, QSocketNotifier::Read, m_queue.context());
    QObject::connect(m_listener->incoming, &QSocketNotifier::activated, m_queue.context(),
                     [weak = weak_from_this(), id] {
                         if (auto self = weak.lock())
                             self->acceptPending(id);
                     });
    post([id](Impl& self) { self.handleListenerReport(ListenerReport::ready, id); });
}

void AgentActivityServer::Impl::cancelListener()
{
    if (!m_listener || m_listener->cancelling)
        return;
    m_listener->cancelling = true;
    m_listener->ready = false;
    // Connections still waiting in the queue are refused when the socket closes.
    closeListeningSocket();
    const QUuid id = m_listener->id;
    post([id](Impl& self) { self.handleListenerReport(ListenerReport::cancelled, id); });
}

void AgentActivityServer::Impl::handleListenerReport(ListenerReport report, const QUuid& id)
{
    if (!m_listener || m_listener->id != id)
        return;
    switch (report) {
    case ListenerReport::failed:
        if (m_listener->cancelling)
            return;
        reportState(unavailableMessage());
        m_needsStart = false;
        cancelAllConnections();
        cancelListener();
        return;
    case ListenerReport::ready:
        if (m_listener->cancelling)
            return;
        m_listener->ready = true;
        log(agentActivityCategory(), {{"event", "listener.ready"}, {"port", int(boundPort())}});
        reportState(std::nullopt);
        if (m_listener && m_listener->id == id && boundPort() != 0)
            reportReady(boundPort());
        return;
    case ListenerReport::cancelled:
        m_listener.reset();
        runStopCompletions();
        startListenerIfNeeded();
        return;
    }
}

void AgentActivityServer::Impl::runStopCompletions()
{
    auto completions = std::move(m_stopCompletions);
    m_stopCompletions.clear();
    for (auto& completion : completions)
        completion();
}

int AgentActivityServer::Impl::openConnectionCount() const
{
    int count = 0;
    for (const auto& [id, connection] : m_connections)
        count += connection.closing ? 0 : 1;
    return count;
}

void AgentActivityServer::Impl::closeListeningSocket()
{
    if (!m_listener)
        return;
    m_listener->acceptRetry.cancel();
    if (m_listener->incoming) {
        // It may be closed from inside its own notification.
        m_listener->incoming->setEnabled(false);
        m_listener->incoming->deleteLater();
        m_listener->incoming = nullptr;
    }
    if (m_listener->fd >= 0) {
        ::close(m_listener->fd);
        m_listener->fd = -1;
    }
}

void AgentActivityServer::Impl::acceptPending(const QUuid& listenerID)
{
    if (!m_listener || m_listener->id != listenerID || m_listener->fd < 0)
        return;
    // One look at the socket tables, if any is needed, for the connections taken in this turn.
    LoopbackPeerCheck peers(m_socketQuery);
    while (!m_listener->cancelling && !m_listener->acceptBackoff && openConnectionCount() < kMaxOpenConnections) {
        const int fd = ::accept4(m_listener->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            // Unconfigured (not expected while listening): nothing can be served. Tables that
            // cannot be read leave the limit and deadlines as the only bounds.
            const LoopbackPeerCheck::Peer peer = m_configuration ? peers.peerOf(fd) : LoopbackPeerCheck::Peer::otherUser;
            if (peer == LoopbackPeerCheck::Peer::otherUser) {
                ::close(fd);
                continue;
            }
            accept(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            log(agentActivityCategory(), LogLevel::Warning, {{"event", "listener.accept"}, {"result", "failed"}, {"errno", errno}});
            m_listener->acceptBackoff = true;
            m_listener->acceptRetry = m_scheduler.schedule(kAcceptRetryDelay, m_queue.context(),
                                                           [weak = weak_from_this(), listenerID] {
                auto self = weak.lock();
                if (!self || !self->m_listener || self->m_listener->id != listenerID)
                    return;
                self->m_listener->acceptBackoff = false;
                self->updateAccepting();
            });
        }
        break;
    }
    updateAccepting();
}

void AgentActivityServer::Impl::updateAccepting()
{
    if (!m_listener || !m_listener->incoming)
        return;
    m_listener->incoming->setEnabled(!m_listener->cancelling && !m_listener->acceptBackoff
                                     && openConnectionCount() < kMaxOpenConnections);
}

void AgentActivityServer::Impl::accept(int fd)
{
    const QUuid id = QUuid::createUuid();
    Connection& connection = m_connections[id];
    connection.fd = fd;
    const std::weak_ptr<Impl> weak = weak_from_this();
    connection.deadline = m_scheduler.schedule(kConnectionDeadline, m_queue.context(), [weak, id] {
        if (auto self = weak.lock())
            self->closeConnection(id);
    });
    connection.headDeadline = m_scheduler.schedule(kHeadDeadline, m_queue.context(), [weak, id] {
        if (auto self = weak.lock())
            self->headDeadlinePassed(id);
    });
    connection.readable = new QSocketNotifier(fd, QSocketNotifier::Read, m_queue.context());
    QObject::connect(connection.readable, &QSocketNotifier::activated, m_queue.context(), [weak, id] {
        if (auto self = weak.lock())
            self->readAvailable(id);
    });
    // A hook writes its whole request as soon as it is connected: most requests are in already and
    // are served now rather than after another turn of the event loop.
    readAvailable(id);
}

bool AgentActivityServer::Impl::readAvailable(const QUuid& id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return false;
    char chunk[kReceiveChunkBytes];
    const ssize_t n = ::recv(it->second.fd, chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    if (it->second.answered) {
        // Whatever the peer still sends after its answer is discarded; its end (or a failure)
        // closes the connection.
        if (n <= 0)
            closeConnection(id);
        return n > 0;
    }
    if (n < 0)
        handleReceive(id, {}, true);
    else
        handleReceive(id, QByteArray(chunk, qsizetype(n)), n == 0);
    return n > 0;
}

void AgentActivityServer::Impl::headDeadlinePassed(const QUuid& id)
{
    // What has arrived but not been read yet (a busy queue) still counts.
    while (readAvailable(id)) {
        const auto it = m_connections.find(id);
        if (it == m_connections.end() || it->second.answered || it->second.headReceived)
            break;
    }
    const auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second.answered || it->second.headReceived)
        return;
    log(agentActivityCategory(), LogLevel::Info, {{"event", "request.refused"}, {"reason", "head-deadline"}});
    closeConnection(id);
}

void AgentActivityServer::Impl::handleReceive(const QUuid& id, const QByteArray& chunk, bool isComplete)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second.answered)
        return;
    it->second.buffer.append(chunk);
    if (!it->second.headReceived && it->second.buffer.contains("\r\n\r\n")) {
        it->second.headReceived = true;
        it->second.headDeadline.cancel();
    }
    const AgentActivityHTTPRequest::Result result = AgentActivityHTTPRequest::parse(it->second.buffer);
    switch (result.kind()) {
    case AgentActivityHTTPRequest::Result::Kind::rejected:
        answer(id, result.status());
        return;
    case AgentActivityHTTPRequest::Result::Kind::complete:
        handleRequest(id, result.request());
        return;
    case AgentActivityHTTPRequest::Result::Kind::incomplete:
        // Received again when the descriptor is readable; a stream that ended is answered now.
        if (isComplete)
            answer(id, agent_activity_status::kBadRequest);
        return;
    }
}

void AgentActivityServer::Impl::handleRequest(const QUuid& id, const AgentActivityHTTPRequest::Request& request)
{
    namespace status = agent_activity_status;
    const RedactedString* expected = m_configuration ? tokenFor(*m_configuration, request.integration) : nullptr;
    if (!expected || !constantTimeEquals(expected->reveal().toUtf8(), request.token.reveal().toUtf8())) {
        log(agentActivityCategory(), LogLevel::Info,
            {{"event", "request.refused"}, {"integration", rawValue(request.integration)}, {"reason", "token"}});
        answer(id, status::kUnauthorized);
        return;
    }

    if (request.integration != AgentActivityIntegration::claude) {
        const std::int64_t receivedAt = m_clock.nowEpochSeconds();
        const std::optional<AgentActivityEvent> event = AgentActivityEvent::fromPayload(
            request.body, request.integration, receivedAt, userHomeDirectoryPaths(), request.eventName);
        if (!event) {
            answer(id, status::kBadRequest);
            return;
        }
        // Handlers may reconfigure or stop the listener; keep what they need first.
        const auto handler = m_configuration->authenticatedEventHandler;
        if (handler)
            handler(*event, request.token);
        reportEvent(*event);
        answer(id, status::kNoContent);
        return;
    }

    // A configuration with a Claude token but without the Claude routes serves none of them.
    const std::shared_ptr<AgentActivityClaudeRoutes> routes = m_configuration->claudeRoutes;
    if (!routes) {
        answer(id, status::kUnauthorized);
        return;
    }
    AgentActivityClaudeRoutes::Answer reply;
    if (request.isClaudeObserver)
        reply = routes->answerObserverPoll(request.body, m_configuration->claudeObserverSourceID);
    else if (request.isClaudeUsage)
        reply = routes->answerUsage(request.body, m_clock.now());
    else
        reply = routes->answerHook(request.body, m_clock.nowEpochSeconds());
    answer(id, reply.status, reply.body);
}

void AgentActivityServer::Impl::answer(const QUuid& id, const QByteArray& statusText,
                                       const std::optional<QByteArray>& body)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second.answered)
        return;
    it->second.answered = true;
    it->second.buffer.clear();
    it->second.output = AgentActivityHTTPRequest::responseBytes(statusText, body);
    writePending(id);
}

void AgentActivityServer::Impl::writePending(const QUuid& id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second.closing)
        return;
    Connection& connection = it->second;
    while (!connection.output.isEmpty()) {
        const ssize_t n = ::send(connection.fd, connection.output.constData(), std::size_t(connection.output.size()),
                                 MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!connection.writable) {
                connection.writable = new QSocketNotifier(connection.fd, QSocketNotifier::Write, m_queue.context());
                QObject::connect(connection.writable, &QSocketNotifier::activated, m_queue.context(),
                                 [weak = weak_from_this(), id] {
                    if (auto self = weak.lock())
                        self->writePending(id);
                });
            }
            connection.writable->setEnabled(true);
            return;
        }
        if (n <= 0) {
            closeConnection(id);
            return;
        }
        connection.output.remove(0, qsizetype(n));
    }
    // The answer is out: the connection no longer counts as open. Our side of the stream ends
    // here; the peer's is drained until it closes too or the deadline passes, so that unread bytes
    // do not turn the close into a reset that could destroy the answer in flight.
    if (connection.writable)
        connection.writable->setEnabled(false);
    if (int(m_connections.size()) - openConnectionCount() >= kMaxClosingConnections) {
        closeConnection(id);
        return;
    }
    connection.closing = true;
    ::shutdown(connection.fd, SHUT_WR);
    updateAccepting();
}

void AgentActivityServer::Impl::closeConnection(const QUuid& id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection connection = std::move(it->second);
    m_connections.erase(it);
    connection.deadline.cancel();
    connection.headDeadline.cancel();
    for (QSocketNotifier* notifier : {connection.readable, connection.writable}) {
        if (!notifier)
            continue;
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    ::close(connection.fd);
    updateAccepting();
}

void AgentActivityServer::Impl::cancelAllConnections()
{
    std::vector<QUuid> ids;
    for (const auto& [id, connection] : m_connections)
        ids.push_back(id);
    for (const QUuid& id : ids)
        closeConnection(id);
}

// ---- AgentActivityServer ----

quint16 AgentActivityServer::agentHookPort()
{
    return agentHookPort(VelmoraQAConfiguration::current());
}

quint16 AgentActivityServer::agentHookPort(const std::optional<VelmoraQAConfiguration>& configuration)
{
    return configuration ? configuration->hookPort : quint16(4512);
}

QString AgentActivityServer::couldNotStartMessage()
{
    return localizedText(u"Task listener could not start. Try reconnecting.");
}

QString AgentActivityServer::unavailableMessage()
{
    return localizedText(u"Task listener is unavailable. Check whether another Velmora instance is using it, then reconnect.");
}

AgentActivityServer::AgentActivityServer() : AgentActivityServer(SystemClock::shared(), SystemScheduler::shared()) { }

AgentActivityServer::AgentActivityServer(Clock& clock, Scheduler& scheduler)
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral(".agent-activity"))),
      m_handlers(std::make_shared<Handlers>()),
      m_impl(std::make_shared<Impl>(*m_queue, m_handlers, clock, scheduler))
{
}

AgentActivityServer::~AgentActivityServer()
{
    m_queue->sync([this] {
        m_impl->teardown();
        m_impl.reset();
    });
    m_queue.reset();
}

void AgentActivityServer::setOnEvent(std::function<void(const AgentActivityEvent&)> handler)
{
    std::lock_guard lock(m_handlers->mutex);
    m_handlers->onEvent = std::move(handler);
}

void AgentActivityServer::setOnAuthenticatedEvent(
    std::function<void(const AgentActivityEvent&, const RedactedString&)> handler)
{
    std::lock_guard lock(m_handlers->mutex);
    m_handlers->onAuthenticatedEvent = std::move(handler);
}

std::function<void(const AgentActivityEvent&, const RedactedString&)> AgentActivityServer::onAuthenticatedEvent() const
{
    std::lock_guard lock(m_handlers->mutex);
    return m_handlers->onAuthenticatedEvent;
}

void AgentActivityServer::setOnState(std::function<void(const std::optional<QString>&)> handler)
{
    std::lock_guard lock(m_handlers->mutex);
    m_handlers->onState = std::move(handler);
}

void AgentActivityServer::setOnReady(std::function<void(quint16)> handler)
{
    std::lock_guard lock(m_handlers->mutex);
    m_handlers->onReady = std::move(handler);
}

void AgentActivityServer::configure(Configuration configuration)
{
    m_queue->async([weak = std::weak_ptr<Impl>(m_impl), configuration = std::move(configuration)]() mutable {
        if (auto impl = weak.lock())
            impl->configure(std::move(configuration));
    });
}

void AgentActivityServer::stop(std::function<void()> completion)
{
    m_queue->async([weak = std::weak_ptr<Impl>(m_impl), completion = std::move(completion)]() mutable {
        if (auto impl = weak.lock())
            impl->stop(std::move(completion));
        else if (completion)
            completion();
    });
}

SerialQueue& AgentActivityServer::queue() const
{
    return *m_queue;
}

} // namespace velmora
