#include "VelmoraRelay/grok/grok_acp_client.h"

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/platform/serial_queue.h"

#include "support/event_loop_wait.h"
#include "support/test_paths.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <mutex>

using namespace std::chrono_literals;

namespace velmora {
namespace {

using ClientError = GrokACPClient::ClientError;
using Kind = ClientError::Kind;

QString peerDirectory()
{
    return QDir::homePath() + "/.cache/velmora-peers/acp";
}

QString sdkModule()
{
    return peerDirectory() + "/node_modules/@agentclientprotocol/sdk/dist/v1/stable/acp.js";
}

// Installs the SDK once per machine; true when it is there afterwards.
bool ensureSdk()
{
    if (!QFileInfo::exists(sdkModule())) {
        QProcess install;
        install.start("bash", {velmora::test::sourceDirectory() + "/tests/support/install_npm_peer.sh", "acp", peerDirectory()});
        install.waitForFinished(660'000);
    }
    return QFileInfo::exists(sdkModule()) && QFileInfo::exists("/usr/bin/node");
}

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// What the client reported, filled on its worker queue and read on the test's thread.
struct Reports {
    std::mutex mutex;
    QList<QList<GrokRuntimeSession>> sessions;
    QList<CodexUsageSnapshot> usage;
    QStringList usageErrors;
    QStringList errors;
    QStringList disconnects;
    QList<Expected<void, ClientError>> completions;

    template <typename F>
    auto read(F&& f)
    {
        std::lock_guard lock(mutex);
        return f(*this);
    }
};

class GrokACPClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grokHome = QDir(dir.path()).canonicalPath() + "/.grok";
        QDir().mkpath(grokHome + "/bin");
        client = makeClient();
    }

    std::unique_ptr<GrokACPClient> makeClient()
    {
        GrokACPClient::Dependencies dependencies;
        dependencies.clock = &clock;
        dependencies.scheduler = &scheduler;
        dependencies.isSandboxed = [this] { return sandboxed; };
        auto made = std::make_unique<GrokACPClient>(15, dependencies);
        made->onSessions = [this](const QList<GrokRuntimeSession>& list) { reports.read([&](Reports& r) { r.sessions.append(list); return 0; }); };
        made->onUsage = [this](const CodexUsageSnapshot& usage) { reports.read([&](Reports& r) { r.usage.append(usage); return 0; }); };
        made->onUsageError = [this](const QString& text) { reports.read([&](Reports& r) { r.usageErrors.append(text); return 0; }); };
        made->onError = [this](const QString& text) { reports.read([&](Reports& r) { r.errors.append(text); return 0; }); };
        made->onDisconnect = [this](const QString& text) { reports.read([&](Reports& r) { r.disconnects.append(text); return 0; }); };
        return made;
    }

    // The fake agent under node as "bin/grok", with the scenario it reads from GROK_HOME.
    void installFakeAgent(boost::json::object scenario)
    {
        scenario["sdk"] = sdkModule().toStdString();
        writeFile(grokHome + "/scenario.json", QByteArray::fromStdString(boost::json::serialize(scenario)));
        const QString script = velmora::test::sourceDirectory() + "/tests/grok/fake_grok_agent.mjs";
        writeFile(executable(), "#!/bin/sh\nexec node '" + script.toUtf8() + "' \"$@\"\n", true);
    }

    QString executable() const { return grokHome + "/bin/grok"; }

    void connect(std::optional<QString> home = std::nullopt)
    {
        client->connect(executable(), home ? home : std::optional<QString>(grokHome), [this](Expected<void, ClientError> result) {
            reports.read([&](Reports& r) { r.completions.append(result); return 0; });
        });
    }

    bool waitFor(const std::function<bool(Reports&)>& condition)
    {
        return testing::runEventLoopUntil([&] { return reports.read(condition); }, 60s);
    }

