/*
 * Installs our status line into Claude Code settings held in memory, removes it again, and runs
 * the resulting command in a real shell against a local capture server. install replaces
 * "statusLine" with a shell script whose first line holds the user's earlier status line in
 * Base64; remove reads it back from there. That line is therefore the only backup, and the tests
 * check that it survives a second install and that a damaged one is refused. The credential file
 * must be stored before the command runs, since the command reads its header from it.
 */
#include "VelmoraRelay/claude/claude_status_line_configuration.h"

#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"

#include "activity_hooks/hook_test_support.h"
#include "support/temp_home.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using StatusLine = ClaudeStatusLineConfiguration;
using StatusLineError = ClaudeStatusLineConfiguration::ConfigurationError;
using Failure = AgentActivityConfigurationFailure;

class StatusLineTest : public ::testing::Test {
protected:
    // environment is built from the port of server, so server has to stay declared before it:
    // members are initialized in the order of their declaration, not of this list.
    StatusLineTest() : environment(testing::testEnvironment(server.port())) {}

    QString credential() const { return environment.credentialPath(AgentActivityIntegration::claude); }
    // at and as_string throw when the member is missing or of another kind, so a wrong shape fails
    // the test instead of giving an empty command.
    QString commandOf(const boost::json::object& settings) const
    {
        return QString::fromStdString(std::string(settings.at("statusLine").at("command").as_string()));
    }

    testing::TempHome home;
    testing::CaptureServer server;
    AgentHookEnvironment environment;
};

TEST_F(StatusLineTest, InstallingWithoutAStatusLineAndRemovingAgain)
{
    boost::json::object settings{{"theme", "dark"}};
    VELMORA_ASSERT_OK(StatusLine::install(settings, credential(), environment));
    const auto& member = settings.at("statusLine").as_object();
    EXPECT_EQ(member.size(), 2u);
    EXPECT_EQ(member.at("type"), boost::json::value("command"));
    const QStringList lines = commandOf(settings).split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    // The saved value is JSON: null stands for "there was no status line", which tells remove to
    // delete the member instead of restoring one.
    EXPECT_EQ(lines[0], QStringLiteral("# velmora-statusline-v1:") + QString::fromLatin1(base64Encode("null")));
    EXPECT_EQ(lines[4], QStringLiteral("/usr/bin/printf 'Velmora'"));
    // With "@" curl reads the header from the file, so the settings hold only its path. The next
    // check makes sure that the token's header text is not in the command.
    EXPECT_TRUE(lines[3].contains(QStringLiteral("--header @") + AgentActivityConfiguration::shellQuoted(credential())));
    EXPECT_FALSE(commandOf(settings).contains(QStringLiteral("Bearer")));
    EXPECT_TRUE(StatusLine::isInstalled(settings));

    VELMORA_ASSERT_OK(StatusLine::remove(settings, environment));
    EXPECT_EQ(settings, (boost::json::object{{"theme", "dark"}}));
    // Removing when nothing is installed succeeds, so callers need not check first.
    VELMORA_ASSERT_OK(StatusLine::remove(settings, environment));
}

