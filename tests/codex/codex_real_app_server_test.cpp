// The client against the real Codex app-server (npm package @openai/codex), offline: its model
// provider is a loopback server of this test that answers the Responses API with a fixed reply.

#include "VelmoraRelay/codex/codex_app_server_client.h"
#include "VelmoraRelay/codex/codex_session_state_reader.h"
#include "VelmoraRelay/codex/thread_status_tracker.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "codex_test_paths.h"
#include "support/codex_peer.h"
#include "support/event_loop_wait.h"

#include <boost/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <iostream>
#include <mutex>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::runEventLoopUntil;

using testing::AppServerTestConnection;
using testing::FakeResponsesServer;
using testing::ensureCodexInstalled;

const QString kPeerDir = testing::codexPeerDirectory();
const QString kCodexBinary = testing::codexPeerBinary();
constexpr const char* kReply = testing::kFakeModelReply;

std::string detail(const CodexAppServerClient::ConnectResult& result)
{
    if (result.has_value())
        return "ok";
    if (const auto* e = std::get_if<CodexAppServerClient::ClientError>(&result.error()))
        return (e->errorDescription() + QStringLiteral(": ") + e->message()).toStdString();
    return std::get<PlatformError>(result.error()).message.toStdString();
}

bool verbose() { return testing::codexPeerVerbose(); }

