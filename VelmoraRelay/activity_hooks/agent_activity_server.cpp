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

#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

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

// Two texts hold the same characters exactly when their UTF-16 code units are the same bytes:
// compared there, in constant time, without an encoded copy of either.
bool equalTokens(const QString& a, const QString& b)
{
    return constantTimeEquals(QByteArrayView(reinterpret_cast<const char*>(a.utf16()), a.size() * qsizetype(sizeof(char16_t))),
                              QByteArrayView(reinterpret_cast<const char*>(b.utf16()), b.size() * qsizetype(sizeof(char16_t))));
}

bool sameToken(const RedactedString* a, const RedactedString* b)
{
    if (!a || !b)
        return a == b;
    return equalTokens(a->reveal(), b->reveal());
}

// The bytes of an answer without a body. The statuses the listener sends on its own are made
// once; each connection shares them instead of building its own copy.
QByteArray bodilessResponse(QByteArrayView statusText)
{
    namespace status = agent_activity_status;
    static const QByteArray noContent = AgentActivityHTTPRequest::responseBytes(status::kNoContent);
    static const QByteArray badRequest = AgentActivityHTTPRequest::responseBytes(status::kBadRequest);
    static const QByteArray unauthorized = AgentActivityHTTPRequest::responseBytes(status::kUnauthorized);
    if (statusText == status::kNoContent)
        return noContent;
    if (statusText == status::kBadRequest)
        return badRequest;
    if (statusText == status::kUnauthorized)
        return unauthorized;
    return AgentActivityHTTPRequest::responseBytes(statusText);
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

    // Runs `work` on the listener's state, which the queue and the serving thread share, one at a
    // time. A serving thread that the work ended is joined once the state is free again.
    template <class F>
    void locked(F&& work)
    {
        std::vector<std::shared_ptr<ServingThread>> ended;
        {
            std::lock_guard lock(m_mutex);
            work();
            ended.swap(m_endedServingThreads);
        }
        for (const auto& serving : ended)
            serving->join();
    }

    // These run under locked().
    void configure(Configuration next);
    void stop(std::function<void()> completion);
    void teardown();
    Connections connections() const;

private:
    // The thread that serves the listening socket and its connections: it waits in one epoll set
    // for the listening socket, every connection and an event descriptor that ends it, and serves
    // what is ready directly, with no event loop in between. One per listening socket.
    struct ServingThread {
        int set = -1;
        int wake = -1;
        // Set (under the state's lock) when the listening socket closes: the thread ends at its
        // next look at the state.
        bool ending = false;
        std::thread thread;
        // The kernel's socket diagnostics, asked about each accepted connection's peer.
        LoopbackSocketQuery socketQuery;

        ~ServingThread() { join(); }
        void join()
        {
            if (thread.joinable())
                thread.join();
            if (set >= 0)
                ::close(set);
            if (wake >= 0)
                ::close(wake);
            set = wake = -1;
        }
    };
    // The tags of the epoll set's two descriptors of its own; connections are tagged with their
    // number, which starts at 1.
    static constexpr std::uint64_t kListeningTag = 0;
    static constexpr std::uint64_t kWakeTag = ~std::uint64_t(0);

    enum class ListenerReport { ready, failed, cancelled };

    struct Listener {
        // The listening socket; -1 once closed (cancelling) or when the port was taken.
        int fd = -1;
        quint16 port = 0;
        // In the serving thread's set for readability while connections are taken.
        bool accepting = false;
        QUuid id;
        quint16 requestedPort = 0;
        bool ready = false;
        bool cancelling = false;
        // Accepting paused after a failure other than an empty queue.
        bool acceptBackoff = false;
        ScheduledWork acceptRetry;
    };

    // One accepted connection. Its readiness comes from the serving thread's epoll set and its
    // deadlines from the listener's one deadline timer: nothing per connection lives in an event
    // loop.
    struct Connection {
        int fd = -1;
        // What has arrived of a request that did not come whole in its first chunk.
        QByteArray buffer;
        // The answer; what is left of it from `written` on once it did not fit into the socket's
        // buffer at once.
        QByteArray output;
        qsizetype written = 0;
        bool answered = false;
        // Answered and half-closed with more bytes from the peer: no longer counted as open,
        // drained until the peer closes.
        bool closing = false;
        bool headReceived = false;
        // In the epoll set; also for writability while an answer waits in `output`.
        bool watched = false;
        bool watchesWritable = false;
        // Closed without an answer at this time.
        Clock::Monotonic deadline{};
        // Closed at this time unless its request head is in.
        Clock::Monotonic headDeadline{};
    };

    using ConnectionID = quint64;

    template <class F>
    void post(F work)
    {
        m_queue.async([weak = weak_from_this(), work = std::move(work)]() mutable {
            if (auto self = weak.lock())
                self->locked([&] { work(*self); });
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
    bool startServing(int listeningFd);
    void serve(ServingThread* serving);
    void acceptPending(const QUuid& listenerID);
    void updateAccepting();
    void accept(int fd);
    bool watchConnection(ConnectionID id, Connection& connection, bool writable);
    void connectionReady(ConnectionID id, std::uint32_t events);
    bool readAvailable(ConnectionID id);
    void scheduleDeadlines();
    void deadlinesPassed();
    void headDeadlinePassed(ConnectionID id);
    void handleReceive(ConnectionID id, QByteArrayView chunk, bool isComplete);
    void handleRequest(ConnectionID id, const AgentActivityHTTPRequest::Request& request);
    void answer(ConnectionID id, QByteArrayView status, const std::optional<QByteArray>& body = std::nullopt);
    void writePending(ConnectionID id);
    void closeConnection(ConnectionID id);
    void cancelAllConnections();

    // Guards everything below; see locked().
    mutable std::mutex m_mutex;
    SerialQueue& m_queue;
    std::shared_ptr<Handlers> m_handlers;
    Clock& m_clock;
    Scheduler& m_scheduler;

    std::optional<Listener> m_listener;
    std::map<ConnectionID, Connection> m_connections;
    ConnectionID m_nextConnectionID = 1;
    // Serves the open listening socket; the ones that ended are joined by locked().
    std::shared_ptr<ServingThread> m_serving;
    std::vector<std::shared_ptr<ServingThread>> m_endedServingThreads;
    // The one timer for the deadlines of all connections, due at `m_deadlineDue` while pending.
    ScheduledWork m_deadlineTimer;
    Clock::Monotonic m_deadlineDue{};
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
    m_deadlineTimer.cancel();
    if (m_listener) {
        closeListeningSocket();
        m_listener.reset();
    }
    m_configuration.reset();
    m_stopCompletions.clear();
}

AgentActivityServer::Connections AgentActivityServer::Impl::connections() const
{
    Connections held;
    for (const auto& [id, connection] : m_connections) {
        if (connection.closing) {
            ++held.closing;
        } else if (!connection.answered) {
            ++held.open;
            held.awaitingHead += connection.headReceived ? 0 : 1;
        }
    }
    return held;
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
    if (!startServing(socket.fd)) {
        log(agentActivityCategory(), LogLevel::Warning,
            {{"event", "listener.serve"}, {"result", "failed"}, {"port", int(port)}, {"errno", errno}});
        ::close(socket.fd);
        reportState(couldNotStartMessage());
        runStopCompletions();
        return;
    }
    m_listener = Listener{};
    m_listener->fd = socket.fd;
    m_listener->port = socket.port;
    m_listener->id = id;
    m_listener->requestedPort = port;
    m_listener->accepting = true;
    post([id](Impl& self) { self.handleListenerReport(ListenerReport::ready, id); });
}

bool AgentActivityServer::Impl::startServing(int listeningFd)
{
    auto serving = std::make_shared<ServingThread>();
    serving->set = ::epoll_create1(EPOLL_CLOEXEC);
    serving->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = kWakeTag;
    epoll_event incoming{};
    incoming.events = EPOLLIN;
    incoming.data.u64 = kListeningTag;
    if (serving->set < 0 || serving->wake < 0
        || ::epoll_ctl(serving->set, EPOLL_CTL_ADD, serving->wake, &wake) < 0
        || ::epoll_ctl(serving->set, EPOLL_CTL_ADD, listeningFd, &incoming) < 0) {
        const int error = errno;
        serving->join();
        errno = error;
        return false;
    }
    try {
        serving->thread = std::thread([this, raw = serving.get()] { serve(raw); });
        // Named from here, so that it carries the name from the start.
        ::pthread_setname_np(serving->thread.native_handle(), "hook-listener");
    } catch (const std::system_error& error) {
        serving->join();
        errno = error.code().value();
        return false;
    }
    m_serving = std::move(serving);
    return true;
}

void AgentActivityServer::Impl::serve(ServingThread* serving)
{
    epoll_event events[kMaxOpenConnections + kMaxClosingConnections + 2];
    for (;;) {
        const int count = ::epoll_wait(serving->set, events, int(std::size(events)), -1);
        if (count < 0 && errno == EINTR)
            continue;
        std::lock_guard lock(m_mutex);
        // Ended while it waited; the wake-up itself carries nothing else.
        if (serving->ending)
            return;
        if (count < 0) {
            // Not expected with a set of our own: accepting stops here, and the deadlines still
            // close what is open.
            log(agentActivityCategory(), LogLevel::Warning, {{"event", "listener.wait"}, {"result", "failed"}, {"errno", errno}});
            return;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint64_t tag = events[i].data.u64;
            if (tag == kWakeTag)
                continue;
            if (tag == kListeningTag) {
                if (m_listener)
                    acceptPending(m_listener->id);
                continue;
            }
            connectionReady(tag, events[i].events);
        }
    }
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
    // Connections live in the serving thread's set: none is left open without it.
    if (m_serving)
        cancelAllConnections();
    m_listener->accepting = false;
    if (m_serving) {
        m_serving->ending = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_serving->wake, &one, sizeof one);
        m_endedServingThreads.push_back(std::move(m_serving));
        m_serving.reset();
    }
    if (m_listener->fd >= 0) {
        ::close(m_listener->fd);
        m_listener->fd = -1;
    }
}

void AgentActivityServer::Impl::acceptPending(const QUuid& listenerID)
{
    if (!m_listener || m_listener->id != listenerID || m_listener->fd < 0 || !m_serving)
        return;
    // One look at the socket tables, if any is needed, for the connections taken in this turn.
    LoopbackPeerCheck peers(m_serving->socketQuery);
    // Every connection's own end is the listener's address; the peer's comes with the connection.
    const LoopbackSocketTable::Endpoint ours = LoopbackSocketTable::ipv4Endpoint(INADDR_LOOPBACK, m_listener->port);
    std::vector<int> taken;
    std::vector<LoopbackSocketTable::Endpoint> theirs;
    bool queueEmpty = false;
    while (!queueEmpty && !m_listener->cancelling && !m_listener->acceptBackoff
           && openConnectionCount() < kMaxOpenConnections) {
        // What waits in the queue is taken at once, as far as there is room for it, and the owners
        // of all its peers are asked about together.
        const int room = std::min<int>(kMaxOpenConnections - openConnectionCount(), int(LoopbackSocketQuery::kMaxBatch));
        taken.clear();
        theirs.clear();
        while (int(taken.size()) < room) {
            sockaddr_in peerAddress{};
            socklen_t peerAddressLength = sizeof peerAddress;
            const int fd = ::accept4(m_listener->fd, reinterpret_cast<sockaddr*>(&peerAddress), &peerAddressLength,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                // Not an IPv4 peer (not expected on this socket): nothing can be told of it.
                if (peerAddress.sin_family != AF_INET) {
                    ::close(fd);
                    continue;
                }
                taken.push_back(fd);
                theirs.push_back(LoopbackSocketTable::ipv4Endpoint(ntohl(peerAddress.sin_addr.s_addr),
                                                                   ntohs(peerAddress.sin_port)));
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            queueEmpty = true;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                log(agentActivityCategory(), LogLevel::Warning, {{"event", "listener.accept"}, {"result", "failed"}, {"errno", errno}});
                m_listener->acceptBackoff = true;
                m_listener->acceptRetry = m_scheduler.schedule(kAcceptRetryDelay, m_queue.context(),
                                                               [weak = weak_from_this(), listenerID] {
                    auto self = weak.lock();
                    if (!self)
                        return;
                    self->locked([&] {
                        if (!self->m_listener || self->m_listener->id != listenerID)
                            return;
                        self->m_listener->acceptBackoff = false;
                        self->updateAccepting();
                    });
                });
            }
            break;
        }
        if (taken.empty())
            break;
        // Unconfigured (not expected while listening): nothing can be served. Tables that cannot
        // be read leave the limit and deadlines as the only bounds.
        const std::vector<LoopbackPeerCheck::Peer> owners = m_configuration
            ? peers.peersOf(ours, theirs)
            : std::vector<LoopbackPeerCheck::Peer>(taken.size(), LoopbackPeerCheck::Peer::otherUser);
        for (std::size_t i = 0; i < taken.size(); ++i) {
            // Serving one may have cancelled the listener: the rest are closed unserved, as the
            // connections still in its queue are.
            if (owners[i] == LoopbackPeerCheck::Peer::otherUser || !m_listener || m_listener->cancelling)
                ::close(taken[i]);
            else
                accept(taken[i]);
        }
        if (!m_listener || m_listener->id != listenerID)
            return;
    }
    updateAccepting();
}

void AgentActivityServer::Impl::updateAccepting()
{
    if (!m_listener || m_listener->fd < 0 || !m_serving)
        return;
    const bool accepting = !m_listener->cancelling && !m_listener->acceptBackoff
        && openConnectionCount() < kMaxOpenConnections;
    if (accepting == m_listener->accepting)
        return;
    // Past the limit the listening socket leaves the set's readiness, so its queue waits there.
    epoll_event event{};
    event.events = accepting ? EPOLLIN : 0u;
    event.data.u64 = kListeningTag;
    if (::epoll_ctl(m_serving->set, EPOLL_CTL_MOD, m_listener->fd, &event) == 0)
        m_listener->accepting = accepting;
}

void AgentActivityServer::Impl::accept(int fd)
{
    const ConnectionID id = m_nextConnectionID++;
    Connection& connection = m_connections[id];
    connection.fd = fd;
    const Clock::Monotonic now = m_clock.monotonic();
    connection.deadline = now + kConnectionDeadline;
    connection.headDeadline = now + kHeadDeadline;
    // A hook writes its whole request as soon as it is connected: most requests are in already and
    // are served, answered and closed now, without joining the epoll set or setting a deadline.
    readAvailable(id);
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    if (!it->second.watched && !watchConnection(id, it->second, false)) {
        log(agentActivityCategory(), LogLevel::Warning, {{"event", "listener.watch"}, {"result", "failed"}, {"errno", errno}});
        closeConnection(id);
        return;
    }
    scheduleDeadlines();
}

bool AgentActivityServer::Impl::watchConnection(ConnectionID id, Connection& connection, bool writable)
{
    if (!m_serving)
        return false;
    epoll_event event{};
    event.events = EPOLLIN | (writable ? EPOLLOUT : 0u);
    event.data.u64 = id;
    if (::epoll_ctl(m_serving->set, connection.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, connection.fd, &event) < 0)
        return false;
    connection.watched = true;
    connection.watchesWritable = writable;
    return true;
}

void AgentActivityServer::Impl::connectionReady(ConnectionID id, std::uint32_t events)
{
    // A connection closed by an earlier event of the same wait is gone from the map; its number is
    // never handed out again, so a descriptor reused in the meantime is not mistaken for it.
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    if ((events & EPOLLOUT) && it->second.written < it->second.output.size()) {
        writePending(id);
        if (!(events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
            return;
    }
    readAvailable(id);
}

bool AgentActivityServer::Impl::readAvailable(ConnectionID id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return false;
    // Read into one buffer on the stack: a request that arrives whole in its first chunk (a hook's
    // does) is parsed from there without being copied.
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
        handleReceive(id, QByteArrayView(chunk, qsizetype(n)), n == 0);
    return n > 0;
}

void AgentActivityServer::Impl::scheduleDeadlines()
{
    // The earliest deadline of any connection; a head deadline only counts while the head is out.
    std::optional<Clock::Monotonic> earliest;
    for (const auto& [id, connection] : m_connections) {
        Clock::Monotonic due = connection.deadline;
        if (!connection.headReceived && !connection.answered)
            due = std::min(due, connection.headDeadline);
        earliest = earliest ? std::min(*earliest, due) : due;
    }
    if (!earliest) {
        m_deadlineTimer.cancel();
        return;
    }
    // A timer due earlier stays: it finds nothing due yet and is set again for what is left.
    if (m_deadlineTimer.isPending() && m_deadlineDue <= *earliest)
        return;
    m_deadlineTimer.cancel();
    m_deadlineDue = *earliest;
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*earliest - m_clock.monotonic());
    m_deadlineTimer = m_scheduler.schedule(delay, m_queue.context(), [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->locked([&] { self->deadlinesPassed(); });
    });
}

void AgentActivityServer::Impl::deadlinesPassed()
{
    const Clock::Monotonic now = m_clock.monotonic();
    std::vector<ConnectionID> expired;
    std::vector<ConnectionID> headless;
    for (const auto& [id, connection] : m_connections) {
        if (connection.deadline <= now)
            expired.push_back(id);
        else if (!connection.headReceived && !connection.answered && connection.headDeadline <= now)
            headless.push_back(id);
    }
    for (const ConnectionID id : expired)
        closeConnection(id);
    for (const ConnectionID id : headless)
        headDeadlinePassed(id);
    scheduleDeadlines();
}

void AgentActivityServer::Impl::headDeadlinePassed(ConnectionID id)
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

void AgentActivityServer::Impl::handleReceive(ConnectionID id, QByteArrayView chunk, bool isComplete)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second.answered)
        return;
    Connection& connection = it->second;
    // The parser sees the whole request so far: the chunk itself while nothing came before it.
    QByteArrayView received = chunk;
    if (!connection.buffer.isEmpty()) {
        connection.buffer.append(chunk);
        received = connection.buffer;
    }
    const AgentActivityHTTPRequest::Result result = AgentActivityHTTPRequest::parse(received);
    // Whether the head is in matters only to a connection that stays open for more: one answered
    // now no longer waits for anything.
    if (result.isIncomplete() && !connection.headReceived && received.contains("\r\n\r\n"))
        connection.headReceived = true;
    switch (result.kind()) {
    case AgentActivityHTTPRequest::Result::Kind::rejected:
        answer(id, result.status());
        return;
    case AgentActivityHTTPRequest::Result::Kind::complete:
        handleRequest(id, result.request());
        return;
    case AgentActivityHTTPRequest::Result::Kind::incomplete:
        // Received again when the descriptor is readable; a stream that ended is answered now.
        if (isComplete) {
            answer(id, agent_activity_status::kBadRequest);
            return;
        }
        // Kept for the chunks to come (a request split by its sender).
        if (connection.buffer.isEmpty())
            connection.buffer = chunk.toByteArray();
        return;
    }
}

void AgentActivityServer::Impl::handleRequest(ConnectionID id, const AgentActivityHTTPRequest::Request& request)
{
    namespace status = agent_activity_status;
    const RedactedString* expected = m_configuration ? tokenFor(*m_configuration, request.integration) : nullptr;
    if (!expected || !equalTokens(expected->reveal(), request.token.reveal())) {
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

void AgentActivityServer::Impl::answer(ConnectionID id, QByteArrayView statusText,
                                       const std::optional<QByteArray>& body)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second.answered)
        return;
    it->second.answered = true;
    it->second.buffer.clear();
    it->second.output = body ? AgentActivityHTTPRequest::responseBytes(statusText, body) : bodilessResponse(statusText);
    it->second.written = 0;
    writePending(id);
}

void AgentActivityServer::Impl::writePending(ConnectionID id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second.closing)
        return;
    Connection& connection = it->second;
    while (connection.written < connection.output.size()) {
        // The answer's last part waits for the end of our stream, which follows as soon as it is
        // all queued: the two leave in one segment instead of two (full segments still go at once).
        const ssize_t n = ::send(connection.fd, connection.output.constData() + connection.written,
                                 std::size_t(connection.output.size() - connection.written),
                                 MSG_NOSIGNAL | MSG_MORE);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The rest goes out once the socket is writable again.
            if (!connection.watchesWritable && !watchConnection(id, connection, true))
                closeConnection(id);
            return;
        }
        if (n <= 0) {
            closeConnection(id);
            return;
        }
        connection.written += qsizetype(n);
    }
    // The answer is out: the connection no longer counts as open, and our side of the stream ends
    // here. Closing a socket with unread bytes resets the connection, which could destroy the
    // answer in flight; one with nothing unread ends it in order after the answer. So a peer that
    // sent nothing beyond its request (a hook) is closed now. The end of our stream goes out first:
    // bytes the peer sends from here on find our stream ended, and whatever reset they cause comes
    // after the answer and the end of the stream, which the peer reads as they are.
    ::shutdown(connection.fd, SHUT_WR);
    char rest[kReceiveChunkBytes];
    ssize_t n;
    do
        n = ::recv(connection.fd, rest, sizeof rest, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // Nothing more (EAGAIN), the peer's own end, or a failure: nothing unread is left.
        closeConnection(id);
        return;
    }
    // More bytes came: the peer's stream is drained until it closes too or the deadline passes.
    if ((!connection.watched || connection.watchesWritable) && !watchConnection(id, connection, false)) {
        closeConnection(id);
        return;
    }
    if (int(m_connections.size()) - openConnectionCount() >= kMaxClosingConnections) {
        closeConnection(id);
        return;
    }
    connection.closing = true;
    updateAccepting();
}

