#include "VelmoraRelay/claude/claude_hook_server.h"

#include "VelmoraRelay/activity_hooks/agent_activity_server.h"
#include "VelmoraRelay/claude/claude_listener_routes.h"
#include "VelmoraRelay/claude/claude_observer_buffer.h"
#include "VelmoraRelay/platform/loopback_listener_owner.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/platform/uuid_text.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QUuid>

namespace velmora {

namespace {

constexpr int kMaxFailedPolls = 3;
constexpr std::chrono::milliseconds kRetryDelay{200};
// The poll's bounds: no progress for 2 s, or no complete answer within 3 s.
constexpr std::chrono::milliseconds kPollIdleTimeout{2'000};
constexpr std::chrono::milliseconds kPollResourceTimeout{3'000};

const QLoggingCategory& category()
{
    return logCategory("velmora.claude-observer");
}

QUuid newGeneration()
{
    return *parseUuid(randomUuidText());
}

} // namespace

class ClaudeHookServer::Impl : public std::enable_shared_from_this<ClaudeHookServer::Impl> {
public:
    Impl(SerialQueue& queue, AgentActivityServer& server, Clock& clock, Scheduler& scheduler,
         std::chrono::milliseconds pollInterval)
        : m_queue(queue), m_server(server), m_clock(clock), m_scheduler(scheduler), m_pollInterval(pollInterval),
          m_generation(newGeneration())
    {
    }

    // Set from the owner's thread, read on the queue.
    struct Handlers {
        std::mutex mutex;
        std::function<void(const ClaudeHookMetadataEvent&)> onEvent;
        std::function<void(const ClaudeStatusLineUsage&)> onUsage;
        std::function<void(const QString&)> onError;
    } handlers;

    std::atomic<int> boundPortValue{-1};
    std::atomic<bool> ownerFlag{false};

    void start(quint16 port, const RedactedString& token, std::optional<QString> sourceID, Completion completion);
    void stop(std::function<void()> completion);
    void teardown();

private:
    void reset();
    void startListener(const RedactedString& token, quint16 port, const QUuid& generation);
    void deliverOwnedEvent(const ClaudeHookMetadataEvent& event, const QUuid& generation);
    void deliverOwnedUsage(const ClaudeStatusLineUsage& usage, const QUuid& generation);
    void listenerDidBecomeReady(quint16 port, const QUuid& generation);
    void listenerDidReport(const QString& message, quint16 port, const RedactedString& token, const QUuid& generation);
    void poll(const RedactedString& token, quint16 port, const QUuid& generation);
    void handlePollResult(QNetworkReply* reply, const RedactedString& token, quint16 port, const QUuid& generation);
    void failedPoll(const RedactedString& token, quint16 port, const QUuid& generation);
    void schedule(std::chrono::milliseconds delay, const QUuid& generation, std::function<void(Impl&)> action);
    void fail(const QString& message);
    void abortRequest();

    void setBoundPort(std::optional<quint16> port) { boundPortValue = port ? int(*port) : -1; }
    void setOwner(bool owner)
    {
        m_isOwner = owner;
        ownerFlag = owner;
    }
    void callEvent(const ClaudeHookMetadataEvent& event)
    {
        std::function<void(const ClaudeHookMetadataEvent&)> handler;
        {
            std::lock_guard lock(handlers.mutex);
            handler = handlers.onEvent;
        }
        if (handler)
            handler(event);
    }
    void callUsage(const ClaudeStatusLineUsage& usage)
    {
        std::function<void(const ClaudeStatusLineUsage&)> handler;
        {
            std::lock_guard lock(handlers.mutex);
            handler = handlers.onUsage;
        }
        if (handler)
            handler(usage);
    }
    // Hops onto the queue and runs the action when this run is still current.
    std::function<void()> onQueue(const QUuid& generation, std::function<void(Impl&)> action)
    {
        return [weak = weak_from_this(), queue = &m_queue, generation, action = std::move(action)] {
            queue->async([weak, generation, action] {
                auto self = weak.lock();
                if (self && self->m_generation == generation)
                    action(*self);
            });
        };
    }

    SerialQueue& m_queue;
    AgentActivityServer& m_server;
    Clock& m_clock;
    Scheduler& m_scheduler;
    const std::chrono::milliseconds m_pollInterval;

    QUuid m_generation;
    QPointer<QNetworkReply> m_request;
    ScheduledWork m_requestIdleTimeout;
    ScheduledWork m_requestTimeout;
    ScheduledWork m_timer;
    Completion m_completion;
    ClaudeObserverSnapshot::Cursor m_cursor;
    bool m_connectingListener = false;
    bool m_isOwner = false;
    int m_retries = 0;
    std::optional<QString> m_sourceID;
    ClaudeObserverBuffer m_peerState;
    QNetworkAccessManager* m_network = nullptr;
};

void ClaudeHookServer::Impl::reset()
{
    m_generation = newGeneration();
    m_timer.cancel();
    m_timer = {};
    abortRequest();
    m_completion = {};
    m_cursor = {};
    setBoundPort(std::nullopt);
    m_connectingListener = false;
    setOwner(false);
    m_retries = 0;
    m_peerState = ClaudeObserverBuffer();
}

void ClaudeHookServer::Impl::start(quint16 port, const RedactedString& token, std::optional<QString> sourceID,
                                   Completion completion)
{
    reset();
    const QUuid generation = m_generation;
    m_completion = std::move(completion);
    m_sourceID = std::move(sourceID);
    m_server.stop(onQueue(generation, [token, port, generation](Impl& self) {
        self.startListener(token, port, generation);
    }));
}

void ClaudeHookServer::Impl::stop(std::function<void()> completion)
{
    reset();
    m_server.stop(std::move(completion));
}

void ClaudeHookServer::Impl::teardown()
{
    reset();
    delete m_network;
    m_network = nullptr;
}

void ClaudeHookServer::Impl::startListener(const RedactedString& token, quint16 port, const QUuid& generation)
{
    m_connectingListener = true;
    m_server.setOnReady([weak = weak_from_this(), queue = &m_queue, generation](quint16 bound) {
        queue->async([weak, generation, bound] {
            auto self = weak.lock();
            if (self && self->m_generation == generation)
                self->listenerDidBecomeReady(bound, generation);
        });
    });
    m_server.setOnState([weak = weak_from_this(), queue = &m_queue, generation, port, token](
                            const std::optional<QString>& message) {
        if (!message)
            return;
        queue->async([weak, generation, port, token, text = *message] {
            auto self = weak.lock();
            if (self && self->m_generation == generation)
                self->listenerDidReport(text, port, token, generation);
        });
    });
    auto routes = std::make_shared<ClaudeListenerRoutes>(
        [weak = weak_from_this(), queue = &m_queue, generation](const ClaudeHookMetadataEvent& event) {
            queue->async([weak, generation, event] {
                if (auto self = weak.lock())
                    self->deliverOwnedEvent(event, generation);
            });
        },
        [weak = weak_from_this(), queue = &m_queue, generation](const ClaudeStatusLineUsage& usage) {
            queue->async([weak, generation, usage] {
                if (auto self = weak.lock())
                    self->deliverOwnedUsage(usage, generation);
            });
        },
        m_peerState);

    AgentActivityServer::Configuration configuration;
    configuration.tokens.insert(AgentActivityIntegration::claude, token);
    configuration.port = port;
    configuration.authenticatedEventHandler = m_server.onAuthenticatedEvent();
    configuration.claudeRoutes = std::move(routes);
    configuration.claudeObserverSourceID = m_sourceID;
    m_server.configure(std::move(configuration));
}

void ClaudeHookServer::Impl::deliverOwnedEvent(const ClaudeHookMetadataEvent& event, const QUuid& generation)
{
    if (m_generation != generation || !m_isOwner)
        return;
    m_peerState.recordMetadata(event);
    callEvent(event);
}

void ClaudeHookServer::Impl::deliverOwnedUsage(const ClaudeStatusLineUsage& usage, const QUuid& generation)
{
    if (m_generation != generation || !m_isOwner)
        return;
    m_peerState.recordUsage(usage);
    callUsage(usage);
}

void ClaudeHookServer::Impl::listenerDidBecomeReady(quint16 port, const QUuid& generation)
{
    if (!m_connectingListener)
        return;
    m_connectingListener = false;
    setOwner(true);
    setBoundPort(port);
    m_retries = 0;
    log(category(), {{"event", "observer.owner"}, {"port", int(port)}});
    if (auto completion = std::exchange(m_completion, {}))
        completion({});
}

void ClaudeHookServer::Impl::listenerDidReport(const QString& message, quint16 port, const RedactedString& token,
                                               const QUuid& generation)
{
    if (!m_connectingListener && !m_isOwner)
        return;
    m_connectingListener = false;
    setOwner(false);
    m_server.stop(onQueue(generation, [message, port, token, generation](Impl& self) {
        if (port != 0)
            self.poll(token, port, generation);
        else
            self.fail(message);
    }));
}

void ClaudeHookServer::Impl::poll(const RedactedString& token, quint16 port, const QUuid& generation)
{
    // The token goes only to a listener of our own user.
    if (loopbackListenerOwnership(port) != LoopbackListenerOwnership::currentUser) {
        log(category(), LogLevel::Info, {{"event", "observer.poll"}, {"result", "no-own-listener"}, {"port", int(port)}});
        failedPoll(token, port, generation);
        return;
    }
    if (!m_network) {
        m_network = new QNetworkAccessManager(m_queue.context());
        m_network->setProxy(QNetworkProxy::NoProxy);
        m_network->setCookieJar(nullptr);
        m_network->setCache(nullptr);
    }
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/claude/observer").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + token.reveal().toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    const ClaudeObserverRequest body{m_sourceID, m_cursor};
    const auto bytes = json::encodeJson(body);
    QNetworkReply* reply = m_network->post(request, bytes ? *bytes : QByteArray());
    abortRequest();
    m_request = reply;

    const std::weak_ptr<Impl> weak = weak_from_this();
    const auto expire = [weak, reply] {
        auto self = weak.lock();
        if (self && self->m_request == reply)
            reply->abort();
    };
    m_requestTimeout = m_scheduler.schedule(kPollResourceTimeout, m_queue.context(), expire);
    m_requestIdleTimeout = m_scheduler.schedule(kPollIdleTimeout, m_queue.context(), expire);
    const auto progressed = [weak, reply, expire] {
        auto self = weak.lock();
        if (!self || self->m_request != reply)
            return;
        // An answer larger than any acceptable snapshot is not read any further.
        if (reply->bytesAvailable() > ClaudeObserverSnapshot::kMaxBytes) {
            reply->setProperty("velmoraTooLarge", true);
            reply->abort();
            return;
        }
        self->m_requestIdleTimeout.cancel();
        self->m_requestIdleTimeout = self->m_scheduler.schedule(kPollIdleTimeout, self->m_queue.context(), expire);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, progressed);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, progressed);
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak, reply, token, port, generation] {
        auto self = weak.lock();
        if (!self) {
            reply->deleteLater();
            return;
        }
        self->handlePollResult(reply, token, port, generation);
    });
}