TEST_F(StatusLineTest, KeepsTheUsersStatusLineAndRestoresIt)
{
    const boost::json::object previous{{"type", "command"}, {"command", "echo \"it's $PWD\""}, {"padding", 2}};
    boost::json::object settings{{"statusLine", previous}};
    VELMORA_ASSERT_OK(StatusLine::install(settings, credential(), environment));
    // Members that are not ours to change, such as the padding, stay beside the new command.
    EXPECT_EQ(settings.at("statusLine").at("padding"), boost::json::value(2));
    const QString first = commandOf(settings);
    // The user's command runs in a shell of its own behind the pipe. Inside single quotes a single
    // quote has to be closed, escaped and reopened, so it's becomes it'\''s.
    EXPECT_TRUE(first.endsWith(QStringLiteral("| /bin/sh -c 'echo \"it'\\''s $PWD\"'")));

    // Again (the same, or another credential file): the saved status line is still the user's.
    VELMORA_ASSERT_OK(StatusLine::install(settings, credential(), environment));
    EXPECT_EQ(commandOf(settings), first);
    const QString moved = home.filePath(QStringLiteral("moved/claude.header"));
    VELMORA_ASSERT_OK(StatusLine::install(settings, moved, environment));
    // The first line is the backup. If the second install had saved the command it found, which is
    // ours, this line would differ and remove would restore our own command.
    EXPECT_EQ(commandOf(settings).section(u'\n', 0, 0), first.section(u'\n', 0, 0));
    EXPECT_NE(commandOf(settings), first);
    EXPECT_EQ(*StatusLine::installedCredentialPath(settings, environment), moved);

    // The user changes the padding while ours is installed. remove takes only the command back
    // from the backup and keeps the newer 4 instead of the saved 2.
    settings["statusLine"].as_object()["padding"] = 4;
    VELMORA_ASSERT_OK(StatusLine::remove(settings, environment));
    EXPECT_EQ(settings.at("statusLine"),
              boost::json::value(boost::json::object{{"type", "command"}, {"command", "echo \"it's $PWD\""}, {"padding", 4}}));
}

