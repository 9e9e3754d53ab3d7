#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/platform/json.h"

#include "activity_hooks/hook_test_support.h"
#include "support/temp_home.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Configuration = AgentActivityConfiguration;
using Failure = AgentActivityConfigurationFailure;

boost::json::object parsedFile(const QByteArray& bytes)
{
    json::ParseOptions withComments;
    withComments.allowComments = true;
    withComments.allowTrailingCommas = true;
    auto value = json::parse(bytes, withComments);
    EXPECT_TRUE(value && value->is_object()) << bytes.toStdString();
    return value && value->is_object() ? value->as_object() : boost::json::object();
}

QByteArray serialized(const boost::json::object& object)
{
    return *Configuration::serializedDocument(boost::json::value(object));
}

class CursorHooksTest : public ::testing::Test {
protected:
    CursorHooksTest() : environment(testing::testEnvironment(server.port())) {}

    QString credential(AgentActivityIntegration integration) const { return environment.credentialPath(integration); }

    boost::json::object cursorEntry(const QString& path) const
    {
        return {{"command",
                 Configuration::hookCommand(AgentActivityIntegration::cursor, std::nullopt, path, environment)->toStdString()}};
    }

    Configuration::Result<QByteArray> cursor(const QByteArray& bytes, bool install = true) const
    {
        return Configuration::installCursorHooks(
            bytes, install ? std::optional<QString>(credential(AgentActivityIntegration::cursor)) : std::nullopt, environment);
    }

    Configuration::Result<QByteArray> antigravity(const QByteArray& bytes, bool install = true) const
    {
        return Configuration::installAntigravityHooks(
            bytes, install ? std::optional<QString>(credential(AgentActivityIntegration::antigravity)) : std::nullopt,
            environment);
    }

    testing::TempHome home;
    testing::CaptureServer server;
    AgentHookEnvironment environment;
};

TEST_F(CursorHooksTest, CursorGetsOneEntryPerEventAfterTheUsersEntries)
{
    auto fresh = cursor({});
    VELMORA_ASSERT_OK(fresh);
    const boost::json::object root = parsedFile(*fresh);
    EXPECT_EQ(root.at("version"), boost::json::value(1));
    const auto& hooks = root.at("hooks").as_object();
    EXPECT_EQ(hooks.size(), 7u);
    for (const QString& event : agent_activity_integration::hookEventNames(AgentActivityIntegration::cursor))
        EXPECT_EQ(hooks.at(event.toStdString()), boost::json::value(boost::json::array{cursorEntry(credential(AgentActivityIntegration::cursor))}));

    // A user entry stays first; an entry written for another credential file is refreshed after it.
    const boost::json::object user{{"command", "say done"}};
    const QString old = home.filePath(QStringLiteral("old/cursor.header"));
    const QByteArray mixed = serialized({{"version", 1},
                                         {"hooks", boost::json::object{{"stop", boost::json::array{cursorEntry(old), user}},
                                                                       {"custom", boost::json::array{cursorEntry(old)}},
                                                                       {"empty", boost::json::array{}}}}});
    auto updated = cursor(mixed);
    VELMORA_ASSERT_OK(updated);
    const boost::json::object updatedRoot = parsedFile(*updated);
    const auto& updatedHooks = updatedRoot.at("hooks").as_object();
    EXPECT_EQ(updatedHooks.at("stop"),
              boost::json::value(boost::json::array{user, cursorEntry(credential(AgentActivityIntegration::cursor))}));
    EXPECT_FALSE(updatedHooks.contains("custom"));
    EXPECT_FALSE(updatedHooks.contains("empty"));

    // Installing again changes nothing; removal leaves the user's entry, "version" and "hooks".
    EXPECT_EQ(*cursor(*updated), *updated);
    auto removed = cursor(*updated, false);
    VELMORA_ASSERT_OK(removed);
    EXPECT_EQ(parsedFile(*removed),
              (boost::json::object{{"version", 1}, {"hooks", boost::json::object{{"stop", boost::json::array{user}}}}}));
}

