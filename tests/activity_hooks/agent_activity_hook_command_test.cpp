/*
 * Checks the shell command that an agent tool runs to post its hook payload to the local listener,
 * from the text of the command to its delivery. The first two tests only compare strings and hook
 * entries: what is built, what is refused, and which entries count as own. The fixture tests run
 * the command in a real shell, so the credential file is normally stored first, the command is
 * built from its path, and the payload goes in on standard input. The capturing server shows the
 * raw request; the last test uses the real listener instead and waits for the parsed event.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/agent_activity_event.h"
#include "VelmoraRelay/activity_hooks/agent_activity_server.h"
#include "VelmoraRelay/activity_hooks/hook_credential_file.h"

#include "activity_hooks/hook_test_support.h"
#include "support/temp_home.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

namespace velmora {
namespace {

using Configuration = AgentActivityConfiguration;
using Failure = AgentActivityConfigurationFailure;
using testing::CaptureServer;

const QString kPath = QStringLiteral("/home/u/.local/share/velmora/hook-credentials/qwen.header");

// Qwen takes no event, so its command has two headers; Antigravity gets a third one,
// X-Velmora-Event, between the credential file and the body option. The Qwen text is compared in
// full because installed entries are recognised by their form, so a change in option order or
// spacing also touches which entries count as own.
TEST(HookCommandTest, IsTheCurlCommandWithTheCredentialFileAndNoToken)
{
    const AgentHookEnvironment environment = testing::testEnvironment(4512);
    auto qwen = Configuration::hookCommand(AgentActivityIntegration::qwen, std::nullopt, kPath, environment);
    VELMORA_ASSERT_OK(qwen);
    EXPECT_EQ(*qwen, QStringLiteral("/usr/bin/curl --silent --max-time 1 --retry 1 --retry-connrefused --retry-max-time 1 "
                                    "--output /dev/null --noproxy '*' --request POST "
                                    "--header 'Content-Type: application/json' --header @'") + kPath
                         + QStringLiteral("' --data-binary @- 'http://127.0.0.1:4512/v1/agents/qwen/hooks' || true"));

    auto antigravity =
        Configuration::hookCommand(AgentActivityIntegration::antigravity, QStringLiteral("PreToolUse"), kPath, environment);
    VELMORA_ASSERT_OK(antigravity);
    // Only the tail is checked here, as the options in front of the credential path were compared
    // in full for Qwen.
    EXPECT_TRUE(antigravity->contains(QStringLiteral("@'") + kPath + QStringLiteral("' --header 'X-Velmora-Event: PreToolUse' --data-binary @- 'http://127.0.0.1:4512/v1/agents/antigravity/hooks' || true")));

    struct Refusal {
        const char* name;
        AgentActivityIntegration integration;
        std::optional<QString> event;
        QString path;
    };
    // Each row spoils one argument and leaves the others acceptable. The last one differs from the
    // accepted "Stop" in letter case alone, so event names are compared exactly.
    const Refusal refusals[] = {
        {"relative path", AgentActivityIntegration::qwen, std::nullopt, QStringLiteral("qwen.header")},
        {"empty path", AgentActivityIntegration::qwen, std::nullopt, QString()},
        {"line feed in the path", AgentActivityIntegration::qwen, std::nullopt, QStringLiteral("/a\n/b")},
        {"event for another tool", AgentActivityIntegration::qwen, QStringLiteral("Stop"), kPath},
        {"Antigravity without event", AgentActivityIntegration::antigravity, std::nullopt, kPath},
        {"Antigravity with a foreign event", AgentActivityIntegration::antigravity, QStringLiteral("stop"), kPath},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        VELMORA_EXPECT_FAILURE(Configuration::hookCommand(r.integration, r.event, r.path, environment), Failure::invalid);
    }

    // A QA configuration moves every hook URL to its hook port, whether or not it allows setup.
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("qa1");
    qa.hookPort = 45123;
    const AgentHookEnvironment underQA = AgentHookEnvironment::forConfiguration(qa);
    // The port comes from the environment and the path from the integration: hook port 45123
    // replaces 4512 in the URL, while /v1/agents/qwen/hooks stays the same.
    EXPECT_EQ(Configuration::hookURL(AgentActivityIntegration::qwen, underQA),
              QStringLiteral("http://127.0.0.1:45123/v1/agents/qwen/hooks"));
    EXPECT_EQ(Configuration::hookURL(AgentActivityIntegration::qwen, AgentHookEnvironment::forConfiguration(std::nullopt)),
              QStringLiteral("http://127.0.0.1:4512/v1/agents/qwen/hooks"));
}

TEST(HookCommandTest, RecognisesItsOwnEntriesByTheirForm)
{
    const AgentHookEnvironment environment = testing::testEnvironment(4512);
    // The apostrophe and the blank force real shell quoting, so reading the path back has to undo
    // that quoting and not just cut out the text between two quotes.
    const QString odd = QStringLiteral("/home/o'neil/my data/qwen.header");
    auto command = Configuration::hookCommand(AgentActivityIntegration::qwen, std::nullopt, odd, environment);
    VELMORA_ASSERT_OK(command);
    EXPECT_EQ(Configuration::installedCredentialPath(*command), odd);

    const auto entry = [](const QString& type, const QString& text) {
        return boost::json::object{{"type", type.toStdString()}, {"command", text.toStdString()}};
    };
    // This command deliberately keeps kPath, whose file is called qwen.header. It must still count
    // as Qoder's below, so the file name does not decide the owner.
    auto qoder = Configuration::hookCommand(AgentActivityIntegration::qoder, std::nullopt, kPath, environment);
    // What the installers wrote before the commands retried a refused connection.
    const QString earlier = QString(*command).replace(
        QStringLiteral(" --retry 1 --retry-connrefused --retry-max-time 1 --output "), QStringLiteral(" --output "));
    // Guards the replacement above: if the options were reworded and nothing matched, the text
    // would stay the same and the earlier-form case would silently repeat the first one.
    ASSERT_NE(earlier, *command);
    struct Case {
        const char* name;
        boost::json::object entry;
        AgentActivityIntegration integration;
        bool own;
    };
    // Ownership needs the whole form, not a familiar fragment. Dropping one character turns the
    // ending "|| true" into "|| tru" and the entry is no longer own; the same holds for a repeated
    // option, although curl would accept it. The Qwen command under Qoder shows that the
    // integration asked about must match as well.
    const Case cases[] = {
        {"own, odd path", entry(QStringLiteral("command"), *command), AgentActivityIntegration::qwen, true},
        {"own, another credential file", entry(QStringLiteral("command"), *qoder), AgentActivityIntegration::qoder, true},
        {"own, the form before the retry", entry(QStringLiteral("command"), earlier), AgentActivityIntegration::qwen, true},
        {"the retry given twice", entry(QStringLiteral("command"), QString(*command).replace(
             QStringLiteral("--retry 1 "), QStringLiteral("--retry 1 --retry 1 "))), AgentActivityIntegration::qwen, false},
        {"Qwen command under Qoder", entry(QStringLiteral("command"), *command), AgentActivityIntegration::qoder, false},
        {"type with a trailing blank", entry(QStringLiteral("command "), *command), AgentActivityIntegration::qwen, false},
        {"shortened", entry(QStringLiteral("command"), command->chopped(1)), AgentActivityIntegration::qwen, false},
        {"no credential option", entry(QStringLiteral("command"), QStringLiteral("/usr/bin/true")),
         AgentActivityIntegration::qwen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Configuration::isOwnedHookEntry(c.entry, c.integration, environment), c.own);
    }
    boost::json::object withoutType{{"command", command->toStdString()}};
    EXPECT_FALSE(Configuration::isOwnedHookEntry(withoutType, AgentActivityIntegration::qwen, environment));
}

// GoogleTest builds a new fixture for each test, so the request counts below start from an empty
// server and hold for one test alone.
class HookCommandRunTest : public ::testing::Test {
protected:
    testing::TempHome home;
    CaptureServer server;
};

TEST_F(HookCommandRunTest, PostsStandardInputUnchangedWithTheStoredToken)
{
    // A data folder whose path needs quoting.
    AgentHookEnvironment environment = testing::testEnvironment(server.port());
    environment.credentialDirectory = home.filePath(QStringLiteral("it's data/hook-credentials"));
    auto path = HookCredentialFile::store(AgentActivityIntegration::antigravity, testing::kToken, environment);
    VELMORA_ASSERT_OK(path);
    auto command =
        Configuration::hookCommand(AgentActivityIntegration::antigravity, QStringLiteral("Stop"), *path, environment);
    VELMORA_ASSERT_OK(command);
    // The token must travel through the file only. The command text ends up in a tool's settings
    // and in process listings, while the authorization check below proves that curl still found
    // the token.
    EXPECT_FALSE(command->contains(testing::kToken.reveal()));

    const QByteArray payload = "{\"session_id\":\"s-1\",\"text\":\"two\\nlines \\u00e9\"}\n\n";
    const testing::ProcessResult run = testing::runShell(*command, payload);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.standardOutput.isEmpty());

    // Exactly one request also shows that the retry option does not send a delivered payload
    // twice, and it makes first() valid below.
    ASSERT_EQ(server.requests().size(), 1);
    const testing::CapturedRequest& request = server.requests().first();
    EXPECT_EQ(request.requestLine, "POST /v1/agents/antigravity/hooks HTTP/1.1");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + testing::kToken.reveal().toLatin1());
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("x-velmora-event"), "Stop");
    EXPECT_EQ(request.body, payload);
}

TEST_F(HookCommandRunTest, NeverFailsTheAgent)
{
    const AgentHookEnvironment environment = testing::testEnvironment(server.port());
    struct Case {
        const char* name;
        quint16 port;
        bool storeCredential;
    };
    // A listener that is not running, and a credential file that is missing.
    QTcpServer closed;
    // Port 0 lets the system pick a free port; closing the socket again leaves a number on which
    // nothing listens.
    closed.listen(QHostAddress(QHostAddress::LocalHost), 0);
    const quint16 closedPort = closed.serverPort();
    closed.close();
    const Case cases[] = {{"no listener", closedPort, true}, {"no credential file", server.port(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AgentHookEnvironment e = environment;
        e.agentHookPort = c.port;
        if (c.storeCredential) {
            VELMORA_ASSERT_OK(HookCredentialFile::store(AgentActivityIntegration::qwen, testing::kToken, e));
        } else {
            // The case before stored a Qwen credential in the same directory, so the file has to
            // be removed for this one to run without it.
            VELMORA_ASSERT_OK(HookCredentialFile::remove(AgentActivityIntegration::qwen, e));
        }
        // The path is computed, not taken from a store result, because the second case stores
        // nothing. Building the command does not require the file to exist.
        auto command = Configuration::hookCommand(AgentActivityIntegration::qwen, std::nullopt,
                                                  e.credentialPath(AgentActivityIntegration::qwen), e);
        VELMORA_ASSERT_OK(command);
        const testing::ProcessResult run = testing::runShell(*command, "{}");
        ASSERT_TRUE(run.finished);
        // In the first case curl itself fails; the closing "|| true" turns that into exit code 0.
        EXPECT_EQ(run.exitCode, 0);
    }
    // Without its credential file curl still posts, but with no authorization, which the listener refuses.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests().first().headers.contains("authorization"));
}

TEST_F(HookCommandRunTest, AConnectionRefusedAtFirstIsTriedOnceMore)
{
    // The helper chooses the port and passes it in, so the command can only be built inside this
    // callback. A failure to store or build comes back as an empty string, since the callback
    // returns plain text.
    testing::expectARefusedPostToBeTriedAgain(
        [](quint16 port) {
            const AgentHookEnvironment environment = testing::testEnvironment(port);
            auto path = HookCredentialFile::store(AgentActivityIntegration::qwen, testing::kToken, environment);
            if (!path)
                return QString();
            return Configuration::hookCommand(AgentActivityIntegration::qwen, std::nullopt, *path, environment).value_or(QString());
        },
        R"({"session_id":"s-1","hook_event_name":"Stop"})", "POST /v1/agents/qwen/hooks HTTP/1.1");
}

TEST_F(HookCommandRunTest, TheListenerAcceptsTheInstalledCommand)
{
    // Held by a shared pointer that both callbacks copy, so it stays alive for as long as either
    // callback does. The mutex covers both fields, and port 0 means that the listener has not
    // reported yet.
    struct Received {
        std::mutex mutex;
        std::vector<std::pair<AgentActivityEvent, QString>> events;
        quint16 port = 0;
    };
    auto received = std::make_shared<Received>();
    AgentActivityServer listener;
    listener.setOnReady([received](quint16 port) {
        std::lock_guard lock(received->mutex);
        received->port = port;
    });
    listener.setOnAuthenticatedEvent([received](const AgentActivityEvent& event, const RedactedString& token) {
        std::lock_guard lock(received->mutex);
        received->events.emplace_back(event, token.reveal());
    });
    AgentActivityServer::Configuration configuration;
    configuration.tokens.insert(AgentActivityIntegration::qwen, testing::kToken);
    // Zero asks for any free port, which is why the command can be built only after the ready
    // callback has delivered the real number.
    configuration.port = 0;
    configuration.authenticatedEventHandler = listener.onAuthenticatedEvent();
    listener.configure(configuration);
    ASSERT_TRUE(testing::runEventLoopUntil([&] {
        std::lock_guard lock(received->mutex);
        return received->port != 0;
    }));

    AgentHookEnvironment environment = testing::testEnvironment(received->port);
    auto path = HookCredentialFile::store(AgentActivityIntegration::qwen, testing::kToken, environment);
    VELMORA_ASSERT_OK(path);
    auto command = Configuration::hookCommand(AgentActivityIntegration::qwen, std::nullopt, *path, environment);
    VELMORA_ASSERT_OK(command);
    const testing::ProcessResult run = testing::runShell(
        *command, R"({"session_id":"s-1","hook_event_name":"UserPromptSubmit","cwd":"/work/app"})");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);

    // Exit code 0 proves nothing about delivery, because "|| true" hides a failed post. The event
    // loop therefore runs until an event has been recorded.
    ASSERT_TRUE(testing::runEventLoopUntil([&] {
        std::lock_guard lock(received->mutex);
        return !received->events.empty();
    }));
    std::lock_guard lock(received->mutex);
    EXPECT_EQ(received->events[0].first.integration, AgentActivityIntegration::qwen);
    // The project name is taken from the payload's cwd: "/work/app" gives "app".
    EXPECT_EQ(received->events[0].first.projectName, QStringLiteral("app"));
    EXPECT_EQ(received->events[0].second, testing::kToken.reveal());
}

} // namespace
} // namespace velmora
