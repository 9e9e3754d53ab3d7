// The browser sign-in's loopback listener against real sockets: where it can be reached, and what
// idle or half-sent connections of other local processes may cost it.

#include "VelmoraRelay/account/loopback_redirect_listener.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/file_descriptor.h"
#include "VelmoraRelay/platform/scheduler.h"

#include "account/test_browser.h"

#include "support/event_loop_wait.h"
#include "support/foreign_connection_holder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <memory>
#include <vector>

namespace velmora {
namespace {

using Verdict = LoopbackRedirectListener::Verdict;
using file_io::FileDescriptor;

constexpr int kCap = LoopbackRedirectListener::kMaxConnections;

int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

bool connects(const QHostAddress& address, quint16 port) { return account_test::TestBrowser::connects(address.toString(), port); }

// A connection of another local process that sends nothing, or only part of a request head, and
// stays open. Blocking connect: the listen queue has room, so it returns once the system made it.
std::unique_ptr<FileDescriptor> junkConnection(quint16 port, const QByteArray& sends = {})
{
    auto fd = std::make_unique<FileDescriptor>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_TRUE(fd->valid());
    timeval timeout{5, 0};
    ::setsockopt(fd->get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    if (!sends.isEmpty()) {
        EXPECT_EQ(::send(fd->get(), sends.constData(), size_t(sends.size()), MSG_NOSIGNAL), sends.size());
    }
    return fd;
}

class LoopbackRedirectListenerTest : public ::testing::Test {
protected:
    void start()
    {
        listener = std::make_unique<LoopbackRedirectListener>(
            [this](const QUrl& redirect) {
                redirects.append(redirect);
                return verdict;
            },
            &scheduler);
        ASSERT_TRUE(listener->listen());
        port = quint16(listener->redirectURI().port());
        ASSERT_GT(port, 0);
    }

    QNetworkReply* getRedirect(const QString& query)
    {
        manager.setProxy(QNetworkProxy::NoProxy);
        QUrl url = listener->redirectURI();
        url.setQuery(query);
        QNetworkRequest request(url);
        return manager.get(request);
    }

    ManualClock clock;
    ManualScheduler scheduler{clock};
    QNetworkAccessManager manager;
    std::unique_ptr<LoopbackRedirectListener> listener;
    quint16 port = 0;
    QList<QUrl> redirects;
    Verdict verdict = Verdict::completed;
};

TEST_F(LoopbackRedirectListenerTest, OnlyConnectionsTo127001ReachIt)
{
    start();
    EXPECT_EQ(listener->redirectURI().host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(connects(QHostAddress(QStringLiteral("127.0.0.1")), port));
    // Other addresses of this host: the rest of the loopback network, IPv6 loopback, and every
    // address of the host's other interfaces (link-local IPv6 ones need a scope and are left out).
    QList<QHostAddress> others = {QHostAddress(QStringLiteral("127.0.0.2")), QHostAddress(QStringLiteral("127.1.2.3")),
                                  QHostAddress::LocalHostIPv6};
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && !address.isLinkLocal())
            others.append(address);
    }
    for (const QHostAddress& address : std::as_const(others))
        EXPECT_FALSE(connects(address, port)) << address.toString().toStdString();
}

TEST_F(LoopbackRedirectListenerTest, ARedirectThatEndsTheAttemptClosesThePort)
{
    struct Case {
        const char* name;
        Verdict verdict;
        bool keepsListening;
    };
    const Case cases[] = {
        {"completed", Verdict::completed, false},
        {"failed", Verdict::failed, false},
        {"dropped", Verdict::dropped, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        redirects.clear();
        verdict = c.verdict;
        start();
        QNetworkReply* reply = getRedirect(QStringLiteral("state=s&code=c"));
        ASSERT_TRUE(testing::runEventLoopUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  c.verdict == Verdict::dropped ? 400 : 200);
        ASSERT_EQ(redirects.size(), 1);
        EXPECT_EQ(QUrlQuery(redirects.front()).queryItemValue(QStringLiteral("code")), QStringLiteral("c"));
        EXPECT_EQ(listener->isListening(), c.keepsListening);
        EXPECT_EQ(connects(QHostAddress(QStringLiteral("127.0.0.1")), port), c.keepsListening);
        reply->deleteLater();
    }
}

TEST_F(LoopbackRedirectListenerTest, AnIdleConnectionIsDroppedAtItsHeadDeadline)
{
    start();
    const std::unique_ptr<FileDescriptor> idle = junkConnection(port);
    const std::unique_ptr<FileDescriptor> halfSent = junkConnection(port, "GET /?state=s&code=c HTTP/1.1\r\nHost: x\r\n");
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return listener->openConnectionCount() == 2; }));
    clock.advance(LoopbackRedirectListener::kHeadDeadline - std::chrono::milliseconds(1));
    testing::runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(listener->openConnectionCount(), 2);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return listener->openConnectionCount() == 0; }));
    // The other side sees its connection end; the half-sent head never reached the check.
    for (const auto* fd : {idle.get(), halfSent.get()}) {
        char byte = 0;
        timeval timeout{5, 0};
        ::setsockopt(fd->get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const ssize_t got = ::recv(fd->get(), &byte, 1, 0);
        EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << got << " " << errno;
    }
    EXPECT_TRUE(redirects.isEmpty());
    EXPECT_TRUE(listener->isListening());
}