    QStringList requests() const
    {
        QFile file(grokHome + "/requests.log");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    bool waitForRequests(qsizetype count)
    {
        return testing::runEventLoopUntil([&] { return requests().size() >= count; }, 60s);
    }

    // Lets the worker finish what it was handed so far.
    void settle() { client->workerQueue().sync([] { }); }

    QTemporaryDir dir;
    QString grokHome;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    bool sandboxed = false;
    Reports reports;
    std::unique_ptr<GrokACPClient> client;
};

boost::json::object sdkScenario()
{
    return boost::json::parse(R"({"mode":"sdk",
        "rosters":[{"result":{"sessions":[
            {"sessionId":"s1","activity":"working","lastChangeUnixMs":2000,"title":"Fix the build","cwd":"/w/app"},
            {"sessionId":"s2","activity":"needs_input","lastChangeUnixMs":3000,"cwd":"/w/lib"}]},
            "thenNotifyChanged":true},
          {"result":{"sessions":[]}}],
        "billings":[{"result":{"config":{"creditUsagePercent":40,"currentPeriod":{
            "type":"USAGE_PERIOD_TYPE_WEEKLY","start":"2023-11-13T00:00:00Z","end":"2023-11-20T00:00:00Z"}},
            "subscription_tier":"SuperGrok"}}]})").as_object();
}

TEST_F(GrokACPClientTest, AnAcpAgentGivesItsRosterAndBilling)
{
    if (!ensureSdk())
        GTEST_SKIP() << "node or @agentclientprotocol/sdk is not available";
    installFakeAgent(sdkScenario());
    connect();
    // The roster, the billing, and the roster again after the agent said it changed.
    ASSERT_TRUE(waitFor([](Reports& r) { return r.sessions.size() == 2 && r.usage.size() == 1; }));
    reports.read([&](Reports& r) {
        if (r.completions.size() != 1 || r.sessions[0].size() != 2 || r.usage[0].windows.size() != 1) {
            ADD_FAILURE() << "unexpected reports";
            return 0;
        }
        EXPECT_TRUE(r.completions[0].has_value());
        EXPECT_EQ(r.sessions[0][0].sessionID, QStringLiteral("s2"));
        EXPECT_EQ(r.sessions[0][1], (GrokRuntimeSession{QStringLiteral("s1"), QStringLiteral("Fix the build"),
                                                        QStringLiteral("/w/app"), GrokRosterActivity::working, 2000}));
        EXPECT_TRUE(r.sessions[1].isEmpty());
        const CodexUsageSnapshot& usage = r.usage[0];
        EXPECT_EQ(usage.windows[0].usedFraction, 0.4);
        EXPECT_EQ(usage.windows[0].resetAtEpochSeconds, 1700438400);
        EXPECT_EQ(usage.generatedAtEpochSeconds, clock.nowEpochSeconds());
        EXPECT_EQ(usage.source, QStringLiteral("Grok"));
        EXPECT_TRUE(r.errors.isEmpty() && r.usageErrors.isEmpty() && r.disconnects.isEmpty());
        return 0;
    });
    EXPECT_EQ(requests(), (QStringList{"initialize 1", "_x.ai/sessions/list 10", "_x.ai/billing 11", "_x.ai/sessions/list 12"}));

    // The agent received the launch arguments (it checks them), GROK_HOME, and this handshake.
    QFile initialize(grokHome + "/initialize.json");
    ASSERT_TRUE(initialize.open(QIODevice::ReadOnly));
    const boost::json::value params = boost::json::parse(initialize.readAll().toStdString());
    EXPECT_EQ(params.at("protocolVersion"), 1);
    EXPECT_EQ(params.at("clientCapabilities").at("fs").at("readTextFile"), false);
    EXPECT_EQ(params.at("clientCapabilities").at("terminal"), false);
    EXPECT_EQ(params.at("_meta").at("clientType"), "velmora");
    EXPECT_EQ(params.at("_meta").at("startupHints").at("skipProjectLayout"), true);

    // Refreshes ask again; ids keep growing across a reconnection.
    client->refreshUsage();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.usage.size() == 2; }));
    connect();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.completions.size() == 2 && r.usage.size() == 3; }));
    EXPECT_EQ(requests().mid(4, 4), (QStringList{"_x.ai/billing 13", "initialize 1", "_x.ai/sessions/list 14", "_x.ai/billing 15"}));
}

TEST_F(GrokACPClientTest, AgentErrorObjectsAreReported)
{
    if (!ensureSdk())
        GTEST_SKIP() << "node or @agentclientprotocol/sdk is not available";
    boost::json::object scenario = sdkScenario();
    scenario["rosters"] = boost::json::parse(R"([{"error":{"code":-32603,"message":")" + std::string(300, 'm') + R"("}}])");
    scenario["billings"] = boost::json::parse(R"([{"error":{"code":-32000}}])");
    installFakeAgent(scenario);
    connect();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.errors.size() == 1 && r.usageErrors.size() == 1; }));
    reports.read([](Reports& r) {
        EXPECT_EQ(r.errors[0], QStringLiteral("Grok Build roster failed: ") + QString(240, u'm'));
        EXPECT_EQ(r.usageErrors[0], QStringLiteral("Grok Build usage failed: Unknown ACP error."));
        return 0;
    });

    // An initialize answered with an error ends the connect.
    scenario["initializeError"] = boost::json::parse(R"({"code":-32000,"message":"not signed in"})");
    installFakeAgent(scenario);
    connect();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.completions.size() == 2; }));
    reports.read([](Reports& r) {
        EXPECT_EQ(r.completions[1].error(), (ClientError{Kind::requestFailed, QStringLiteral("not signed in")}));
        EXPECT_EQ(r.completions[1].error().description(), QStringLiteral("Grok Build roster failed: not signed in"));
        return 0;
    });
}