TEST_F(CursorHooksTest, RefusesWhatItDidNotWrite)
{
    boost::json::object withTimeout = cursorEntry(credential(AgentActivityIntegration::cursor));
    withTimeout["timeout"] = 2;
    const QString command = QString::fromStdString(
        std::string(cursorEntry(credential(AgentActivityIntegration::cursor)).at("command").as_string()));
    const boost::json::object tokenInCommand{
        {"command", QStringLiteral("/usr/bin/curl --header 'Authorization: Bearer %1' %2")
                        .arg(QString(63, u'a'), Configuration::hookURL(AgentActivityIntegration::cursor, environment))
                        .toStdString()}};
    struct Case {
        const char* name;
        QByteArray bytes;
        Failure failure;
    };
    const Case cases[] = {
        {"own entry with a timeout", serialized({{"hooks", boost::json::object{{"stop", boost::json::array{withTimeout}}}}}),
         Failure::editedOwned},
        {"entry at the listener without a credential file",
         serialized({{"hooks", boost::json::object{{"stop", boost::json::array{tokenInCommand}}}}}), Failure::editedOwned},
        {"version 2", "{\"version\": 2}", Failure::unsupportedFormat},
        {"hooks not an object", "{\"hooks\": []}", Failure::invalid},
        {"event not a list of objects", "{\"hooks\": {\"stop\": {}}}", Failure::invalid},
        {"no object at the top", "[]", Failure::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VELMORA_EXPECT_FAILURE(cursor(c.bytes), c.failure);
    }
    EXPECT_TRUE(cursor("{}"));
}

TEST_F(CursorHooksTest, AntigravityOwnsOneGroupUnderTheHookNamespace)
{
    const QByteArray others = "{\n  // groups of other tools\n  \"other\": {\"Stop\": []}\n}\n";
    auto installed = antigravity(others);
    VELMORA_ASSERT_OK(installed);
    EXPECT_TRUE(installed->startsWith("{\n  // groups of other tools\n  \"other\": {\"Stop\": []}"));
    const boost::json::object root = parsedFile(*installed);
    const auto expected = Configuration::antigravityHookGroup(credential(AgentActivityIntegration::antigravity), environment);
    VELMORA_ASSERT_OK(expected);
    EXPECT_EQ(root.at("velmora"), boost::json::value(*expected));
    EXPECT_EQ(expected->size(), 6u);
    EXPECT_FALSE(expected->contains("enabled"));
    EXPECT_TRUE(expected->at("PreToolUse").at(0).as_object().contains("hooks"));
    EXPECT_EQ(expected->at("Stop").at(0).at("timeout"), boost::json::value(2));
    EXPECT_EQ(*antigravity(*installed), *installed);

    // The user's switch is kept; a group switched off refuses updates but not removal.
    boost::json::object enabled = *expected;
    enabled["enabled"] = true;
    auto kept = antigravity(serialized({{"velmora", enabled}}));
    VELMORA_ASSERT_OK(kept);
    EXPECT_EQ(parsedFile(*kept).at("velmora").at("enabled"), boost::json::value(true));
    boost::json::object disabled = *expected;
    disabled["enabled"] = false;
    VELMORA_EXPECT_FAILURE(antigravity(serialized({{"velmora", disabled}})), Failure::disabled);
    auto removed = antigravity(serialized({{"velmora", disabled}, {"other", 1}}), false);
    VELMORA_ASSERT_OK(removed);
    EXPECT_EQ(parsedFile(*removed), (boost::json::object{{"other", 1}}));

    // Anything else under our name is somebody's edit.
    boost::json::object numberSwitch = *expected;
    numberSwitch["enabled"] = 1;
    boost::json::object extraEvent = *expected;
    extraEvent["Notification"] = boost::json::array{};
    boost::json::object otherTimeout = *expected;
    otherTimeout["Stop"].as_array()[0].as_object()["timeout"] = 5;
    for (const auto& group : {boost::json::value(numberSwitch), boost::json::value(extraEvent),
                              boost::json::value(otherTimeout), boost::json::value("text")}) {
        SCOPED_TRACE(boost::json::serialize(group));
        VELMORA_EXPECT_FAILURE(antigravity(serialized({{"velmora", group}})), Failure::editedOwned);
        VELMORA_EXPECT_FAILURE(antigravity(serialized({{"velmora", group}}), false), Failure::editedOwned);
    }
}

TEST_F(CursorHooksTest, TheInstalledAntigravityCommandNamesItsEvent)
{
    const QString file = home.filePath(QStringLiteral(".gemini/config/hooks.json"));
    QDir().mkpath(QFileInfo(file).path());
    VELMORA_ASSERT_OK(
        Configuration::writeConfiguration(file, AgentActivityIntegration::antigravity, testing::kToken, {}, environment));
    const boost::json::object root = parsedFile(testing::readBytes(file));
    const QString command =
        QString::fromStdString(std::string(root.at("velmora").at("PostToolUse").at(0).at("hooks").at(0).at("command").as_string()));
    const testing::ProcessResult run = testing::runShell(command, "{\"conversation_id\":\"c\"}");
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].headers.value("x-velmora-event"), "PostToolUse");
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer " + testing::kToken.reveal().toLatin1());
    EXPECT_EQ(server.requests()[0].body, "{\"conversation_id\":\"c\"}");
}

} // namespace
} // namespace velmora