TEST_F(LoopbackRedirectListenerTest, HeldConnectionsCostBoundedDescriptorsAndTheRedirectStillGetsThrough)
{
    start();
    // The browser's own network machinery is set up before counting (one page it asks for first).
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* warmUp = manager.get(QNetworkRequest(listener->redirectURI().resolved(QUrl(QStringLiteral("/favicon.ico")))));
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return warmUp->isFinished() && listener->openConnectionCount() == 0; }));
    warmUp->deleteLater();
    const int before = openDescriptors();
    constexpr int kJunk = 40;
    std::vector<std::unique_ptr<FileDescriptor>> junk;
    for (int i = 0; i < kJunk; ++i)
        junk.push_back(junkConnection(port, i % 4 == 0 ? QByteArray("GET / HTTP/1.1\r\n") : QByteArray()));

    // The listener takes its handful and leaves the rest in the listen queue.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return listener->openConnectionCount() == kCap; }));
    testing::runEventLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(listener->openConnectionCount(), kCap);
    // Our own ends of the junk connections, the listener's handful, and at most one accepted
    // connection waiting for its turn.
    EXPECT_LE(openDescriptors() - before, kJunk + kCap + 1);

    // The browser comes back while the junk is still held open from the other side: its
    // connection waits its turn and is served once deadlines have made room.
    QNetworkReply* reply = getRedirect(QStringLiteral("state=s&code=real"));
    for (int round = 0; round < 2 * kJunk / kCap && !reply->isFinished(); ++round) {
        clock.advance(LoopbackRedirectListener::kHeadDeadline);
        // Until the next handful has been taken (their deadlines a full period away) or the answer is in.
        testing::runEventLoopUntil([&] {
            return reply->isFinished()
                || (listener->openConnectionCount() == kCap
                    && scheduler.nextDueIn() == std::optional(std::chrono::milliseconds(LoopbackRedirectListener::kHeadDeadline)));
        });
        // ... and the browser's connection.
        EXPECT_LE(openDescriptors() - before, kJunk + kCap + 1 + 1);
    }
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(reply->readAll().contains("Sign-in is complete."));
    ASSERT_EQ(redirects.size(), 1);
    EXPECT_EQ(QUrlQuery(redirects.front()).queryItemValue(QStringLiteral("code")), QStringLiteral("real"));
    reply->deleteLater();
}

TEST_F(LoopbackRedirectListenerTest, TwoHundredConnectionsHeldByAnotherUserDoNotHoldUpTheRedirect)
{
    start();
    // A process of another user opens 200 connections and never sends a byte. The listener's
    // deadlines never come due here (the clock stands still): only turning those connections away
    // at once lets the browser through.
    testing::ForeignConnectionHolder holder(port, 200);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return holder.finishedConnecting(); }, std::chrono::seconds(90)));
    if (holder.couldNotDropPrivileges())
        GTEST_SKIP() << "cannot switch to an unprivileged user for the holder (not running as root?)";
    ASSERT_EQ(holder.connected(), 200);
    EXPECT_EQ(listener->openConnectionCount(), 0);

    QElapsedTimer answered;
    answered.start();
    QNetworkReply* reply = getRedirect(QStringLiteral("state=s&code=real"));
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return reply->isFinished(); }, std::chrono::seconds(60)));
    ::testing::Test::RecordProperty("redirect_answered_ms", int(answered.elapsed()));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(reply->readAll().contains("Sign-in is complete."));
    ASSERT_EQ(redirects.size(), 1);
    EXPECT_EQ(QUrlQuery(redirects.front()).queryItemValue(QStringLiteral("code")), QStringLiteral("real"));
    reply->deleteLater();
}

} // namespace
} // namespace velmora