void ClaudeHookServer::Impl::handlePollResult(QNetworkReply* reply, const RedactedString& token, quint16 port,
                                              const QUuid& generation)
{
    reply->deleteLater();
    if (m_request != reply || m_generation != generation)
        return;
    m_request = nullptr;
    m_requestTimeout.cancel();
    m_requestIdleTimeout.cancel();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 401 || status == 403 || status == 404) {
        log(category(), LogLevel::Warning, {{"event", "observer.poll"}, {"result", "refused"}, {"status", status}});
        fail(status == 401 ? credentialsMismatchMessage()
                           : status == 403 ? differentFolderMessage() : unsupportedOwnerMessage());
        return;
    }
    std::optional<ClaudeObserverSnapshot> snapshot;
    if (reply->error() == QNetworkReply::NoError && status == 200 && !reply->property("velmoraTooLarge").toBool()) {
        const QByteArray body = reply->read(ClaudeObserverSnapshot::kMaxBytes + 1);
        snapshot = ClaudeObserverSnapshot::acceptedFrom(body);
    }
    if (!snapshot) {
        failedPoll(token, port, generation);
        return;
    }

    const std::int64_t base = m_cursor.instanceID == snapshot->instanceID ? m_cursor.sequence : 0;
    for (const ClaudeObserverSnapshot::Update& update : snapshot->updates) {
        if (update.sequence <= base)
            continue;
        if (update.event) {
            m_peerState.recordMetadata(*update.event);
            callEvent(*update.event);
        } else if (update.usage) {
            m_peerState.recordUsage(*update.usage);
            callUsage(*update.usage);
        }
        // A handler that stopped or restarted this server ends the walk.
        if (m_generation != generation)
            return;
    }
    m_cursor = {snapshot->instanceID, snapshot->sequence};
    setBoundPort(port);
    m_retries = 0;
    if (auto completion = std::exchange(m_completion, {}))
        completion({});
    if (m_generation != generation)
        return;
    schedule(m_pollInterval, generation, [token, port, generation](Impl& self) { self.poll(token, port, generation); });
}