TEST_F(GrokACPClientTest, AnUnansweredBillingTimesOutOnceAndBlocksFurtherBillingRequests)
{
    if (!ensureSdk())
        GTEST_SKIP() << "node or @agentclientprotocol/sdk is not available";
    boost::json::object scenario = sdkScenario();
    scenario["rosters"] = boost::json::parse(R"([{"result":{"sessions":[]}}])");
    scenario["billings"] = boost::json::parse(R"([{"never":true}])");
    installFakeAgent(scenario);
    connect();
    ASSERT_TRUE(waitForRequests(3));
    client->refreshUsage(); // one billing request is pending: nothing is sent
    client->refreshSessions();
    ASSERT_TRUE(waitForRequests(4));
    settle();
    EXPECT_EQ(requests().last(), QStringLiteral("_x.ai/sessions/list 12"));
    clock.advance(14'999ms);
    settle();
    EXPECT_TRUE(reports.read([](Reports& r) { return r.usageErrors.isEmpty(); }));
    clock.advance(1ms);
    ASSERT_TRUE(waitFor([](Reports& r) { return r.usageErrors.size() == 1; }));
    EXPECT_EQ(reports.read([](Reports& r) { return r.usageErrors[0]; }), QStringLiteral("Grok Build usage request timed out."));
    // After the time-out a new billing request goes out.
    client->refreshUsage();
    ASSERT_TRUE(waitForRequests(5));
    EXPECT_EQ(requests().last(), QStringLiteral("_x.ai/billing 13"));
    // A time-out of a connection that was replaced reports nothing.
    client->disconnect();
    settle();
    clock.advance(60s);
    settle();
    EXPECT_EQ(reports.read([](Reports& r) { return r.usageErrors.size(); }), 1);
}

boost::json::object rawScenario(std::string_view actions)
{
    boost::json::object scenario;
    scenario["mode"] = "raw";
    scenario["actions"] = boost::json::parse(actions);
    return scenario;
}

TEST_F(GrokACPClientTest, RawFramingRepliesOutOfOrderAndLinesSplitAcrossWrites)
{
    if (!ensureSdk())
        GTEST_SKIP() << "node or @agentclientprotocol/sdk is not available";
    // The initialize answer ends in CR LF; the billing answer comes before the roster's, split in
    // the middle of a key; a blank line, a line that is no JSON, a top-level list, an answer to
    // an id nobody asked for and a request of the agent are ignored.
    installFakeAgent(rawScenario(R"({
        "initialize": {"write": ["{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\r\n"]},
        "_x.ai/billing": {"write": [
            "\n\nnot json\n[1,2]\n{\"jsonrpc\":\"2.0\",\"id\":99,\"result\":{}}\n{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"fs/read_text_file\",\"params\":{}}\n",
            "{\"jsonrpc\":\"2.0\",\"id\":{id},\"result\":{\"config\":{\"creditUs",
            "agePercent\":12.5,\"currentPeriod\":{\"type\":\"USAGE_PERIOD_TYPE_MONTHLY\",\"start\":\"2023-11-01T00:00:00.000Z\",\"end\":\"2023-12-01T00:00:00Z\"}}}}\n{\"jsonrpc\":\"2.0\",\"id\":{id:_x.ai/sessions/list},",
            "\"result\":{\"result\":{\"sessions\":[{\"sessionId\":\"raw\",\"activity\":\"dead\",\"lastChangeUnixMs\":7}]}}}\n"]}
    })"));
    connect();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.sessions.size() == 1 && r.usage.size() == 1; }));
    settle();
    reports.read([](Reports& r) {
        EXPECT_TRUE(r.completions.value(0).has_value());
        EXPECT_EQ(r.sessions[0].value(0).sessionID, QStringLiteral("raw"));
        EXPECT_EQ(r.usage[0].windows.value(0).usedFraction, 0.125);
        EXPECT_EQ(r.usage[0].windows.value(0).horizon, CodexUsageHorizon::month);
        EXPECT_TRUE(r.errors.isEmpty() && r.usageErrors.isEmpty() && r.disconnects.isEmpty());
        return 0;
    });
}