TEST(RealCodexAppServer, LaunchAttachListReadAndSessionState)
{
    if (!ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI (npm package @openai/codex) could not be installed into " << kPeerDir.toStdString();

    QTemporaryDir scratch;
    const QString home = scratch.filePath(QStringLiteral("codex-home"));
    const QString project = QDir(scratch.path()).canonicalPath() + QStringLiteral("/project");
    QDir().mkpath(project);
    FakeResponsesServer provider;
    ASSERT_TRUE(testing::writeFakeModelHome(home, provider.port()));
    const int port = testing::unusedLoopbackPort();

    // Real time: the readiness budget is for a real program starting up.
    Clock& clock = SystemClock::shared();
    Scheduler& scheduler = SystemScheduler::shared();
    std::mutex mutex;
    QList<QList<CodexRuntimeThread>> threadLists;
    QStringList usageErrors;
    QList<CodexUsageSnapshot> usage;
    QList<CodexResetCreditsSnapshot> resetCredits;
    QList<CodexAppServerClient::ConnectResult> completions;
    auto client = std::make_unique<CodexAppServerClient>(clock, scheduler);
    client->setOnThreads([&](const QList<CodexRuntimeThread>& t) {
        std::lock_guard lock(mutex);
        threadLists.append(t);
    });
    client->setOnUsageError([&](const QString& m) {
        std::lock_guard lock(mutex);
        usageErrors.append(m);
    });
    client->setOnUsage([&](const CodexUsageSnapshot& u) {
        std::lock_guard lock(mutex);
        usage.append(u);
    });
    client->setOnResetCredits([&](const CodexResetCreditsSnapshot& r) {
        std::lock_guard lock(mutex);
        resetCredits.append(r);
    });
    auto locked = [&](auto f) {
        std::lock_guard lock(mutex);
        return f();
    };

    // Launch.
    QElapsedTimer timer;
    timer.start();
    client->connect(kCodexBinary, port, home, [&](const CodexAppServerClient::ConnectResult& r) {
        std::lock_guard lock(mutex);
        completions.append(r);
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return !completions.isEmpty(); }); }, 60s));
    const auto launched = locked([&] { return completions.first(); });
    ASSERT_TRUE(launched.has_value()) << detail(launched);
    const qint64 launchMs = timer.restart();

    // A real thread with one completed turn, through a connection of our own.
    AppServerTestConnection test(port);
    ASSERT_TRUE(test.request("initialize", {{"clientInfo", {{"name", "velmora_test"}, {"title", "Test"}, {"version", "0"}}}}));
    test.notify("initialized");
    const auto started = test.request("thread/start", {{"cwd", project.toStdString()}});
    ASSERT_TRUE(started && started->contains("result")) << (started ? boost::json::serialize(*started) : "no answer");
    const std::string threadID(started->at("result").at("thread").at("id").as_string());
    const auto turn = test.request("turn/start", {{"threadId", threadID},
                                                  {"input", boost::json::array{{{"type", "text"}, {"text", "Say something."}}}}});
    ASSERT_TRUE(turn && turn->contains("result")) << (turn ? boost::json::serialize(*turn) : "no answer");
    ASSERT_TRUE(test.waitForNotification("turn/completed")) << "the turn did not complete";
    EXPECT_GE(provider.responses, 1);
    const qint64 turnMs = timer.restart();

    // List and read it with the client.
    client->refreshThreads();
    ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return !threadLists.isEmpty(); }); }, 20s));
    const QList<CodexRuntimeThread> listedThreads = locked([&] { return threadLists.last(); });
    const auto found = std::find_if(listedThreads.cbegin(), listedThreads.cend(),
                                    [&](const CodexRuntimeThread& t) { return t.id == QString::fromStdString(threadID); });
    ASSERT_NE(found, listedThreads.cend()) << "thread/list did not list the new thread";
    const CodexRuntimeThread listed = *found;
    EXPECT_EQ(listed.workingDirectory, project);
    EXPECT_FALSE(listed.title.isEmpty());

    client->readThreads({listed});
    ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return threadLists.size() >= 2; }); }, 20s));
    const QList<CodexRuntimeThread> read = locked([&] { return threadLists.last(); });
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].id, listed.id);
    EXPECT_EQ(read[0].updatedAtEpochSeconds, listed.updatedAtEpochSeconds);
    EXPECT_NE(read[0].statusType, "active");

    // This home has no sign-in: the server answers both usage reads with "authentication required",
    // and the user is asked to sign in.
    client->refreshUsage();
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return locked([&] { return !usageErrors.isEmpty() && !usage.isEmpty() && !resetCredits.isEmpty(); }); }, 20s));
    const QString signIn = CodexAppServerClient::signInRequiredText();
    EXPECT_EQ(locked([&] { return usageErrors; }), QStringList{signIn});
    const CodexUsageSnapshot signedOutUsage = locked([&] { return usage.last(); });
    EXPECT_EQ(signedOutUsage.availability, CodexUsageAvailability::error);
    EXPECT_EQ(signedOutUsage.message, signIn);
    const CodexResetCreditsSnapshot signedOutCredits = locked([&] { return resetCredits.last(); });
    EXPECT_EQ(signedOutCredits.availability, CodexResetCreditsAvailability::error);
    EXPECT_EQ(signedOutCredits.message, signIn);

    // Attach a second client to the running server.
    {
        QList<CodexAppServerClient::ConnectResult> attached;
        QList<QList<CodexRuntimeThread>> attachedLists;
        CodexAppServerClient second(clock, scheduler);
        second.setOnThreads([&](const QList<CodexRuntimeThread>& t) {
            std::lock_guard lock(mutex);
            attachedLists.append(t);
        });
        second.connect(kCodexBinary, port, home, [&](const CodexAppServerClient::ConnectResult& r) {
            std::lock_guard lock(mutex);
            attached.append(r);
        });
        ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return !attached.isEmpty(); }); }, 30s));
        ASSERT_TRUE(locked([&] { return attached.first().has_value(); }));
        second.refreshThreads();
        ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return !attachedLists.isEmpty(); }); }, 20s));
        EXPECT_EQ(locked([&] { return attachedLists.first().size(); }), listedThreads.size());
    } // torn down: the attached client leaves the server running
    QTcpSocket still;
    still.connectToHost(QHostAddress::LocalHost, quint16(port));
    EXPECT_TRUE(still.waitForConnected(2000)) << "the attached client's tear-down stopped the server";
    still.close();

    // The real session state database and rollout file.
    CodexSessionStateReader reader(home);
    ASSERT_TRUE(QFileInfo::exists(reader.stateDatabasePath()));
    const auto paths = reader.rolloutPaths({listed.id});
    ASSERT_TRUE(paths.contains(listed.id)) << "no rollout path in state_5.sqlite";
    EXPECT_TRUE(QFileInfo(paths.value(listed.id)).isFile());
    CodexRuntimeThread notLoaded = listed;
    notLoaded.statusType = QStringLiteral("notLoaded");
    const auto states = reader.lifecycleStates({notLoaded});
    EXPECT_EQ(states.value(0).statusType, "notLoaded"); // its turn completed
    ASSERT_TRUE(reader.lifecycleCursors().contains(listed.id));
    EXPECT_EQ(reader.lifecycleCursors().value(listed.id).lifecycle, CodexRolloutLifecycle::inactive);
    const auto answers = reader.finalResponses({listed.id}, 2'097'152, false);
    if (verbose() || !answers.contains(listed.id)) {
        QFile rollout(paths.value(listed.id));
        rollout.open(QIODevice::ReadOnly);
        std::cerr << "[rollout] " << rollout.readAll().left(6000).toStdString() << std::endl;
    }
    ASSERT_TRUE(answers.contains(listed.id));
    EXPECT_EQ(answers.value(listed.id).text, kReply);
    const auto titles = reader.threadTitles({project});
    ASSERT_TRUE(titles);
    EXPECT_EQ(titles->value(project).count, 1);
    EXPECT_EQ(titles->value(project).activeTaskCount, 0);
    EXPECT_TRUE(reader.pinnedThreads(16).isEmpty()); // no global state file

    // The tracker turns the thread with its answer into a completed task once it has been running.
    ThreadStatusTracker tracker;
    CodexRuntimeThread running = listed;
    running.statusType = QStringLiteral("active");
    tracker.update({running}, clock.nowEpochSeconds());
    CodexRuntimeThread withAnswer = read[0];
    withAnswer.latestFinalResponse = answers.value(listed.id);
    const auto tasks = tracker.update({withAnswer}, clock.nowEpochSeconds());
    EXPECT_EQ(tasks.value(0).phase, CodexTaskPhase::complete);
    ASSERT_TRUE(tasks.value(0).replyPreview);
    EXPECT_EQ(tasks.value(0).replyPreview->text, kReply);

    // Destroying the launching client stops the server it started.
    client.reset();
    QTcpSocket gone;
    gone.connectToHost(QHostAddress::LocalHost, quint16(port));
    EXPECT_FALSE(gone.waitForConnected(1000));
    std::cout << "[ codex    ] real app-server: launch and handshake " << launchMs << " ms, thread with one turn " << turnMs
              << " ms, the rest " << timer.elapsed() << " ms" << std::endl;
}