void ClaudeHookServer::Impl::failedPoll(const RedactedString& token, quint16 port, const QUuid& generation)
{
    m_retries += 1;
    if (m_retries < kMaxFailedPolls) {
        schedule(kRetryDelay, generation,
                 [token, port, generation](Impl& self) { self.startListener(token, port, generation); });
        return;
    }
    fail(unavailableMessage());
}

void ClaudeHookServer::Impl::schedule(std::chrono::milliseconds delay, const QUuid& generation,
                                      std::function<void(Impl&)> action)
{
    m_timer = m_scheduler.schedule(delay, m_queue.context(), [weak = weak_from_this(), generation, action] {
        auto self = weak.lock();
        if (self && self->m_generation == generation)
            action(*self);
    });
}

void ClaudeHookServer::Impl::fail(const QString& message)
{
    setBoundPort(std::nullopt);
    if (auto completion = std::exchange(m_completion, {})) {
        completion(unexpected(ClaudeObserverError{QStringLiteral("Velmora.ClaudeObserver"), 1, message}));
        return;
    }
    std::function<void(const QString&)> handler;
    {
        std::lock_guard lock(handlers.mutex);
        handler = handlers.onError;
    }
    if (handler)
        handler(message);
}

void ClaudeHookServer::Impl::abortRequest()
{
    m_requestTimeout.cancel();
    m_requestIdleTimeout.cancel();
    if (QNetworkReply* reply = m_request) {
        m_request = nullptr;
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
}

// ---- ClaudeHookServer ----

quint16 ClaudeHookServer::claudePort()
{
    return claudePort(VelmoraQAConfiguration::current());
}

quint16 ClaudeHookServer::claudePort(const std::optional<VelmoraQAConfiguration>& configuration)
{
    return configuration && configuration->allowsProviderSetup ? quint16(45194) : quint16(4511);
}

QString ClaudeHookServer::credentialsMismatchMessage()
{
    return localizedText(u"Claude observer credentials do not match the installed callbacks. Reconnect Claude in Settings.");
}

QString ClaudeHookServer::differentFolderMessage()
{
    return localizedText(u"The shared Claude observer is connected to a different Claude folder. Choose the same folder in Settings.");
}

QString ClaudeHookServer::unsupportedOwnerMessage()
{
    return localizedText(u"Another running Velmora build does not support shared Claude observation. Update or close that build, then reconnect.");
}

QString ClaudeHookServer::unavailableMessage()
{
    return localizedText(u"The shared Claude observer is unavailable. Reconnect Claude in Settings.");
}

ClaudeHookServer::ClaudeHookServer(std::chrono::milliseconds pollInterval)
    : ClaudeHookServer(pollInterval, SystemClock::shared(), SystemScheduler::shared())
{
}

ClaudeHookServer::ClaudeHookServer(std::chrono::milliseconds pollInterval, Clock& clock, Scheduler& scheduler)
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral(".claude-shared-observer"))),
      m_server(std::make_unique<AgentActivityServer>(clock, scheduler)),
      m_impl(std::make_shared<Impl>(*m_queue, *m_server, clock, scheduler, pollInterval))
{
}

