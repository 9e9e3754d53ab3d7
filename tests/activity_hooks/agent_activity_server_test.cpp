#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/agent_activity_event.h"
#include "VelmoraRelay/activity_hooks/agent_activity_server.h"
#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include "activity_hooks/hook_test_support.h"
#include "activity_hooks/raw_http_client.h"
#include "support/event_loop_wait.h"
#include "support/foreign_connection_holder.h"
#include "support/temp_home.h"
#include "support/unused_loopback_port.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora {
namespace {

using testing::exchange;
using testing::postRequest;
using testing::RawHttpClient;
using testing::runEventLoopUntil;

const QByteArray kKimiToken = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
const QByteArray kAntigravityToken = "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff";
const QByteArray kKimiHook = "/v1/agents/kimi/hooks";
const QByteArray kKimiPayload = R"({"session_id":"s-1","hook_event_name":"UserPromptSubmit","cwd":"/work/app"})";

// Everything the listener reported to its owner, recorded from the listener's queue.
struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<AgentActivityEvent, QString>> authenticated;
    std::vector<AgentActivityEvent> events;
    std::vector<std::optional<QString>> states;
    std::vector<quint16> readyPorts;

    template <class T>
    T read(T Recorder::*member)
    {
        std::lock_guard lock(mutex);
        return this->*member;
    }
};

class ListenerFixture {
public:
    ListenerFixture()
        : scheduler(std::make_unique<ManualScheduler>(clock)),
          server(std::make_unique<AgentActivityServer>(clock, *scheduler)),
          recorder(std::make_shared<Recorder>())
    {
        auto r = recorder;
        server->setOnEvent([r](const AgentActivityEvent& e) {
            std::lock_guard lock(r->mutex);
            r->events.push_back(e);
        });
        server->setOnAuthenticatedEvent([r](const AgentActivityEvent& e, const RedactedString& token) {
            std::lock_guard lock(r->mutex);
            r->authenticated.emplace_back(e, token.reveal());
        });
        server->setOnState([r](const std::optional<QString>& message) {
            std::lock_guard lock(r->mutex);
            r->states.push_back(message);
        });
        server->setOnReady([r](quint16 port) {
            std::lock_guard lock(r->mutex);
            r->readyPorts.push_back(port);
        });
    }

    ~ListenerFixture()
    {
        server.reset();
        scheduler.reset();
    }

    AgentActivityServer::Configuration configuration(quint16 port = 0)
    {
        AgentActivityServer::Configuration c;
        c.tokens.insert(AgentActivityIntegration::kimi, RedactedString(QString::fromLatin1(kKimiToken)));
        c.tokens.insert(AgentActivityIntegration::antigravity, RedactedString(QString::fromLatin1(kAntigravityToken)));
        c.port = port;
        c.authenticatedEventHandler = server->onAuthenticatedEvent();
        return c;
    }

    // Configures and waits for the n-th ready report; gives its port.
    quint16 configureAndWait(AgentActivityServer::Configuration c, std::size_t readyCount = 1)
    {
        server->configure(std::move(c));
        if (!runEventLoopUntil([&] { return recorder->read(&Recorder::readyPorts).size() >= readyCount; }))
            return 0;
        return recorder->read(&Recorder::readyPorts).back();
    }

    // Until the listener holds exactly `open` connections it has not answered, `awaitingHead` of
    // them without a whole request head yet.
    bool waitForConnections(int open, int awaitingHead)
    {
        return runEventLoopUntil([&] {
            const AgentActivityServer::Connections held = server->connections();
            return held.open == open && held.awaitingHead == awaitingHead;
        });
    }

    ManualClock clock;
    std::unique_ptr<ManualScheduler> scheduler;
    std::unique_ptr<AgentActivityServer> server;
    std::shared_ptr<Recorder> recorder;
};