TEST_F(GrokACPClientTest, AnOversizedLineStopsTheConnection)
{
    if (!ensureSdk())
        GTEST_SKIP() << "node or @agentclientprotocol/sdk is not available";
    installFakeAgent(rawScenario(R"({
        "initialize": {"write": ["{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"]},
        "_x.ai/sessions/list": {"oversized": 4194305}
    })"));
    connect();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.errors.size() == 1; }));
    settle();
    reports.read([](Reports& r) {
        EXPECT_EQ(r.errors[0], QStringLiteral("Grok Build returned an unreadable ACP response."));
        EXPECT_TRUE(r.disconnects.isEmpty()); // the client stopped it: no exit notice
        return 0;
    });
    // Stopped: refreshes send nothing.
    const qsizetype sent = requests().size();
    client->refreshSessions();
    settle();
    EXPECT_EQ(requests().size(), sent);
}

TEST_F(GrokACPClientTest, AnAgentThatExitsIsReportedWithItsErrorOutputOrStatus)
{
    if (!ensureSdk())
        GTEST_SKIP() << "node or @agentclientprotocol/sdk is not available";
    // During connect, without error output: the exit status.
    installFakeAgent(rawScenario(R"({"initialize": {"exit": 2}})"));
    connect();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.completions.size() == 1; }));
    EXPECT_EQ(reports.read([](Reports& r) { return r.completions[0].error(); }),
              (ClientError{Kind::launchFailed, QStringLiteral("exit code 2")}));

    // After the connect, mid-request: the tail of the trimmed error output.
    const std::string tail(4096, 't');
    installFakeAgent(rawScenario(R"({
        "initialize": {"write": ["{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"]},
        "_x.ai/billing": {"stderr": ")" + std::string(5000, 'h') + tail + R"(\n", "exit": 3}
    })"));
    connect();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.disconnects.size() == 1; }));
    settle();
    reports.read([&](Reports& r) {
        EXPECT_TRUE(r.completions.value(1).has_value());
        // The last 4096 characters, trimmed: the final line end goes.
        EXPECT_EQ(r.disconnects[0], QStringLiteral("Couldn’t start Grok Build: ") + QString(4095, u't'));
        return 0;
    });
}

bool processGone(const QString& pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const pid_t pid = pid_t(file.readAll().trimmed().toInt());
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST_F(GrokACPClientTest, AnAgentThatNeverAnswersAndIgnoresTerminationIsKilledOnDisconnect)
{
    if (!ensureSdk())
        GTEST_SKIP() << "node or @agentclientprotocol/sdk is not available";
    boost::json::object scenario = rawScenario("{}");
    scenario["ignoreTerm"] = true;
    installFakeAgent(scenario);
    connect();
    ASSERT_TRUE(waitForRequests(1));
    // A connect replaced by another: the first completion is never called.
    connect();
    ASSERT_TRUE(waitForRequests(2));
    client->workerQueue().sync([this] { client->disconnectNow(); });
    EXPECT_TRUE(processGone(grokHome + "/pid"));
    settle();
    reports.read([](Reports& r) {
        EXPECT_TRUE(r.completions.isEmpty());
        EXPECT_TRUE(r.disconnects.isEmpty() && r.errors.isEmpty());
        return 0;
    });
}

TEST_F(GrokACPClientTest, AWriteToAChildThatClosedItsInputIsAnErrorNotASignal)
{
    // A shell agent that reads the initialize request, closes its standard input, answers and
    // waits: the requests that follow the answer meet a closed pipe. (Closing before the request
    // was read would fail the launch's own write instead, which ends the connect, not a request.)
    writeFile(executable(),
              "#!/bin/sh\nread init\nexec 0<&-\nprintf '%s\\n' '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}'\nexec sleep 600\n", true);
    connect();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.errors.size() == 1; }));
    reports.read([](Reports& r) {
        EXPECT_TRUE(r.completions.value(0).has_value());
        EXPECT_TRUE(r.errors[0].startsWith(QStringLiteral("Couldn’t start Grok Build: "))) << r.errors[0].toStdString();
        EXPECT_TRUE(r.errors[0].contains(QStringLiteral("Broken pipe"))) << r.errors[0].toStdString();
        return 0;
    });
}

