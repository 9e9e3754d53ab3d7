#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/platform/json.h"

#include "activity_hooks/hook_test_support.h"
#include "support/temp_home.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QUrl>

namespace velmora {
namespace {

using Configuration = AgentActivityConfiguration;
using Failure = AgentActivityConfigurationFailure;
using testing::readBytes;

class OpenCodePluginTest : public ::testing::Test {
protected:
    OpenCodePluginTest() : environment(testing::testEnvironment(server.port()))
    {
        plugins = home.filePath(QStringLiteral(".config/opencode/plugins"));
        QDir().mkpath(plugins);
        file = plugins + QStringLiteral("/velmora.js");
    }

    QString credential() const { return environment.credentialPath(AgentActivityIntegration::opencode); }

    // Imports the module under Node, creates the plug-in for a project folder and hands it the
    // events (a JSON array); Node exits once every post has ended.
    testing::ProcessResult drive(const QByteArray& events) const
    {
        const QString driver = home.filePath(QStringLiteral("driver.mjs"));
        const QByteArray script = "import { Velmora } from \"" + QUrl::fromLocalFile(file).toEncoded()
                                  + "\";\n"
                                    "const plugin = await Velmora({ directory: \"/work/app\" });\n"
                                    "for (const event of " + events + ") await plugin.event({ event });\n";
        testing::writeBytes(driver, script);
        return testing::runProgram(QStringLiteral("node"), {driver}, {}, home.path());
    }

    testing::TempHome home;
    testing::CaptureServer server;
    AgentHookEnvironment environment;
    QString plugins;
    QString file;
};

TEST_F(OpenCodePluginTest, WritesTheModuleOnceAndRefusesEdits)
{
    VELMORA_ASSERT_OK(
        Configuration::writeConfiguration(file, AgentActivityIntegration::opencode, testing::kToken, {}, environment));
    const QByteArray module = readBytes(file);
    EXPECT_EQ(testing::modeOf(file), 0600u);
    EXPECT_EQ(module, *Configuration::openCodePluginSource(credential(), environment));
    EXPECT_TRUE(module.startsWith("// Velmora OpenCode activity v1. Generated; reconnect in Velmora to update.\n"));
    EXPECT_TRUE(module.endsWith("};\n"));
    EXPECT_TRUE(module.contains("await fetch(\"" + Configuration::hookURL(AgentActivityIntegration::opencode, environment).toUtf8() + "\""));
    EXPECT_FALSE(module.contains(testing::kToken.reveal().toLatin1()));
    EXPECT_EQ(Configuration::openCodeCredentialPath(QString::fromUtf8(module)), credential());

    // Again, and with another token: the module stays (the token lives in the credential file).
    VELMORA_ASSERT_OK(
        Configuration::writeConfiguration(file, AgentActivityIntegration::opencode, testing::kOtherToken, {}, environment));
    EXPECT_EQ(readBytes(file), module);

    // One character changed, or a module built for another hook port, is not ours.
    QByteArray edited = module;
    edited.replace("pending >= 16", "pending >= 17");
    AgentHookEnvironment otherPort = environment;
    otherPort.agentHookPort = quint16(server.port() + 1);
    for (const QByteArray& foreign : {edited, *Configuration::openCodePluginSource(credential(), otherPort)}) {
        testing::writeBytes(file, foreign);
        VELMORA_EXPECT_FAILURE(Configuration::installOpenCodePlugin(file, credential(), environment), Failure::editedOwned);
        VELMORA_EXPECT_FAILURE(Configuration::installOpenCodePlugin(file, std::nullopt, environment), Failure::editedOwned);
        EXPECT_EQ(readBytes(file), foreign);
    }

    // Removal leaves an empty file, which a later installation may use.
    testing::writeBytes(file, module);
    VELMORA_ASSERT_OK(Configuration::installOpenCodePlugin(file, std::nullopt, environment));
    EXPECT_TRUE(testing::exists(file));
    EXPECT_TRUE(readBytes(file).isEmpty());
    VELMORA_ASSERT_OK(Configuration::installOpenCodePlugin(file, credential(), environment));
    EXPECT_EQ(readBytes(file), module);

    QFile::remove(file);
    VELMORA_ASSERT_OK(Configuration::installOpenCodePlugin(file, std::nullopt, environment));
    EXPECT_FALSE(testing::exists(file));
    VELMORA_EXPECT_FAILURE(Configuration::openCodePluginSource(QStringLiteral("relative"), environment), Failure::invalid);
}

TEST_F(OpenCodePluginTest, TheModuleForwardsSelectedEventsUnderNode)
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        GTEST_SKIP() << "node is not installed";
    testing::writeBytes(home.filePath(QStringLiteral("package.json")), "{\"type\": \"module\"}\n");
    VELMORA_ASSERT_OK(
        Configuration::writeConfiguration(file, AgentActivityIntegration::opencode, testing::kToken, {}, environment));