TEST(AgentActivityServerTest, AcceptedEventReachesBothHandlersAndIsAnsweredWithNoContent)
{
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    ASSERT_NE(port, 0);

    const auto reply = exchange(port, {postRequest(kKimiHook, kKimiToken, kKimiPayload)});
    EXPECT_EQ(reply.bytes, QByteArray("HTTP/1.1 204 No Content\r\nContent-Type: application/json\r\n"
                                      "Cache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));

    const auto authenticated = f.recorder->read(&Recorder::authenticated);
    ASSERT_EQ(authenticated.size(), 1u);
    EXPECT_EQ(authenticated[0].second, QString::fromLatin1(kKimiToken));
    const AgentActivityEvent& event = authenticated[0].first;
    EXPECT_EQ(event.integration, AgentActivityIntegration::kimi);
    EXPECT_EQ(event.phase, CodexTaskPhase::thinking);
    EXPECT_EQ(event.projectName, QStringLiteral("app"));
    EXPECT_EQ(event.receivedAt, f.clock.nowEpochSeconds());
    EXPECT_EQ(f.recorder->read(&Recorder::events), std::vector<AgentActivityEvent>{event});
}

TEST(AgentActivityServerTest, RefusalsChangeNothing)
{
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    ASSERT_NE(port, 0);
    struct Case {
        const char* name;
        QByteArray request;
        QByteArray status;
    };
    const QByteArray otherToken(64, 'b');
    const QList<Case> cases = {
        {"another token", postRequest(kKimiHook, otherToken, kKimiPayload), "401 Unauthorized"},
        {"shorter token", postRequest(kKimiHook, kKimiToken.left(63), kKimiPayload), "401 Unauthorized"},
        {"token of another tool", postRequest(kKimiHook, kAntigravityToken, kKimiPayload), "401 Unauthorized"},
        {"tool without token", postRequest("/v1/agents/qwen/hooks", kKimiToken, kKimiPayload), "401 Unauthorized"},
        {"claude route", postRequest("/v1/claude/hooks", kKimiToken, kKimiPayload), "401 Unauthorized"},
        {"body that is no event", postRequest(kKimiHook, kKimiToken, R"({"session_id":"s"})"), "400 Bad Request"},
        {"unknown route", postRequest("/v1/agents/grok/hooks", kKimiToken, kKimiPayload), "404 Not Found"},
        {"browser request", postRequest(kKimiHook, kKimiToken, kKimiPayload, {"Origin: http://evil.invalid"}),
         "400 Bad Request"},
        {"pipelined", postRequest(kKimiHook, kKimiToken, kKimiPayload) + postRequest(kKimiHook, kKimiToken, kKimiPayload),
         "400 Bad Request"},
        {"endless header", "POST /v1/agents/kimi/hooks HTTP/1.1\r\nX-Pad: " + QByteArray(9000, 'x'),
         "431 Request Header Fields Too Large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(port, {c.request}).status(), c.status);
    }
    EXPECT_TRUE(f.recorder->read(&Recorder::events).empty());
    EXPECT_TRUE(f.recorder->read(&Recorder::authenticated).empty());
}

TEST(AgentActivityServerTest, RequestSplitAtEveryByteIsAnsweredOnceWhenWhole)
{
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    const QByteArray request = postRequest("/v1/agents/antigravity/hooks", kAntigravityToken,
                                           R"({"conversationId":"c","workspacePaths":["/w/p"],"fullyIdle":true})",
                                           {"X-Velmora-Event: Stop"});
    QList<QByteArray> bytes;
    for (char c : request)
        bytes.append(QByteArray(1, c));
    const auto reply = exchange(port, bytes);
    EXPECT_EQ(reply.status(), QByteArray("204 No Content"));
    EXPECT_EQ(reply.bytes.count("HTTP/1.1"), 1);
    const auto events = f.recorder->read(&Recorder::events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, CodexTaskPhase::idle);
    EXPECT_EQ(events[0].workingDirectory, QStringLiteral("/w/p"));
}

TEST(AgentActivityServerTest, PeerThatStopsSendingEarlyGetsBadRequest)
{
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    RawHttpClient client(port);
    const QByteArray request = postRequest(kKimiHook, kKimiToken, kKimiPayload);
    client.send(request.left(request.size() - 3));
    client.finishSending();
    EXPECT_EQ(client.readReply().status(), QByteArray("400 Bad Request"));
    EXPECT_TRUE(f.recorder->read(&Recorder::events).empty());
}

TEST(AgentActivityServerTest, OversizedRequestIsRefusedAndItsAnswerArrives)
{
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    // A header section of the full 8,192 bytes and the largest body cannot fit the buffer: the
    // listener refuses as soon as the buffer passes its limit, while the client is still sending.
    QByteArray head = "POST /v1/agents/kimi/hooks HTTP/1.1\r\nAuthorization: Bearer " + kKimiToken
        + "\r\nContent-Length: 1048576\r\nX-Pad: ";
    head += QByteArray(8192 - head.size(), 'p') + "\r\n\r\n";
    RawHttpClient oversized(port);
    oversized.send(head + QByteArray(1'048'576, 'x'));
    EXPECT_EQ(oversized.readReply().status(), QByteArray("413 Payload Too Large"));

    // More body than announced.
    RawHttpClient longer(port);
    longer.send(postRequest(kKimiHook, kKimiToken, kKimiPayload) + QByteArray(200'000, 'x'));
    EXPECT_EQ(longer.readReply().status(), QByteArray("400 Bad Request"));
    EXPECT_TRUE(f.recorder->read(&Recorder::events).empty());
}

// A blocking client on a plain descriptor, so that the listener's orderly end of the stream (recv
// gives 0) is told apart from a reset (ECONNRESET) that could have destroyed the answer.
class PlainClient {
public:
    explicit PlainClient(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        // A listener that never ends the stream fails the read after this long instead of holding
        // the test.
        timeval limit{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~PlainClient() { ::close(m_fd); }
    PlainClient(const PlainClient&) = delete;
    PlainClient& operator=(const PlainClient&) = delete;

    bool send(const QByteArray& bytes)
    {
        for (qsizetype sent = 0; m_connected && sent < bytes.size();) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return m_connected;
    }

    // Reads the answer's head and its announced body, no further.
    QByteArray readAnswer()
    {
        QByteArray in;
        char chunk[1];
        for (;;) {
            const qsizetype head = in.indexOf("\r\n\r\n");
            const qsizetype at = in.indexOf("Content-Length: ");
            if (head >= 0 && at >= 0 && at < head
                && in.size() >= head + 4 + in.mid(at + 16, in.indexOf("\r\n", at) - at - 16).toLongLong())
                return in;
            // One byte at a time: nothing past the answer is taken.
            const ssize_t n = ::recv(m_fd, chunk, 1, 0);
            if (n <= 0)
                return in;
            in.append(chunk, qsizetype(n));
        }
    }

    struct Rest {
        QByteArray bytes;
        // The stream ended in order, not by a reset or the time limit.
        bool endedInOrder = false;
    };
    Rest readToEnd()
    {
        Rest rest;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                rest.endedInOrder = n == 0;
                return rest;
            }
            rest.bytes.append(chunk, qsizetype(n));
        }
    }

private:
    int m_fd;
    bool m_connected = false;
};

TEST(AgentActivityServerTest, AnsweredHookIsClosedAtOnceAndItsAnswerWaitsWholeForALateReader)
{
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    PlainClient client(port);
    ASSERT_TRUE(client.send(postRequest(kKimiHook, kKimiToken, kKimiPayload)));
    // The listener lets the connection go without waiting for the peer to read or to close (the
    // manual clock never reaches a deadline).
    EXPECT_TRUE(runEventLoopUntil([&] {
        return f.recorder->read(&Recorder::events).size() == 1 && f.server->connections() == AgentActivityServer::Connections{};
    }));
    const PlainClient::Rest reply = client.readToEnd();
    EXPECT_TRUE(reply.bytes.startsWith("HTTP/1.1 204 No Content\r\n")) << reply.bytes.toStdString();
    EXPECT_TRUE(reply.bytes.endsWith("\r\n\r\n"));
    EXPECT_TRUE(reply.endedInOrder);
}

TEST(AgentActivityServerTest, BytesBeyondTheRequestNeverResetItsAnswer)
{
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    const QByteArray request = postRequest(kKimiHook, kKimiToken, kKimiPayload);
    using Held = AgentActivityServer::Connections;
    struct Case {
        const char* name;
        // Sent at once, then `later` once the whole answer has been read and the listener holds
        // `held`.
        QByteArray first;
        QByteArray later;
        QByteArray status;
        Held held;
    };
    const Case cases[] = {
        // Read with the request: nothing is left unread once it is answered.
        {"a second request in the same write", request + request, {}, "HTTP/1.1 400 Bad Request\r\n", {}},
        // More than one read of the listener takes: bytes are still unread once it has answered,
        // and the peer's stream is drained, its further writes too, until it closes.
        {"200 kB more than announced", request + QByteArray(200'000, 'x'), QByteArray(1 << 20, 'y'),
         "HTTP/1.1 400 Bad Request\r\n", {0, 0, 1}},
        {"more bytes after the answer was read", request, "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 204 No Content\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainClient client(port);
        ASSERT_TRUE(client.send(c.first));
        const QByteArray answer = client.readAnswer();
        EXPECT_TRUE(answer.startsWith(c.status)) << answer.toStdString();
        EXPECT_TRUE(answer.endsWith("\r\n\r\n"));
        EXPECT_TRUE(runEventLoopUntil([&] { return f.server->connections() == c.held; }));
        // Into a drained stream every write goes through; past a closed one it may fail, and
        // nothing of what has arrived is lost either way.
        if (!c.later.isEmpty()) {
            const bool sent = client.send(c.later);
            if (c.held.closing == 1)
                EXPECT_TRUE(sent);
        }
        const PlainClient::Rest rest = client.readToEnd();
        EXPECT_TRUE(rest.endedInOrder);
        EXPECT_TRUE(rest.bytes.isEmpty());
    }
    EXPECT_EQ(f.recorder->read(&Recorder::events).size(), 1u);
    EXPECT_TRUE(runEventLoopUntil([&] { return f.server->connections() == Held{}; }));
}

TEST(AgentActivityServerTest, ConnectionWithoutItsHeadAfterHalfASecondOrItsRequestAfterThreeIsClosed)
{
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    RawHttpClient silent(port);
    RawHttpClient partial(port);
    partial.send(postRequest(kKimiHook, kKimiToken, kKimiPayload).left(40));
    ASSERT_TRUE(f.waitForConnections(2, 2));
    // Its head is in, its body is not: only the connection deadline is left.
    RawHttpClient slowBody(port);
    const QByteArray request = postRequest(kKimiHook, kKimiToken, kKimiPayload);
    slowBody.send(request.left(request.indexOf("\r\n\r\n") + 4));
    ASSERT_TRUE(f.waitForConnections(3, 2));

    f.clock.advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(silent.isClosedByPeer(100));
    f.clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(silent.isClosedByPeer(3'000));
    EXPECT_TRUE(partial.isClosedByPeer(3'000));
    EXPECT_TRUE(silent.readReply().bytes.isEmpty());
    EXPECT_TRUE(partial.readReply().bytes.isEmpty());

    f.clock.advance(std::chrono::milliseconds(2'499));
    EXPECT_FALSE(slowBody.isClosedByPeer(100));
    f.clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(slowBody.isClosedByPeer(3'000));
    EXPECT_TRUE(slowBody.readReply().bytes.isEmpty());
    EXPECT_TRUE(f.recorder->read(&Recorder::events).empty());

    // The listener itself keeps serving.
    EXPECT_EQ(exchange(port, {postRequest(kKimiHook, kKimiToken, kKimiPayload)}).status(),
              QByteArray("204 No Content"));
}

TEST(AgentActivityServerTest, EachConnectionsDeadlinesCountFromItsOwnAcceptance)
{
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    ASSERT_NE(port, 0);
    // Connections accepted at different times, silent or with only their head: the listener
    // watches all their deadlines at once, and each one closes when its own comes due.
    struct Held {
        const char* name;
        int acceptedAtMs;
        bool sendsHead;
        int closedAtMs;
    };
    const QList<Held> held = {
        {"silent at 0", 0, false, 500},
        {"head at 0", 0, true, 3'000},
        {"silent at 200", 200, false, 700},
        {"silent at 450", 450, false, 950},
        {"head at 600", 600, true, 3'600},
        // Due before every deadline still waiting when it comes.
        {"silent at 1200", 1'200, false, 1'700},
        {"silent at 2800", 2'800, false, 3'300},
    };
    const QByteArray request = postRequest(kKimiHook, kKimiToken, kKimiPayload);
    const QByteArray head = request.left(request.indexOf("\r\n\r\n") + 4);
    std::vector<std::unique_ptr<RawHttpClient>> clients(std::size_t(held.size()));
    int nowMs = 0;
    // Steps through every moment of interest: a connection is made at its time, and one
    // millisecond before and at each deadline every connection is checked.
    std::vector<int> moments;
    for (const Held& h : held) {
        moments.push_back(h.acceptedAtMs);
        moments.push_back(h.closedAtMs - 1);
        moments.push_back(h.closedAtMs);
    }
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    for (const int moment : moments) {
        f.clock.advance(std::chrono::milliseconds(moment - nowMs));
        nowMs = moment;
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (held[i].acceptedAtMs != moment)
                continue;
            clients[std::size_t(i)] = std::make_unique<RawHttpClient>(port);
            ASSERT_TRUE(clients[std::size_t(i)]->isConnected());
            if (held[i].sendsHead)
                clients[std::size_t(i)]->send(head);
            // Accepted (and its head read) at this moment, before the clock moves on.
            ASSERT_TRUE(runEventLoopUntil([&] {
                int open = 0;
                int awaitingHead = 0;
                for (qsizetype j = 0; j < held.size(); ++j) {
                    if (clients[std::size_t(j)] && held[j].closedAtMs > moment) {
                        ++open;
                        awaitingHead += held[j].sendsHead ? 0 : 1;
                    }
                }
                const AgentActivityServer::Connections now = f.server->connections();
                return now.open == open && now.awaitingHead == awaitingHead;
            })) << held[i].name;
        }
        for (qsizetype i = 0; i < held.size(); ++i) {
            if (!clients[std::size_t(i)] || held[i].acceptedAtMs == moment)
                continue;
            SCOPED_TRACE(std::string(held[i].name) + " at " + std::to_string(moment) + " ms");
            if (moment >= held[i].closedAtMs)
                EXPECT_TRUE(clients[std::size_t(i)]->isClosedByPeer(3'000));
            else
                EXPECT_FALSE(clients[std::size_t(i)]->isClosedByPeer(20));
        }
    }
    for (auto& client : clients)
        EXPECT_TRUE(client->readReply().bytes.isEmpty());
    EXPECT_TRUE(f.recorder->read(&Recorder::events).empty());
    EXPECT_TRUE(runEventLoopUntil([&] { return f.server->connections() == AgentActivityServer::Connections{}; }));
    // Nothing is held any more: no deadline is left waiting either.
    EXPECT_EQ(f.scheduler->pendingCount(), 0);
}

TEST(AgentActivityServerTest, ConnectionsPastSixteenWaitUntilOneIsAnswered)
{
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (int i = 0; i < 16; ++i)
        clients.push_back(std::make_unique<RawHttpClient>(port));
    ASSERT_TRUE(f.waitForConnections(16, 16));

    // The 17th is neither closed nor served while sixteen are open: it waits in the queue with its
    // request, and its deadline has not started.
    RawHttpClient extra(port);
    ASSERT_TRUE(extra.isConnected());
    extra.send(postRequest(kKimiHook, kKimiToken, kKimiPayload));
    EXPECT_FALSE(extra.isClosedByPeer(300));
    EXPECT_EQ(f.server->connections(), (AgentActivityServer::Connections{16, 16, 0}));
    EXPECT_TRUE(f.recorder->read(&Recorder::events).empty());

    // One answer makes room: the waiting one is taken and served.
    clients.front()->send(postRequest(kKimiHook, kKimiToken, kKimiPayload));
    EXPECT_EQ(clients.front()->readReply().status(), QByteArray("204 No Content"));
    EXPECT_EQ(extra.readReply().status(), QByteArray("204 No Content"));

    for (std::size_t i = 1; i < clients.size(); ++i)
        clients[i]->send(postRequest(kKimiHook, kKimiToken, kKimiPayload));
    for (std::size_t i = 1; i < clients.size(); ++i)
        EXPECT_EQ(clients[i]->readReply().status(), QByteArray("204 No Content"));
    EXPECT_EQ(f.recorder->read(&Recorder::events).size(), 17u);
}

// One post the way a hook's curl makes it, on a blocking socket: connect, send the request, read
// until the listener closes. Gives the status line, or what went wrong instead.
QByteArray postOnce(quint16 port, const QByteArray& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "socket: " + QByteArray(std::strerror(errno));
    // Far beyond any wait the listener may cause: only a hang ends here.
    const timeval timeout{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray outcome;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        outcome = "connect: " + QByteArray(std::strerror(errno));
    } else {
        qsizetype sent = 0;
        while (sent < request.size()) {
            const ssize_t n = ::send(fd, request.constData() + sent, std::size_t(request.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        QByteArray reply;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (n < 0)
                    outcome = "receive: " + QByteArray(std::strerror(errno)) + " after ";
                break;
            }
            reply.append(buffer, qsizetype(n));
        }
        outcome += reply.startsWith("HTTP/1.1 ") ? reply.mid(9, reply.indexOf("\r\n") - 9) : "no answer";
    }
    ::close(fd);
    return outcome;
}

TEST(AgentActivityServerTest, FiftySessionsOfFiveToolsLoseNoneOfTenThousandEvents)
{
    ListenerFixture f;
    const QList<AgentActivityIntegration> tools = {AgentActivityIntegration::kimi, AgentActivityIntegration::qwen,
                                                   AgentActivityIntegration::minimax, AgentActivityIntegration::codebuddy,
                                                   AgentActivityIntegration::qoder};
    AgentActivityServer::Configuration configuration = f.configuration();
    for (AgentActivityIntegration tool : tools)
        configuration.tokens.insert(tool, RedactedString(QString::fromLatin1(kKimiToken)));
    const quint16 port = f.configureAndWait(std::move(configuration));
    ASSERT_NE(port, 0);

    // Every session of every tool at once, each posting its turn's events one after another as an
    // agent runs its hooks: the prompt, tool uses, and the stop that leaves it idle.
    constexpr int kSessions = 50;
    constexpr int kEventsPerSession = 40;
    auto eventName = [](int i) -> QByteArray {
        if (i == 0)
            return "UserPromptSubmit";
        if (i == kEventsPerSession - 1)
            return "Stop";
        return i % 2 ? "PreToolUse" : "PostToolUse";
    };
    std::vector<std::vector<QByteArray>> failures(std::size_t(tools.size() * kSessions));
    {
        std::vector<std::jthread> sessions;
        for (int t = 0; t < tools.size(); ++t) {
            for (int s = 0; s < kSessions; ++s) {
                const QByteArray path = "/v1/agents/" + rawValue(tools[t]).toLatin1() + "/hooks";
                std::vector<QByteArray>& failed = failures[std::size_t(t * kSessions + s)];
                sessions.emplace_back([&, path, t, s, &failed = failed] {
                    for (int i = 0; i < kEventsPerSession; ++i) {
                        const QByteArray body = R"({"session_id":"session-)" + QByteArray::number(s)
                            + R"(","hook_event_name":")" + eventName(i) + R"(","cwd":"/work/)"
                            + rawValue(tools[t]).toLatin1() + "-" + QByteArray::number(s) + R"("})";
                        const QByteArray status = postOnce(port, postRequest(path, kKimiToken, body));
                        if (status != "204 No Content")
                            failed.push_back(eventName(i) + " " + QByteArray::number(i) + ": " + status);
                    }
                });
            }
        }
    } // every session has ended here

    std::size_t failedCount = 0;
    for (const auto& failed : failures) {
        failedCount += failed.size();
        if (!failed.empty())
            ADD_FAILURE() << "a session lost " << failed.size() << " events, first " << failed.front().toStdString();
        if (failedCount > 20)
            break;
    }
    EXPECT_EQ(failedCount, 0u);

    // Every event arrived, in each session's order, and every task ends in its last phase.
    const std::vector<AgentActivityEvent> events = f.recorder->read(&Recorder::events);
    EXPECT_EQ(events.size(), std::size_t(tools.size() * kSessions * kEventsPerSession));
    std::map<std::pair<QString, QString>, std::vector<CodexTaskPhase>> phases;
    for (const AgentActivityEvent& event : events)
        phases[{rawValue(event.integration), event.projectName}].push_back(event.phase);
    std::vector<CodexTaskPhase> expected(kEventsPerSession - 1, CodexTaskPhase::thinking);
    expected.push_back(CodexTaskPhase::idle);
    EXPECT_EQ(phases.size(), std::size_t(tools.size() * kSessions));
    int wrong = 0;
    for (const auto& [task, taskPhases] : phases) {
        if (taskPhases != expected && ++wrong <= 5)
            ADD_FAILURE() << task.first.toStdString() << " " << task.second.toStdString() << ": "
                          << taskPhases.size() << " events, last phase "
                          << (taskPhases.empty() ? -1 : int(taskPhases.back()));
    }
    EXPECT_EQ(wrong, 0);
}

TEST(AgentActivityServerTest, SixteenHeldIdleConnectionsOfOurOwnDelayARealHookOnlyUntilTheirHeadDeadline)
{
    testing::TempHome home;
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    ASSERT_NE(port, 0);
    const AgentHookEnvironment environment = testing::testEnvironment(port);
    auto credential = HookCredentialFile::store(AgentActivityIntegration::kimi,
                                                RedactedString(QString::fromLatin1(kKimiToken)), environment);
    ASSERT_TRUE(credential.has_value());
    auto command =
        AgentActivityConfiguration::hookCommand(AgentActivityIntegration::kimi, std::nullopt, *credential, environment);
    ASSERT_TRUE(command.has_value());

    // Another local process of our own user holds every connection the listener serves at a time.
    std::vector<std::unique_ptr<RawHttpClient>> idle;
    for (int i = 0; i < 16; ++i)
        idle.push_back(std::make_unique<RawHttpClient>(port));
    ASSERT_TRUE(f.waitForConnections(16, 16));

    // The installed hook gives up waiting for its answer (the agent is never held up), but its
    // request waits in the listener's queue.
    const testing::ProcessResult run = testing::runShell(*command, kKimiPayload);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(f.recorder->read(&Recorder::events).empty());

    // The idle connections reach their head deadline; the hook's request is served.
    f.clock.advance(std::chrono::milliseconds(500));
    for (auto& connection : idle)
        EXPECT_TRUE(connection->isClosedByPeer(3'000));
    ASSERT_TRUE(runEventLoopUntil([&] { return !f.recorder->read(&Recorder::events).empty(); }));
    const std::vector<AgentActivityEvent> events = f.recorder->read(&Recorder::events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].integration, AgentActivityIntegration::kimi);
    EXPECT_EQ(events[0].projectName, QStringLiteral("app"));
}

TEST(AgentActivityServerTest, TwoHundredConnectionsHeldByAnotherUserCostNoHookEvent)
{
    testing::TempHome home;
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    ASSERT_NE(port, 0);
    const AgentHookEnvironment environment = testing::testEnvironment(port);
    auto credential = HookCredentialFile::store(AgentActivityIntegration::kimi,
                                                RedactedString(QString::fromLatin1(kKimiToken)), environment);
    ASSERT_TRUE(credential.has_value());
    auto command =
        AgentActivityConfiguration::hookCommand(AgentActivityIntegration::kimi, std::nullopt, *credential, environment);
    ASSERT_TRUE(command.has_value());

    // A process of another user opens 200 connections and never sends a byte. The listener's
    // deadlines never come due here (the clock stands still): only turning those connections away
    // at once keeps the listener free.
    testing::ForeignConnectionHolder holder(port, 200);
    ASSERT_TRUE(runEventLoopUntil([&] { return holder.finishedConnecting(); }, std::chrono::seconds(90)));
    if (holder.couldNotDropPrivileges())
        GTEST_SKIP() << "cannot switch to an unprivileged user for the holder (not running as root?)";
    ASSERT_EQ(holder.connected(), 200);

    // A turn of an agent's hooks, posted by the installed command while the connections are held.
    const QList<QByteArray> names = {"UserPromptSubmit", "PreToolUse", "PostToolUse", "PreToolUse", "PostToolUse",
                                     "PreToolUse", "PostToolUse", "PreToolUse", "PostToolUse", "Stop"};
    int answeredWhileTheHookWaited = 0;
    for (const QByteArray& name : names) {
        const QByteArray payload = R"({"session_id":"s-1","hook_event_name":")" + name + R"(","cwd":"/work/app"})";
        const testing::ProcessResult run = testing::runShell(*command, payload);
        ASSERT_TRUE(run.finished);
        // The hook's own wait is over; an event handled by then was answered in time.
        answeredWhileTheHookWaited += f.recorder->read(&Recorder::events).size() > std::size_t(answeredWhileTheHookWaited);
    }
    ::testing::Test::RecordProperty("hook_events_answered_in_time", answeredWhileTheHookWaited);
    ASSERT_TRUE(runEventLoopUntil([&] { return f.recorder->read(&Recorder::events).size() >= std::size_t(names.size()); }))
        << f.recorder->read(&Recorder::events).size() << " of " << names.size() << " hook events arrived";
    const std::vector<AgentActivityEvent> events = f.recorder->read(&Recorder::events);
    ASSERT_EQ(events.size(), std::size_t(names.size()));
    EXPECT_EQ(events.back().phase, CodexTaskPhase::idle);
    // Nothing of the other user's is open: once the hooks' connections have closed, the listener
    // holds none and no deadline waits.
    EXPECT_TRUE(runEventLoopUntil([&] { return f.server->connections() == AgentActivityServer::Connections{}; }));
    EXPECT_EQ(f.scheduler->pendingCount(), 0);
}

TEST(AgentActivityServerTest, CurlPostsTheWayAHookDoes)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        GTEST_SKIP() << "curl is not installed";
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());

    struct Case {
        QByteArray token;
        QStringList extraArguments;
        QByteArray path;
        QByteArray payload;
        QByteArray expectedCode;
    };
    const QByteArray bigPayload = R"({"session_id":"s-2","hook_event_name":"Stop","pad":")" + QByteArray(4000, 'p')
        + R"("})";
    const QList<Case> cases = {
        {kKimiToken, {}, kKimiHook, kKimiPayload, "204"},
        // A larger body, as a Stop payload with its details can be.
        {kKimiToken, {}, kKimiHook, bigPayload, "204"},
        {kAntigravityToken, {"-H", "X-Velmora-Event: PreToolUse"}, "/v1/agents/antigravity/hooks",
         R"({"conversationId":"c-9"})", "204"},
        {QByteArray(64, '0'), {}, kKimiHook, kKimiPayload, "401"},
    };
    for (const Case& c : cases) {
        QProcess process;
        QStringList arguments{"-sS", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10", "-X", "POST",
                              "-H", "Content-Type: application/json", "-H",
                              "Authorization: Bearer " + QString::fromLatin1(c.token), "--data-binary", "@-"};
        arguments += c.extraArguments;
        arguments.append(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromLatin1(c.path)));
        process.start(curl, arguments);
        ASSERT_TRUE(process.waitForStarted());
        process.write(c.payload);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(15'000));
        EXPECT_EQ(process.readAllStandardOutput(), c.expectedCode) << process.readAllStandardError().toStdString();
    }
    EXPECT_EQ(f.recorder->read(&Recorder::events).size(), 3u);
}

TEST(AgentActivityServerTest, SecondListenerOnATakenPortReportsUnavailable)
{
    ListenerFixture first;
    const quint16 port = first.configureAndWait(first.configuration());
    ASSERT_NE(port, 0);
    ListenerFixture second;
    second.server->configure(second.configuration(port));
    ASSERT_TRUE(runEventLoopUntil([&] { return !second.recorder->read(&Recorder::states).empty(); }));
    EXPECT_EQ(second.recorder->read(&Recorder::states).front(), AgentActivityServer::unavailableMessage());
    EXPECT_TRUE(second.recorder->read(&Recorder::readyPorts).empty());
    // The owner of the port is unaffected.
    EXPECT_EQ(exchange(port, {postRequest(kKimiHook, kKimiToken, kKimiPayload)}).status(),
              QByteArray("204 No Content"));
}

TEST(AgentActivityServerTest, ReconfigureKeepsMovesOrClosesTheListener)
{
    ListenerFixture f;
    const quint16 port = f.configureAndWait(f.configuration());
    ASSERT_NE(port, 0);

    // Same tokens and port: open connections are cancelled, the listener and its port stay.
    RawHttpClient waiting(port);
    ASSERT_TRUE(f.waitForConnections(1, 1));
    EXPECT_EQ(f.configureAndWait(f.configuration(port), 2), port);
    EXPECT_TRUE(waiting.isClosedByPeer(3'000));
    EXPECT_TRUE(waiting.readReply().bytes.isEmpty());
    EXPECT_EQ(f.recorder->read(&Recorder::states).back(), std::nullopt);

    // Another port: the listener moves there.
    const quint16 nextPort = velmora::testing::unusedLoopbackPort();
    EXPECT_EQ(f.configureAndWait(f.configuration(nextPort), 3), nextPort);
    EXPECT_FALSE(velmora::testing::listensHere(port));
    EXPECT_EQ(exchange(nextPort, {postRequest(kKimiHook, kKimiToken, kKimiPayload)}).status(),
              QByteArray("204 No Content"));

    // No tokens: the listener closes and stays closed.
    AgentActivityServer::Configuration off;
    off.port = nextPort;
    f.server->configure(off);
    std::atomic<bool> stopped = false;
    f.server->stop([&] { stopped = true; });
    ASSERT_TRUE(runEventLoopUntil([&] { return stopped.load(); }));
    EXPECT_FALSE(velmora::testing::listensHere(nextPort));
}

TEST(AgentActivityServerTest, StopCompletesAfterTheListenerIsGone)
{
    ListenerFixture f;
    // Without a listener the completion runs at once (on the queue).
    std::atomic<int> completions = 0;
    f.server->stop([&] { completions += 1; });
    ASSERT_TRUE(runEventLoopUntil([&] { return completions.load() == 1; }));

    // While starting (both queued from one work item, so the stop comes before the listener's
    // ready report): the completion waits for the listener to be cancelled, and it never serves.
    std::atomic<bool> listenerGoneFirst = false;
    f.server->queue().async([&] {
        f.server->configure(f.configuration());
        f.server->stop([&] {
            listenerGoneFirst = f.recorder->read(&Recorder::readyPorts).empty();
            completions += 1;
        });
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return completions.load() == 2; }));
    EXPECT_TRUE(listenerGoneFirst.load());
}

// The descriptors this process holds open.
int openDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// The threads of this process that serve a listening socket.
int servingThreadCount()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "hook-listener")
            ++count;
    }
    return count;
}

TEST(AgentActivityServerTest, StartingAndStoppingLeavesNoThreadOrDescriptorBehind)
{
    const int descriptorsWithoutListener = openDescriptorCount();
    const QByteArray request = postRequest(kKimiHook, kKimiToken, kKimiPayload);
    {
        ListenerFixture f;
        // The queue's own descriptors are made once it runs.
        f.server->connections();
        const int idle = openDescriptorCount();
        EXPECT_EQ(servingThreadCount(), 0);
        // Each round serves one request, holds one connection (in the serving thread's set) and
        // stops with it open, then moves to a new port.
        for (std::size_t round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            const quint16 port = f.configureAndWait(f.configuration(), round);
            ASSERT_NE(port, 0);
            EXPECT_EQ(servingThreadCount(), 1);
            EXPECT_EQ(exchange(port, {request}).status(), QByteArray("204 No Content"));
            {
                RawHttpClient held(port);
                held.send(request.left(40));
                ASSERT_TRUE(f.waitForConnections(1, 1));
                std::atomic<bool> stopped = false;
                f.server->stop([&] { stopped = true; });
                ASSERT_TRUE(runEventLoopUntil([&] { return stopped.load(); }));
                // Gone by the time the stop completes.
                EXPECT_EQ(servingThreadCount(), 0);
                EXPECT_TRUE(held.isClosedByPeer(3'000));
                EXPECT_TRUE(held.readReply().bytes.isEmpty());
            }
            EXPECT_FALSE(velmora::testing::listensHere(port));
            EXPECT_EQ(openDescriptorCount(), idle);
        }

        // Destroyed while it serves, with a connection open.
        const quint16 port = f.configureAndWait(f.configuration(), 4);
        ASSERT_NE(port, 0);
        RawHttpClient held(port);
        ASSERT_TRUE(f.waitForConnections(1, 1));
        f.server.reset();
        EXPECT_EQ(servingThreadCount(), 0);
        EXPECT_TRUE(held.isClosedByPeer(3'000));
    }
    EXPECT_EQ(servingThreadCount(), 0);
    EXPECT_EQ(openDescriptorCount(), descriptorsWithoutListener);
}

TEST(AgentActivityServerTest, HookPort)
{
    EXPECT_EQ(AgentActivityServer::agentHookPort(), 4512);
    VelmoraQAConfiguration qa;
    qa.hookPort = 4600;
    EXPECT_EQ(AgentActivityServer::agentHookPort(qa), 4600);
}

} // namespace
} // namespace velmora