void AgentActivityServer::Impl::closeConnection(ConnectionID id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    // Closing the descriptor takes it out of the epoll set too.
    ::close(it->second.fd);
    m_connections.erase(it);
    scheduleDeadlines();
    updateAccepting();
}

void AgentActivityServer::Impl::cancelAllConnections()
{
    std::vector<ConnectionID> ids;
    for (const auto& [id, connection] : m_connections)
        ids.push_back(id);
    for (const ConnectionID id : ids)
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
        m_impl->locked([this] { m_impl->teardown(); });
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
            impl->locked([&] { impl->configure(std::move(configuration)); });
    });
}

void AgentActivityServer::stop(std::function<void()> completion)
{
    m_queue->async([weak = std::weak_ptr<Impl>(m_impl), completion = std::move(completion)]() mutable {
        if (auto impl = weak.lock())
            impl->locked([&] { impl->stop(std::move(completion)); });
        else if (completion)
            completion();
    });
}

AgentActivityServer::Connections AgentActivityServer::connections() const
{
    return m_queue->sync([this] {
        if (!m_impl)
            return Connections{};
        Connections held;
        m_impl->locked([&] { held = m_impl->connections(); });
        return held;
    });
}

SerialQueue& AgentActivityServer::queue() const
{
    return *m_queue;
}

} // namespace velmora