    const QByteArray longSession(600, 's');
    const testing::ProcessResult run = drive("[\n"
                                             " {\"type\": \"session.idle\", \"properties\": {\"sessionID\": \"s-1\"}},\n"
                                             " {\"type\": \"message.updated\", \"properties\": {\"sessionID\": \"s-1\"}},\n"
                                             " {\"type\": \"session.idle\", \"properties\": {\"sessionID\": \"" + longSession + "\"}},\n"
                                             " {\"type\": \"session.status\", \"properties\": {\"info\": {\"id\": \"s-2\"}, \"status\": {\"type\": \"busy\"}}},\n"
                                             " {\"type\": \"session.error\", \"properties\": {}}\n"
                                             "]");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();

    ASSERT_EQ(server.requests().size(), 2);
    for (const testing::CapturedRequest& request : server.requests()) {
        EXPECT_EQ(request.requestLine, "POST /v1/agents/opencode/hooks HTTP/1.1");
        EXPECT_EQ(request.headers.value("authorization"), "Bearer " + testing::kToken.reveal().toLatin1());
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
    }
    EXPECT_EQ(json::parse(server.requests()[0].body)->as_object(),
              (boost::json::object{{"session_id", "s-1"}, {"hook_event_name", "session.idle"}, {"cwd", "/work/app"}}));
    EXPECT_EQ(json::parse(server.requests()[1].body)->as_object(),
              (boost::json::object{{"session_id", "s-2"},
                                   {"hook_event_name", "session.status"},
                                   {"cwd", "/work/app"},
                                   {"status", "busy"}}));
}

TEST_F(OpenCodePluginTest, TheModuleDropsEventsBeyondSixteenPendingAndWithoutACredential)
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        GTEST_SKIP() << "node is not installed";
    testing::writeBytes(home.filePath(QStringLiteral("package.json")), "{\"type\": \"module\"}\n");
    VELMORA_ASSERT_OK(Configuration::installOpenCodePlugin(file, credential(), environment));

    // Without its credential file the module posts nothing.
    testing::ProcessResult run = drive("[{\"type\": \"session.created\", \"properties\": {\"sessionID\": \"a\"}}]");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(server.requests().isEmpty());

    // Twenty events handed over without waiting: sixteen are queued, the rest dropped.
    VELMORA_ASSERT_OK(HookCredentialFile::store(AgentActivityIntegration::opencode, testing::kToken, environment));
    const QString driver = home.filePath(QStringLiteral("burst.mjs"));
    testing::writeBytes(driver, "import { Velmora } from \"" + QUrl::fromLocalFile(file).toEncoded() + "\";\n"
                                "const plugin = await Velmora({ directory: \"/work/app\" });\n"
                                "const all = [];\n"
                                "for (let i = 0; i < 20; i++) all.push(plugin.event({ event: { type: \"session.idle\", "
                                "properties: { sessionID: `s-${i}` } } }));\n"
                                "await Promise.all(all);\n");
    run = testing::runProgram(QStringLiteral("node"), {driver}, {}, home.path());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    ASSERT_EQ(server.requests().size(), 16);
    // Posted one after another, in event order.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(json::parse(server.requests()[i].body)->at("session_id"), boost::json::value(QStringLiteral("s-%1").arg(i).toStdString()));
}

} // namespace
} // namespace velmora