// The ChatGPT backend of a signed-in account ("chatgpt_base_url"): the account check, the rate
// limits (a 5-hour window 25 % used and a weekly one 40 % used) and an empty usage profile.
class FakeChatGptBackend {
public:
    FakeChatGptBackend()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    while (buffer->contains("\r\n\r\n")) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        const QByteArray head = buffer->left(end);
                        buffer->remove(0, end + 4);
                        answer(socket, head);
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/backend-api/").arg(m_server.serverPort()); }
    QStringList requests;
    std::int64_t resetsAt = 0;

private:
    void answer(QTcpSocket* socket, const QByteArray& head)
    {
        const QByteArray line = head.left(head.indexOf("\r\n"));
        const QByteArray path = line.split(' ').value(1);
        requests.append(QString::fromUtf8(line));
        if (verbose())
            std::cerr << "[chatgpt] " << line.toStdString() << std::endl;
        QByteArray body = "{}";
        if (path.endsWith("/wham/usage")) {
            body = R"({"plan_type":"plus","rate_limit":{"allowed":true,"limit_reached":false,)"
                   R"("primary_window":{"used_percent":25,"limit_window_seconds":18000,"reset_after_seconds":3600,"reset_at":)"
                + QByteArray::number(resetsAt) + R"(},"secondary_window":{"used_percent":40,"limit_window_seconds":604800,)"
                R"("reset_after_seconds":90000,"reset_at":)"
                + QByteArray::number(resetsAt + 86'400) + R"(}},"credits":null})";
        } else if (path.contains("/wham/accounts/check")) {
            body = R"({"accounts":[{"id":"account-1","account_routing_override":"NO_CONSTRAINT"}],"account_ordering":["account-1"]})";
        } else if (path.endsWith("/wham/profiles/me")) {
            body = R"({"stats":{}})";
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\n\r\n" + body);
        socket->flush();
    }

    QTcpServer m_server;
};

// An unsigned token with the claims the Codex CLI reads from a ChatGPT sign-in.
QByteArray chatGptToken(std::int64_t now)
{
    auto part = [](const QByteArray& json) { return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals); };
    return part(R"({"alg":"none","typ":"JWT"})") + '.'
        + part(R"({"email":"user@example.com","iat":)" + QByteArray::number(now) + R"(,"exp":)"
               + QByteArray::number(now + 10 * 86'400)
               + R"(,"https://api.openai.com/auth":{"chatgpt_plan_type":"plus","chatgpt_account_id":"account-1","chatgpt_user_id":"user-1"}})")
        + '.' + part("signature");
}

TEST(RealCodexAppServer, UsageOfASignedInAccountIsCurrent)
{
    if (!ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI (npm package @openai/codex) could not be installed into " << kPeerDir.toStdString();

    Clock& clock = SystemClock::shared();
    Scheduler& scheduler = SystemScheduler::shared();
    const std::int64_t now = clock.nowEpochSeconds();
    FakeChatGptBackend backend;
    backend.resetsAt = now + 3600;
    QTemporaryDir scratch;
    const QString home = scratch.filePath(QStringLiteral("codex-home"));
    QDir().mkpath(home);
    {
        QFile config(home + QStringLiteral("/config.toml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("chatgpt_base_url = \"" + backend.baseUrl().toUtf8() + "\"\n");
        QFile auth(home + QStringLiteral("/auth.json"));
        ASSERT_TRUE(auth.open(QIODevice::WriteOnly));
        const QByteArray token = chatGptToken(now);
        auth.write(R"({"OPENAI_API_KEY":null,"tokens":{"id_token":")" + token + R"(","access_token":")" + token
                   + R"(","refresh_token":"refresh","account_id":"account-1"},"last_refresh":")"
                   + QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toString(Qt::ISODate).toUtf8() + R"("})");
    }
    const int port = testing::unusedLoopbackPort();

    // The client's own usage builders: no parsers are given.
    std::mutex mutex;
    QList<CodexUsageSnapshot> usage;
    QList<CodexResetCreditsSnapshot> resetCredits;
    QStringList usageErrors;
    std::optional<CodexAppServerClient::ConnectResult> connected;
    auto locked = [&](auto f) {
        std::lock_guard lock(mutex);
        return f();
    };
    CodexAppServerClient client(clock, scheduler);
    client.setOnUsage([&](const CodexUsageSnapshot& u) { locked([&] { usage.append(u); }); });
    client.setOnResetCredits([&](const CodexResetCreditsSnapshot& r) { locked([&] { resetCredits.append(r); }); });
    client.setOnUsageError([&](const QString& m) { locked([&] { usageErrors.append(m); }); });
    client.connect(kCodexBinary, port, home, [&](const CodexAppServerClient::ConnectResult& r) { locked([&] { connected = r; }); });
    ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return connected.has_value(); }); }, 60s));
    ASSERT_TRUE(connected->has_value()) << detail(*connected);

    client.refreshUsage();
    ASSERT_TRUE(runEventLoopUntil([&] { return locked([&] { return !usage.isEmpty() && !resetCredits.isEmpty(); }); }, 20s))
        << backend.requests.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(locked([&] { return usageErrors; }).isEmpty()) << locked([&] { return usageErrors; }).join(", ").toStdString();
    const CodexUsageSnapshot current = locked([&] { return usage.last(); });
    EXPECT_EQ(current.availability, CodexUsageAvailability::current);
    ASSERT_EQ(current.windows.size(), 2);
    EXPECT_EQ(current.windows[0].horizon, CodexUsageHorizon::fiveHour);
    EXPECT_DOUBLE_EQ(current.windows[0].usedFraction, 0.25);
    EXPECT_EQ(current.windows[0].resetAtEpochSeconds, now + 3600);
    EXPECT_EQ(current.windows[1].horizon, CodexUsageHorizon::week);
    EXPECT_DOUBLE_EQ(current.windows[1].usedFraction, 0.40);
    // This account's backend names no reset credits.
    EXPECT_EQ(locked([&] { return resetCredits.last(); }).availability, CodexResetCreditsAvailability::unsupported);
}

} // namespace
} // namespace velmora