ClaudeHookServer::~ClaudeHookServer()
{
    m_queue->sync([this] {
        m_impl->teardown();
        m_impl.reset();
    });
    m_server->stop();
    m_server.reset();
    m_queue.reset();
}

void ClaudeHookServer::setOnEvent(std::function<void(const ClaudeHookMetadataEvent&)> handler)
{
    std::lock_guard lock(m_impl->handlers.mutex);
    m_impl->handlers.onEvent = std::move(handler);
}

void ClaudeHookServer::setOnUsage(std::function<void(const ClaudeStatusLineUsage&)> handler)
{
    std::lock_guard lock(m_impl->handlers.mutex);
    m_impl->handlers.onUsage = std::move(handler);
}

void ClaudeHookServer::setOnError(std::function<void(const QString&)> handler)
{
    std::lock_guard lock(m_impl->handlers.mutex);
    m_impl->handlers.onError = std::move(handler);
}

void ClaudeHookServer::start(quint16 port, RedactedString token, std::optional<QString> sourceID, Completion completion)
{
    m_queue->async([weak = std::weak_ptr<Impl>(m_impl), port, token = std::move(token), sourceID = std::move(sourceID),
                    completion = std::move(completion)]() mutable {
        if (auto impl = weak.lock())
            impl->start(port, token, std::move(sourceID), std::move(completion));
    });
}

void ClaudeHookServer::stop(std::function<void()> completion)
{
    m_queue->async([weak = std::weak_ptr<Impl>(m_impl), completion = std::move(completion)]() mutable {
        if (auto impl = weak.lock())
            impl->stop(std::move(completion));
        else if (completion)
            completion();
    });
}

std::optional<quint16> ClaudeHookServer::boundPort() const
{
    const int port = m_impl->boundPortValue;
    return port < 0 ? std::nullopt : std::optional<quint16>(quint16(port));
}

bool ClaudeHookServer::isOwner() const
{
    return m_impl->ownerFlag;
}

SerialQueue& ClaudeHookServer::queue() const
{
    return *m_queue;
}

} // namespace velmora