TEST_F(GrokACPClientTest, AfterASecondConnectOnlyTheSecondAgentsOutputCounts)
{
    // The first agent answers initialize over and over, as fast as it can, and reads whatever it
    // is sent; the second reads the initialize request and refuses it. Output of the first that
    // was still on its way when the second connect replaced it must not answer the second connect,
    // which ends with the second agent's refusal every time.
    const QString flooding = grokHome + "/bin/flooding";
    const QString refusing = grokHome + "/bin/refusing";
    writeFile(flooding,
              "#!/bin/sh\nwhile :; do printf '%s\\n' '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}' || exit 0; done &\n"
              "exec cat >/dev/null\n",
              true);
    writeFile(refusing,
              "#!/bin/sh\nread init\n"
              "printf '%s\\n' '{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32000,\"message\":\"second agent\"}}'\n"
              "exec cat >/dev/null\n",
              true);
    const auto connectTo = [this](const QString& path) {
        client->connect(path, grokHome, [this](Expected<void, ClientError> result) {
            reports.read([&](Reports& r) { r.completions.append(result); return 0; });
        });
    };
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        connectTo(flooding);
        ASSERT_TRUE(waitFor([&](Reports& r) { return r.completions.size() == 2 * round + 1; }));
        // The first agent keeps writing while the second connect replaces it. Asked for from the
        // worker itself, the connect comes after the output of the first agent that the worker
        // reads before it gets to the connect.
        client->workerQueue().async([&] { connectTo(refusing); });
        ASSERT_TRUE(waitFor([&](Reports& r) { return r.completions.size() == 2 * round + 2; }));
        settle();
        const auto completions = reports.read([](Reports& r) { return r.completions; });
        ASSERT_EQ(completions.size(), 2 * round + 2);
        EXPECT_TRUE(completions[2 * round].has_value());
        ASSERT_FALSE(completions[2 * round + 1].has_value()) << "the first agent answered the second connect";
        EXPECT_EQ(completions[2 * round + 1].error(), (ClientError{Kind::requestFailed, QStringLiteral("second agent")}));
    }
    client->workerQueue().sync([this] { client->disconnectNow(); });
}

TEST_F(GrokACPClientTest, ACharacterSplitAcrossErrorOutputWritesStaysWhole)
{
    // The first two bytes of "€" before the initialize answer, the last one after the agent was
    // asked for its roster and billing, then an exit.
    writeFile(executable(),
              "#!/bin/sh\nread init\nprintf '\\342\\202' >&2\n"
              "printf '%s\\n' '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}'\n"
              "read roster\nread billing\nprintf '\\254 left\\n' >&2\nexit 3\n",
              true);
    connect();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.disconnects.size() == 1; }));
    EXPECT_EQ(reports.read([](Reports& r) { return r.disconnects[0]; }), QStringLiteral("Couldn’t start Grok Build: € left"));
}

TEST_F(GrokACPClientTest, ConnectChecksBeforeLaunching)
{
    connect();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.completions.size() == 1; }));
    EXPECT_EQ(reports.read([](Reports& r) { return r.completions[0].error(); }), (ClientError{Kind::binaryMissing, executable()}));
    EXPECT_EQ(ClientError({Kind::binaryMissing, QStringLiteral("/x/grok")}).description(),
              QStringLiteral("Grok Build CLI not found at /x/grok."));

    // In a sandbox, with a Grok home, an agent outside the application's folder is not started.
    writeFile(executable(), "#!/bin/sh\nexit 5\n", true);
    sandboxed = true;
    connect();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.completions.size() == 2; }));
    EXPECT_EQ(reports.read([](Reports& r) { return r.completions[1].error().kind; }), Kind::sandboxExecutionBlocked);
    EXPECT_TRUE(GrokACPClient::isInsideBundle("/opt/app/bin/grok", QStringLiteral("/opt/app")));
    EXPECT_FALSE(GrokACPClient::isInsideBundle("/opt/application/grok", QStringLiteral("/opt/app")));
    EXPECT_FALSE(GrokACPClient::isInsideBundle("/opt/app/grok", std::nullopt));

    // A file that cannot be executed fails to launch.
    sandboxed = false;
    writeFile(executable(), "not a program", false);
    QFile(executable()).setPermissions(QFileDevice::ReadOwner);
    connect();
    ASSERT_TRUE(waitFor([](Reports& r) { return r.completions.size() == 3; }));
    EXPECT_EQ(reports.read([](Reports& r) { return r.completions[2].error().kind; }), Kind::launchFailed);
}

} // namespace
} // namespace velmora