TEST_F(StatusLineTest, RefusesDamagedEditedAndUnsupportedStatusLines)
{
    boost::json::object installed{{"statusLine", boost::json::object{{"type", "command"}, {"command", "date"}}}};
    VELMORA_ASSERT_OK(StatusLine::install(installed, credential(), environment));
    const QString command = commandOf(installed);

    const auto withCommand = [](const QString& text) {
        return boost::json::object{{"statusLine", boost::json::object{{"type", "command"}, {"command", text.toStdString()}}}};
    };
    QString badBase64 = command;
    // "!" is not a Base64 character, so the saved line can no longer be decoded.
    badBase64.replace(QStringLiteral("v1:"), QStringLiteral("v1:!!"));
    QString notAnObject = command;
    // "[1]" decodes and parses, but a saved status line has to be an object or null.
    notAnObject.replace(notAnObject.section(u'\n', 0, 0), QStringLiteral("# velmora-statusline-v1:") + QString::fromLatin1(base64Encode("[1]")));
    QString edited = command;
    // The backup is still readable here; one changed digit elsewhere in the command is enough for
    // a refusal, which keeps the user's edit from being overwritten.
    edited.replace(QStringLiteral("--max-time 1"), QStringLiteral("--max-time 2"));
    QString noCredential = command;
    noCredential.replace(QStringLiteral("--header @"), QStringLiteral("--header "));

    struct Case {
        const char* name;
        boost::json::object settings;
        AgentConfigurationError error;
    };
    const Case cases[] = {
        {"not Base64", withCommand(badBase64), StatusLine::error(StatusLineError::damagedBackup)},
        {"saved value not a status line", withCommand(notAnObject), StatusLine::error(StatusLineError::damagedBackup)},
        {"edited command", withCommand(edited), StatusLine::error(StatusLineError::editedCallback)},
        {"credential option removed", withCommand(noCredential), StatusLine::error(StatusLineError::editedCallback)},
        {"another type", {{"statusLine", boost::json::object{{"type", "static"}, {"text", "x"}}}},
         StatusLine::error(StatusLineError::unsupportedStatusLine)},
        {"not an object", {{"statusLine", "date"}}, StatusLine::error(StatusLineError::unsupportedStatusLine)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so that the comparisons with c.settings show that a refused call left
        // the settings untouched.
        boost::json::object settings = c.settings;
        auto installing = StatusLine::install(settings, credential(), environment);
        ASSERT_FALSE(installing);
        EXPECT_EQ(installing.error(), c.error) << installing.error().message.toStdString();
        EXPECT_EQ(settings, c.settings);
        // These status lines are not ours, so there is nothing to remove and no token to look for.
        if (c.error == StatusLine::error(StatusLineError::unsupportedStatusLine))
            continue;
        // Damaged or edited commands still count as installed; true here does not promise that
        // remove will succeed.
        EXPECT_TRUE(StatusLine::isInstalled(settings));
        auto removing = StatusLine::remove(settings, environment);
        ASSERT_FALSE(removing);
        EXPECT_EQ(removing.error(), c.error);
        EXPECT_EQ(settings, c.settings);
        EXPECT_FALSE(StatusLine::installedToken(settings, environment));
    }

    boost::json::object settings;
    // A relative credential path is refused before anything is written, as the empty settings
    // show.
    VELMORA_EXPECT_FAILURE(StatusLine::install(settings, QStringLiteral("relative"), environment), Failure::invalid);
    EXPECT_TRUE(settings.empty());
}

TEST_F(StatusLineTest, TheCommandForwardsTheStatusAndPrintsTheUsersLine)
{
    VELMORA_ASSERT_OK(HookCredentialFile::store(AgentActivityIntegration::claude, testing::kToken, environment));
    // The shell's $(...) drops newlines at the end, so the two here show whether the command
    // passes its input on byte for byte. The user's wc -c must count all 37 bytes, and the server
    // must receive the same.
    const QByteArray status = "{\"session_id\":\"s\",\"rate_limits\":{}}\n\n";
    struct Case {
        const char* name;
        boost::json::object settings;
        QByteArray output;
    };
    const Case cases[] = {
        {"no previous status line", {}, "Velmora"},
        {"previous command sees the same input",
         {{"statusLine", boost::json::object{{"type", "command"}, {"command", "printf 'it'\\''s '; wc -c"}}}},
         "it's " + QByteArray::number(status.size()) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the request of the case before; exactly one is expected for each run.
        server.clear();
        boost::json::object settings = c.settings;
        VELMORA_ASSERT_OK(StatusLine::install(settings, credential(), environment));
        const testing::ProcessResult run = testing::runShell(commandOf(settings), status);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.standardOutput.trimmed(), c.output.trimmed());
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].requestLine, "POST /v1/claude/usage HTTP/1.1");
        EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer " + testing::kToken.reveal().toLatin1());
        EXPECT_EQ(server.requests()[0].body, status);
        EXPECT_EQ(*StatusLine::installedToken(settings, environment), testing::kToken);
    }

    // Without a listener the status line still prints.
    AgentHookEnvironment silent = environment;
    QTcpServer closed;
    // Port 0 lets the system pick a free port. It is read before closing, and after that the
    // command finds nobody listening there.
    closed.listen(QHostAddress(QHostAddress::LocalHost), 0);
    silent.claudeUsagePort = closed.serverPort();
    closed.close();
    boost::json::object settings;
    VELMORA_ASSERT_OK(StatusLine::install(settings, credential(), silent));
    const testing::ProcessResult run = testing::runShell(commandOf(settings), status);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // Compared without trimming: a failed post must add nothing to the printed line.
    EXPECT_EQ(run.standardOutput, "Velmora");
}

TEST(StatusLineDefaultsTest, PostsToTheDefaultUsagePortWhateverPortTheHooksUse)
{
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("qa1");
    // Only the hooks move to this port. The status line must still post to 4511, which the check
    // below looks for.
    qa.hookPort = 45123;
    qa.allowsProviderSetup = true;
    boost::json::object settings;
    VELMORA_ASSERT_OK(StatusLine::install(settings, QStringLiteral("/c/claude.header"), AgentHookEnvironment::forConfiguration(qa)));
    EXPECT_TRUE(QString::fromStdString(std::string(settings.at("statusLine").at("command").as_string()))
                    .contains(QStringLiteral("'http://127.0.0.1:4511/v1/claude/usage'")));
}

} // namespace
} // namespace velmora
