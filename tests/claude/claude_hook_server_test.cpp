/*
 * Runs whole ClaudeHookServer instances against real loopback ports, with time moved by a manual
 * clock and scheduler. The copy that binds the port first serves hooks, usage readings and
 * observer polls; a later copy on the same port polls it and takes the port over once it is gone.
 * Callbacks append to the vectors of the Copy they belong to, which tests read under its mutex.
 * Requests and timers finish on their own, so a test runs the event loop until an expected count
 * or due time appears before it goes on.
 */
#include "VelmoraRelay/claude/claude_hook_server.h"
#include "VelmoraRelay/claude/claude_observer_buffer.h"
#include "VelmoraRelay/platform/loopback_listener_owner.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include "activity_hooks/raw_http_client.h"
#include "support/event_loop_wait.h"
#include "support/unused_loopback_port.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <mutex>

namespace velmora {
namespace {

using testing::exchange;
using testing::postRequest;
using testing::runEventLoopUntil;
using namespace std::chrono_literals;

const QByteArray kServerToken = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";

QByteArray hookBody(const QByteArray& session, const QByteArray& name)
{
    // The directory ends in the session name, so the project title equals it: session a gives
    // /work/a and the title a. Both arguments go in unescaped and need to be plain text.
    return R"({"session_id":")" + session + R"(","hook_event_name":")" + name + R"(","cwd":"/work/)" + session + R"("})";
}

// The status JSON Claude Code hands its status-line command, with windows relative to `now`.
QByteArray statusBody(std::int64_t now)
{
    return R"({"session_id":"s","model":{"id":"x"},"rate_limits":{"five_hour":{"used_percentage":12.5,"resets_at":)"
        + QByteArray::number(now + 3'600) + R"(},"seven_day":{"used_percentage":40,"resets_at":)"
        + QByteArray::number(now + 86'400) + "}}}";
}

// One running copy of the application's Claude side.
class Copy {
public:
    // The one second is the interval between polls of an observing copy, which the tests below
    // wait for with waitForDue(1s). The callbacks are in place before start() can run.
    Copy(ManualClock& clock, ManualScheduler& scheduler)
        : server(std::make_unique<ClaudeHookServer>(1s, clock, scheduler))
    {
        server->setOnEvent([this](const ClaudeHookMetadataEvent& e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
        });
        server->setOnUsage([this](const ClaudeStatusLineUsage& u) {
            std::lock_guard lock(mutex);
            usages.push_back(u);
        });
        server->setOnError([this](const QString& message) {
            std::lock_guard lock(mutex);
            errors.push_back(message);
        });
    }

    void start(quint16 port, const QByteArray& token = kServerToken, std::optional<QString> sourceID = QStringLiteral("src"))
    {
        {
            // An outcome of an earlier start would otherwise satisfy waitForResult() at once.
            std::lock_guard lock(mutex);
            results.clear();
        }
        server->start(port, RedactedString(QString::fromLatin1(token)), std::move(sourceID),
                      [this](const Expected<void, ClaudeObserverError>& result) {
                          std::lock_guard lock(mutex);
                          // Success is stored as an empty string, so the size of results counts
                          // the finished starts.
                          results.push_back(result ? QString() : result.error().message);
                      });
    }

    // The message of the start's outcome (empty for success), once it has come.
    std::optional<QString> waitForResult()
    {
        // A timeout gives nullopt, not the empty string of a success; comparing with QString()
        // therefore fails for a timeout as well as for an error message.
        if (!runEventLoopUntil([&] { return count(&Copy::results) > 0; }))
            return std::nullopt;
        std::lock_guard lock(mutex);
        return results.front();
    }

    void stop()
    {
        std::atomic<bool> done = false;
        server->stop([&] { done = true; });
        runEventLoopUntil([&] { return done.load(); });
    }

    template <class T>
    std::size_t count(std::vector<T> Copy::*member)
    {
        std::lock_guard lock(mutex);
        return (this->*member).size();
    }
    template <class T>
    std::vector<T> read(std::vector<T> Copy::*member)
    {
        std::lock_guard lock(mutex);
        return this->*member;
    }

    std::unique_ptr<ClaudeHookServer> server;
    // Held for every access to the vectors, so the checks hold whichever thread the callbacks
    // arrive on.
    std::mutex mutex;
    std::vector<ClaudeHookMetadataEvent> events;
    std::vector<ClaudeStatusLineUsage> usages;
    std::vector<QString> errors;
    std::vector<QString> results;
};

class ClaudeHookServerTest : public ::testing::Test {
protected:
    ~ClaudeHookServerTest() override
    {
        // The servers were given this scheduler and its clock by reference, so they have to go
        // first.
        copies.clear();
        scheduler.reset();
    }

    Copy& newCopy()
    {
        // Held by pointer so that a Copy& handed out earlier stays valid when the vector grows,
        // and because the callbacks capture this.
        copies.push_back(std::make_unique<Copy>(clock, *scheduler));
        return *copies.back();
    }

    // Returns once the next timer lies exactly `in` ahead on the manual clock. If a test advanced
    // before the timer was armed, the step would fire nothing and the awaited poll would still be
    // a full interval away.
    bool waitForDue(std::chrono::milliseconds in)
    {
        return runEventLoopUntil([&] { return scheduler->nextDueIn() == in; });
    }

    ManualClock clock;
    std::unique_ptr<ManualScheduler> scheduler = std::make_unique<ManualScheduler>(clock);
    std::vector<std::unique_ptr<Copy>> copies;
};

TEST_F(ClaudeHookServerTest, OwnerServesHooksUsageAndObserverPolls)
{
    Copy& owner = newCopy();
    const quint16 port = velmora::testing::unusedLoopbackPort();
    owner.start(port);
    ASSERT_EQ(owner.waitForResult(), QString());
    EXPECT_TRUE(owner.server->isOwner());
    EXPECT_EQ(owner.server->boundPort(), port);

    EXPECT_EQ(exchange(port, {postRequest("/v1/claude/hooks", kServerToken, hookBody("a", "UserPromptSubmit"))}).status(),
              QByteArray("204 No Content"));
    ASSERT_TRUE(runEventLoopUntil([&] { return owner.count(&Copy::events) == 1; }));
    EXPECT_EQ(owner.read(&Copy::events)[0].projectTitle, QStringLiteral("a"));

    // The status-line command posts with curl.
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (!curl.isEmpty()) {
        QProcess process;
        process.start(curl, {"-sS", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10", "-X", "POST", "-H",
                             "Content-Type: application/json", "-H", "Authorization: Bearer " + QString::fromLatin1(kServerToken),
                             "--data-binary", "@-", QStringLiteral("http://127.0.0.1:%1/v1/claude/usage").arg(port)});
        ASSERT_TRUE(process.waitForStarted());
        process.write(statusBody(clock.nowEpochSeconds()));
        process.closeWriteChannel();
        // Blocks this thread without running its event loop, so the request has to be answered on
        // another one. The 15 s exceed the 10 s curl gives itself, which lets curl report its own
        // timeout.
        ASSERT_TRUE(process.waitForFinished(15'000));
        EXPECT_EQ(process.readAllStandardOutput(), QByteArray("204"));
        ASSERT_TRUE(runEventLoopUntil([&] { return owner.count(&Copy::usages) == 1; }));
        // As owner, a reading arrives whole.
        EXPECT_EQ(owner.read(&Copy::usages)[0].windows.size(), 2u);
    }

    struct Case {
        const char* name;
        QByteArray path;
        QByteArray token;
        QByteArray body;
        QByteArray status;
    };
    const QByteArray poll = R"({"sourceID":"src","cursor":{"sequence":0}})";
    // Pads a valid poll to an exact size. The head has 49 bytes, so size 1025 takes 974 filler
    // bytes and the two closing ones.
    const auto pollOfSize = [](qsizetype size) {
        const QByteArray head = R"({"sourceID":"src","cursor":{"sequence":0},"pad":")";
        return head + QByteArray(size - head.size() - 2, 'p') + "\"}";
    };
    ASSERT_EQ(pollOfSize(1025).size(), 1025);
    // Malformed or oversized polls get 400, with 1,024 bytes still accepted; a valid token with a
    // missing or foreign source gets 403, a wrong token 401. The token of the Claude routes does
    // not open the agent route either.
    const QList<Case> cases = {
        {"observer body of 1,025 bytes", "/v1/claude/observer", kServerToken, pollOfSize(1025), "400 Bad Request"},
        {"observer body of 1,024 bytes", "/v1/claude/observer", kServerToken, pollOfSize(1024), "200 OK"},
        {"negative cursor", "/v1/claude/observer", kServerToken, R"({"sourceID":"src","cursor":{"sequence":-1}})",
         "400 Bad Request"},
        {"not a poll", "/v1/claude/observer", kServerToken, "[1]", "400 Bad Request"},
        {"no source", "/v1/claude/observer", kServerToken, R"({"cursor":{"sequence":0}})", "403 Forbidden"},
        {"other source", "/v1/claude/observer", kServerToken, R"({"sourceID":"other","cursor":{"sequence":0}})",
         "403 Forbidden"},
        {"other token", "/v1/claude/observer", QByteArray(64, 'e'), poll, "401 Unauthorized"},
        {"agent route", "/v1/agents/kimi/hooks", kServerToken, hookBody("k", "Stop"), "401 Unauthorized"},
        {"hook that is no event", "/v1/claude/hooks", kServerToken, R"({"session_id":"a","hook_event_name":"stop"})",
         "400 Bad Request"},
        {"usage without session", "/v1/claude/usage", kServerToken, R"({"rate_limits":{}})", "400 Bad Request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(port, {postRequest(c.path, c.token, c.body)}).status(), c.status);
    }
    EXPECT_EQ(owner.count(&Copy::events), 1u);

    const auto reply = exchange(port, {postRequest("/v1/claude/observer", kServerToken, poll)});
    ASSERT_EQ(reply.status(), QByteArray("200 OK"));
    const auto snapshot = ClaudeObserverSnapshot::acceptedFrom(reply.body());
    ASSERT_TRUE(snapshot);
    // The snapshot splits a reading by window: one event plus the session and week windows make 3
    // updates, or 1 where curl is not installed and no reading was posted.
    EXPECT_EQ(snapshot->updates.size(), curl.isEmpty() ? 1u : 3u);
    EXPECT_EQ(snapshot->updates[0].event, owner.read(&Copy::events)[0]);
}

TEST_F(ClaudeHookServerTest, SecondCopyObservesAndTakesOverThePort)
{
    Copy& owner = newCopy();
    const quint16 port = velmora::testing::unusedLoopbackPort();
    owner.start(port);
    ASSERT_EQ(owner.waitForResult(), QString());
    for (const QByteArray& session : {QByteArray("a"), QByteArray("b")})
        ASSERT_EQ(exchange(port, {postRequest("/v1/claude/hooks", kServerToken, hookBody(session, "UserPromptSubmit"))}).status(),
                  QByteArray("204 No Content"));
    ASSERT_TRUE(runEventLoopUntil([&] { return owner.count(&Copy::events) == 2; }));

    // The second copy cannot bind the port and reads the owner's stream instead.
    Copy& client = newCopy();
    client.start(port);
    ASSERT_EQ(client.waitForResult(), QString());
    EXPECT_FALSE(client.server->isOwner());
    // An observing copy reports the port it reads from, so boundPort() alone does not tell who
    // owns it.
    EXPECT_EQ(client.server->boundPort(), port);
    // Compared without waiting: the backlog is delivered before the start reports success.
    EXPECT_EQ(client.read(&Copy::events), owner.read(&Copy::events));

    // New events reach it with the next poll, each once.
    ASSERT_EQ(exchange(port, {postRequest("/v1/claude/hooks", kServerToken, hookBody("c", "Stop"))}).status(),
              QByteArray("204 No Content"));
    ASSERT_EQ(exchange(port, {postRequest("/v1/claude/usage", kServerToken, statusBody(clock.nowEpochSeconds()))}).status(),
              QByteArray("204 No Content"));
    ASSERT_TRUE(runEventLoopUntil([&] { return owner.count(&Copy::usages) == 1; }));
    ASSERT_TRUE(waitForDue(1s));
    clock.advance(1s);
    ASSERT_TRUE(runEventLoopUntil([&] { return client.count(&Copy::usages) == 2; }));
    EXPECT_EQ(client.read(&Copy::events), owner.read(&Copy::events));
    // A client receives a reading split by window.
    for (const auto& usage : client.read(&Copy::usages))
        EXPECT_EQ(usage.windows.size(), 1u);
    ASSERT_TRUE(waitForDue(1s));
    clock.advance(1s);
    // Due again after 1 s means that the poll with nothing new has finished, so the count of 3
    // shows that no event came twice.
    ASSERT_TRUE(waitForDue(1s));
    EXPECT_EQ(client.count(&Copy::events), 3u);

    // The owner quits: one failed poll, 0.2 s, and the client holds the port.
    owner.stop();
    clock.advance(1s);
    ASSERT_TRUE(waitForDue(200ms));
    clock.advance(200ms);
    ASSERT_TRUE(runEventLoopUntil([&] { return client.server->isOwner(); }));
    // Losing the owner is no error for the client, since it takes over.
    EXPECT_TRUE(client.read(&Copy::errors).empty());
    ASSERT_EQ(exchange(port, {postRequest("/v1/claude/hooks", kServerToken, hookBody("d", "Stop"))}).status(),
              QByteArray("204 No Content"));
    ASSERT_TRUE(runEventLoopUntil([&] { return client.count(&Copy::events) == 4; }));
    EXPECT_EQ(client.read(&Copy::events).back().sessionID, QStringLiteral("d"));

    // Its listener starts from what it had seen: a third copy reads all of it.
    Copy& third = newCopy();
    third.start(port);
    ASSERT_EQ(third.waitForResult(), QString());
    EXPECT_EQ(third.count(&Copy::events), 4u);
}

TEST_F(ClaudeHookServerTest, FinalRefusalsEndTheRunWithTheirMessage)
{
    Copy& owner = newCopy();
    const quint16 port = velmora::testing::unusedLoopbackPort();
    owner.start(port);
    ASSERT_EQ(owner.waitForResult(), QString());

    Copy& otherFolder = newCopy();
    // The same token with another source is refused by the owner with 403, the wrong token below
    // with 401; each refusal has its own message.
    otherFolder.start(port, kServerToken, QStringLiteral("another folder"));
    EXPECT_EQ(otherFolder.waitForResult(), ClaudeHookServer::differentFolderMessage());

    Copy& otherToken = newCopy();
    otherToken.start(port, QByteArray(64, '1'));
    EXPECT_EQ(otherToken.waitForResult(), ClaudeHookServer::credentialsMismatchMessage());

    // No retry follows.
    clock.advance(5s);
    // Absence cannot be awaited, so real time passes here to let a stray retry or callback show up
    // after the 5 s on the manual clock.
    testing::runEventLoopFor(50ms);
    for (Copy* copy : {&otherFolder, &otherToken}) {
        EXPECT_EQ(copy->count(&Copy::results), 1u);
        EXPECT_TRUE(copy->read(&Copy::errors).empty());
        EXPECT_FALSE(copy->server->boundPort());
        EXPECT_FALSE(copy->server->isOwner());
    }
}

TEST_F(ClaudeHookServerTest, ASupersededStartNeverCompletes)
{
    Copy& copy = newCopy();
    copy.start(velmora::testing::unusedLoopbackPort());
    copy.start(velmora::testing::unusedLoopbackPort());
    ASSERT_EQ(copy.waitForResult(), QString());
    // Leaves time for a late result of the first start, which would raise the count to 2.
    testing::runEventLoopFor(50ms);
    EXPECT_EQ(copy.count(&Copy::results), 1u);
}

// A listener of another user on the port: the token is never sent to it, and after three failed
// polls the run ends as unavailable.
TEST_F(ClaudeHookServerTest, ListenerOfAnotherUserGetsNoToken)
{
    const quint16 port = velmora::testing::unusedLoopbackPort();
    // ready carries one byte from the child: r for listening, x for a failed setup. stopPipe
    // carries no data; closing its write end is the signal to stop.
    int ready[2];
    int stopPipe[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stopPipe), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit() so that the destructors and exit handlers of the test
    // process do not run in it too.
    if (pid == 0) {
        ::close(ready[0]);
        ::close(stopPipe[1]);
        ::alarm(60);
        // Groups go before the user, because after setuid() the process may no longer change them.
        // This needs root; under an ordinary account the first call fails and the test is skipped.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::geteuid() == 0) {
            (void)::write(ready[1], "x", 1);
            ::_exit(77);
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
            (void)::write(ready[1], "x", 1);
            ::_exit(78);
        }
        (void)::write(ready[1], "r", 1);
        int accepted = 0;
        while (true) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            // Tests for any bit, since a closed write end is reported as POLLHUP, not necessarily
            // with POLLIN. The hang-up can come because the child closed its own copy of that end
            // at the start.
            if (fds[1].revents)
                break;
            if (fds[0].revents & POLLIN) {
                const int c = ::accept(fd, nullptr, nullptr);
                if (c >= 0) {
                    ++accepted;
                    ::close(c);
                }
            }
        }
        ::_exit(accepted);
    }
    ::close(ready[1]);
    ::close(stopPipe[0]);
    char byte = 0;
    // Waits until the child listens or has given up. A child that died earlier gives end of file
    // and a result of 0, as the parent's own write end is closed.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    if (byte != 'r') {
        ::close(stopPipe[1]);
        ::waitpid(pid, nullptr, 0);
        GTEST_SKIP() << "could not listen as an unprivileged user";
    }
    EXPECT_EQ(loopbackListenerOwnership(port), LoopbackListenerOwnership::otherUser);

    Copy& copy = newCopy();
    copy.start(port);
    // The first attempt runs at the start and two more follow after 200 ms each; the third failure
    // ends the run.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(waitForDue(200ms));
        clock.advance(200ms);
    }
    EXPECT_EQ(copy.waitForResult(), ClaudeHookServer::unavailableMessage());

    ::close(stopPipe[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // False if alarm() killed the child, whose status would then hold no count.
    ASSERT_TRUE(WIFEXITED(status));
    // The child exits with the number of connections it accepted. Zero means that not even a
    // connection was taken, so no token can have been read from one.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "connections that reached the foreign listener";
}

TEST(ClaudeHookServerPortTest, ClaudePort)
{
    EXPECT_EQ(ClaudeHookServer::claudePort(), 4511);
    VelmoraQAConfiguration qa;
    // A hook port alone changes nothing. With provider setup allowed the answer is 45194, still
    // not the 4600 set here.
    qa.hookPort = 4600;
    EXPECT_EQ(ClaudeHookServer::claudePort(qa), 4511);
    qa.allowsProviderSetup = true;
    EXPECT_EQ(ClaudeHookServer::claudePort(qa), 45194);
}

} // namespace
} // namespace velmora
