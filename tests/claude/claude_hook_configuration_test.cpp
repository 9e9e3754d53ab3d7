/*
 * Checks how Claude's settings.json is edited: installing adds hook entries, a status line and a
 * plug-in to it in one write and stores the token in a separate credential file, and removal takes
 * the same parts out again. Most tests write a settings file, run install() or remove() on the
 * temporary folder, and compare the bytes, mode or inode afterwards. Expected entries come from
 * the same functions the installer uses, built for an environment whose port is that of a local
 * capture server, so an installed command can also be run and its request inspected. Around this
 * lie the refusals, leftovers of interrupted edits, the port mapping and Claude's own list of
 * known marketplaces.
 */
#include "VelmoraRelay/claude/claude_hook_configuration.h"

#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/activity_hooks/jsonc_document.h"
#include "VelmoraRelay/claude/claude_hook_server.h"
#include "VelmoraRelay/claude/claude_status_line_configuration.h"
#include "VelmoraRelay/claude/claude_usage_plugin_configuration.h"
#include "VelmoraRelay/platform/json.h"

#include "activity_hooks/hook_test_support.h"
#include "support/temp_home.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmora {
namespace {

using Hooks = ClaudeHookConfiguration;
using Error = ClaudeHookConfiguration::ConfigurationError;
using Failure = AgentActivityConfigurationFailure;
using testing::readBytes;
using testing::writeBytes;

// A file that is no JSON object is recorded as a failure without ending the test; the empty object
// returned then makes later lookups with at() throw.
boost::json::object parsedFile(const QByteArray& bytes)
{
    auto value = json::parse(bytes);
    EXPECT_TRUE(value && value->is_object()) << bytes.toStdString();
    return value && value->is_object() ? value->as_object() : boost::json::object();
}

// Goes through the configuration's own serializer, so the result can be compared byte for byte
// with what an install writes to a new file.
QByteArray serialized(const boost::json::object& object)
{
    return *AgentActivityConfiguration::serializedDocument(boost::json::value(object));
}

class ClaudeHooksTest : public ::testing::Test {
protected:
    // server is declared before environment and therefore already has its port when the
    // environment is built from it.
    ClaudeHooksTest() : environment(testing::testEnvironment(server.port()))
    {
        folder = home.filePath(QStringLiteral(".claude"));
        QDir().mkpath(folder);
        settingsFile = folder + QStringLiteral("/settings.json");
    }

    // The entry depends on the credential's path and the environment, not on the token, so it
    // stays the same when the token changes.
    boost::json::object ownEntry() const
    {
        return *Hooks::hookEntry(environment.credentialPath(AgentActivityIntegration::claude), environment);
    }
    // A group of ours holds nothing but its hooks list; with any further key, such as a matcher,
    // it counts as edited.
    boost::json::object ownGroup() const { return {{"hooks", boost::json::array{ownEntry()}}}; }
    Hooks::Result<void> install(const RedactedString& token = testing::kToken) const
    {
        return Hooks::install(folder, token, environment);
    }
    // An absent token is what turns configure() into a removal. The ledger flag is left at its
    // default here, so a settings file that ends up empty is kept.
    Hooks::Result<void> remove() const { return Hooks::configure(folder, std::nullopt, environment); }
    // A removal from a settings file the ledger says this system created.
    Hooks::Result<void> removeCreated() const { return Hooks::configure(folder, std::nullopt, environment, {}, true); }

    testing::TempHome home;
    testing::CaptureServer server;
    AgentHookEnvironment environment;
    QString folder;
    QString settingsFile;
};

TEST_F(ClaudeHooksTest, InstallsHooksStatusLineAndPluginInOneWrite)
{
    VELMORA_ASSERT_OK(install());
    const QByteArray written = readBytes(settingsFile);
    // A settings file made by the install is private to its owner, whereas one that already exists
    // keeps its mode, as the 0644 cases further down show.
    EXPECT_EQ(testing::modeOf(settingsFile), 0600u);
    const boost::json::object settings = parsedFile(written);
    EXPECT_EQ(serialized(settings), written);
    // The token belongs in the credential file alone. This is also what lets a later install with
    // another token leave the settings untouched.
    EXPECT_FALSE(written.contains(testing::kToken.reveal().toLatin1()));

    const auto& hooks = settings.at("hooks").as_object();
    // The loop below follows the installer's own event list and would not notice an event dropped
    // from it; the fixed count does.
    EXPECT_EQ(hooks.size(), 15u);
    for (const QString& event : Hooks::installedHookEvents())
        EXPECT_EQ(hooks.at(event.toStdString()), boost::json::value(boost::json::array{ownGroup()})) << event.toStdString();
    EXPECT_TRUE(ClaudeStatusLineConfiguration::isInstalled(settings));
    EXPECT_EQ(settings.at("enabledPlugins"), boost::json::value(boost::json::object{{"usage@velmora-local", true}}));
    EXPECT_TRUE(settings.at("extraKnownMarketplaces").as_object().contains("velmora-local"));
    EXPECT_TRUE(testing::exists(folder + QStringLiteral("/velmora-usage/plugin/hooks/register.js")));
    EXPECT_EQ(HookCredentialFile::readToken(environment.credentialPath(AgentActivityIntegration::claude)), testing::kToken);

    EXPECT_TRUE(*Hooks::isInstalled(folder, environment));
    EXPECT_TRUE(Hooks::hasInstalledCallbacks(folder, environment));

    // Installing again, also with another token, leaves the file alone; the credential follows.
    struct stat before {};
    ::stat(QFile::encodeName(settingsFile).constData(), &before);
    VELMORA_ASSERT_OK(install());
    VELMORA_ASSERT_OK(install(testing::kOtherToken));
    struct stat after {};
    ::stat(QFile::encodeName(settingsFile).constData(), &after);
    // Saving by replacing the file would normally give it a new inode, so an equal number together
    // with equal bytes shows that nothing was written.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(readBytes(settingsFile), written);
    EXPECT_EQ(HookCredentialFile::readToken(environment.credentialPath(AgentActivityIntegration::claude)),
              testing::kOtherToken);

    // Removal takes all of it out again; the file it created holds nothing else and goes.
    VELMORA_ASSERT_OK(removeCreated());
    // Once the entries, status line and plug-in are out, an empty object remains, and the ledger
    // flag given by removeCreated() allows the file itself to be deleted.
    EXPECT_FALSE(testing::exists(settingsFile));
    EXPECT_FALSE(testing::exists(folder + QStringLiteral("/velmora-usage")));
    EXPECT_FALSE(*Hooks::isInstalled(folder, environment));
}

TEST_F(ClaudeHooksTest, TheInstalledHookPostsToTheClaudeListener)
{
    VELMORA_ASSERT_OK(install());
    const auto settings = parsedFile(readBytes(settingsFile));
    // Follows Stop, its first group and that group's first hook to the command, exactly as it
    // would be run from the settings.
    const QString command = QString::fromStdString(
        std::string(settings.at("hooks").at("Stop").at(0).at("hooks").at(0).at("command").as_string()));
    const QByteArray payload = R"({"session_id":"abc","hook_event_name":"Stop","cwd":"/work"})";
    const testing::ProcessResult run = testing::runShell(command, payload);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.standardError.isEmpty());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].requestLine, "POST /v1/claude/hooks HTTP/1.1");
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer " + testing::kToken.reveal().toLatin1());
    // The payload given on standard input must arrive unchanged as the request body, while the
    // token, which the settings do not contain, comes from the credential file.
    EXPECT_EQ(server.requests()[0].body, payload);
}

TEST_F(ClaudeHooksTest, AHookPostRefusedAtFirstIsTriedOnceMore)
{
    // The entry keeps Claude's own limit on the hook, which the retry ends well within.
    EXPECT_EQ(ownEntry().at("timeout"), boost::json::value(2));
    testing::expectARefusedPostToBeTriedAgain(
        [this](quint16 port) {
            // Works on a copy, because the port is chosen by the helper and the fixture's
            // environment must keep pointing at the capture server.
            AgentHookEnvironment refusing = environment;
            refusing.claudeHookPort = port;
            auto path = HookCredentialFile::store(AgentActivityIntegration::claude, testing::kToken, refusing);
            if (!path)
                return QString();
            auto entry = Hooks::hookEntry(*path, refusing);
            // An empty command tells the helper that the credential or the entry could not be
            // made.
            return entry ? QString::fromStdString(std::string(entry->at("command").as_string())) : QString();
        },
        R"({"session_id":"abc","hook_event_name":"Stop","cwd":"/work"})", "POST /v1/claude/hooks HTTP/1.1");
}

TEST_F(ClaudeHooksTest, ForeignGroupsAndEntriesSurvive)
{
    const boost::json::object foreignEntry{{"type", "command"}, {"command", "notify-send tool"}};
    const boost::json::object foreignGroup{{"matcher", "Bash"}, {"hooks", boost::json::array{foreignEntry}}};
    // This older form is built from a token directly. Using a token other than the installed one
    // shows that it is recognised as ours whichever token it carries.
    const boost::json::object legacy = Hooks::legacyHookEntry(testing::kOtherToken.reveal(), environment);
    // What the installer wrote before the hook retried a refused connection.
    boost::json::object earlier = ownEntry();
    earlier["command"] = QString::fromStdString(std::string(earlier.at("command").as_string()))
                             .replace(QStringLiteral(" --retry 1 --retry-connrefused --retry-max-time 1 "), QStringLiteral(" "))
                             .toStdString();
    // Guards the test itself: if the retry options were spelled differently, the replacement would
    // do nothing and earlier would just be the current entry.
    ASSERT_NE(earlier, ownEntry());
    // Differs from our own entry in its port alone; the credential path is the same.
    const boost::json::object qaPortEntry =
        *Hooks::hookEntry(environment.credentialPath(AgentActivityIntegration::claude), [&] {
            AgentHookEnvironment other = environment;
            other.claudeHookPort = 45194;
            return other;
        }());
    writeBytes(settingsFile,
               serialized({{"model", "opus"},
                           {"hooks", boost::json::object{
                                         {"PreToolUse", boost::json::array{foreignGroup}},
                                         {"Stop", boost::json::array{boost::json::object{{"hooks", boost::json::array{foreignEntry, legacy}}}}},
                                         {"Custom", boost::json::array{boost::json::object{{"hooks", boost::json::array{legacy, earlier}}}}},
                                         {"Notification", boost::json::array{boost::json::object{{"hooks", boost::json::array{qaPortEntry}}}}},
                                     }}}),
               0644);
    VELMORA_ASSERT_OK(install());
    const auto installed = parsedFile(readBytes(settingsFile));
    EXPECT_EQ(installed.at("model"), boost::json::value("opus"));
    EXPECT_EQ(testing::modeOf(settingsFile), 0644u);
    const auto& hooks = installed.at("hooks").as_object();
    // Foreign groups keep their place and ours is appended after them, so PreToolUse goes from one
    // group to two.
    EXPECT_EQ(hooks.at("PreToolUse"), boost::json::value(boost::json::array{foreignGroup, ownGroup()}));
    // The group is shared, so just the legacy entry leaves it. The foreign entry stays behind, and
    // the new entry gets a group of its own instead of joining that one.
    EXPECT_EQ(hooks.at("Stop"), boost::json::value(boost::json::array{
                                    boost::json::object{{"hooks", boost::json::array{foreignEntry}}}, ownGroup()}));
    // Both entries here were old ones of ours. Taking them out empties the group, then the event's
    // list, and finally the event key goes too.
    EXPECT_FALSE(hooks.contains("Custom"));
    // An entry for another port is somebody else's.
    EXPECT_EQ(hooks.at("Notification").at(0), boost::json::value(boost::json::object{{"hooks", boost::json::array{qaPortEntry}}}));

    VELMORA_ASSERT_OK(remove());
    const auto removed = parsedFile(readBytes(settingsFile));
    // The result is not the file as it was before the install: the legacy and earlier entries stay
    // gone, and what is left is the foreign content.
    EXPECT_EQ(removed.at("hooks"),
              boost::json::value(boost::json::object{
                  {"PreToolUse", boost::json::array{foreignGroup}},
                  {"Stop", boost::json::array{boost::json::object{{"hooks", boost::json::array{foreignEntry}}}}},
                  {"Notification", boost::json::array{boost::json::object{{"hooks", boost::json::array{qaPortEntry}}}}},
              }));
}

TEST_F(ClaudeHooksTest, RefusesAndLeavesTheFileUnchanged)
{
    // Same command as ours but with timeout 5 in place of 2. It is too close to ours to be foreign
    // and no longer equal to it, so the edit is refused instead of discarding the user's change.
    boost::json::object longerTimeout = ownEntry();
    longerTimeout["timeout"] = 5;
    boost::json::object groupWithMatcher = ownGroup();
    groupWithMatcher["matcher"] = "*";
    // A command that merely names the endpoint is not deleted as ours either; it blocks the
    // install with the same error.
    const boost::json::object mentionsEndpoint{
        {"type", "command"}, {"command", ("echo " + Hooks::hookURL(environment)).toStdString()}};
    const auto withStop = [](const boost::json::value& groups) {
        return serialized({{"hooks", boost::json::object{{"Stop", groups}}}});
    };
    // install selects the operation: true runs install(), false runs remove().
    struct Case {
        const char* name;
        QByteArray bytes;
        bool install;
        AgentConfigurationError error;
    };
    // The number 1 for allowManagedHooksOnly counts as switched on, unlike the text "true" tried
    // after the loop. In the last case 1,048,576 filler bytes plus 9 bytes of JSON around them
    // make 1,048,585, just over the limit.
    const Case cases[] = {
        {"own entry with timeout 5", withStop(boost::json::array{boost::json::object{{"hooks", boost::json::array{longerTimeout}}}}),
         false, AgentConfigurationError::failure(Failure::editedOwned)},
        {"own group with a matcher", withStop(boost::json::array{groupWithMatcher}), true,
         AgentConfigurationError::failure(Failure::editedOwned)},
        {"foreign entry naming the endpoint",
         withStop(boost::json::array{boost::json::object{{"hooks", boost::json::array{mentionsEndpoint}}}}), true,
         AgentConfigurationError::failure(Failure::editedOwned)},
        {"hooks switched off", "{\"disableAllHooks\": true}", true, Hooks::error(Error::hooksDisabled)},
        {"managed hooks only", "{\"allowManagedHooksOnly\": 1}", true, Hooks::error(Error::managedHooksOnly)},
        {"hooks as a list", "{\"hooks\": []}", true, Hooks::error(Error::invalidSettings)},
        {"event not a list", "{\"hooks\": {\"Stop\": {}}}", true, Hooks::error(Error::invalidSettings)},
        {"empty group", "{\"hooks\": {\"Stop\": [{}]}}", false, Hooks::error(Error::invalidSettings)},
        {"not an object", "[1]", true, AgentConfigurationError::failure(Failure::invalid)},
        {"string hooks", "{\"hooks\": \"x\"}", true, Hooks::error(Error::invalidSettings)},
        {"unreadable JSON", "{\"a\": ", true, AgentConfigurationError::failure(Failure::invalid)},
        {"over 1 MiB", "{\"a\": \"" + QByteArray(1'048'576, 'x') + "\"}", true,
         AgentConfigurationError::failure(Failure::tooLarge)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(settingsFile, c.bytes, 0644);
        auto result = c.install ? install() : remove();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error) << result.error().message.toStdString();
        EXPECT_EQ(readBytes(settingsFile), c.bytes);
        // A refusal must leave no half-finished install behind, so the plug-in folder may not
        // exist either.
        EXPECT_FALSE(testing::exists(folder + QStringLiteral("/velmora-usage")));
    }

    // Switched-off hooks do not block a removal; a text "true" blocks nothing.
    writeBytes(settingsFile, "{\"disableAllHooks\": \"true\"}");
    VELMORA_ASSERT_OK(install());
    writeBytes(settingsFile, "{\"disableAllHooks\": true}");
    VELMORA_ASSERT_OK(remove());

    // A malformed token is refused before the file is read.
    QFile::remove(settingsFile);
    // The settings file was deleted first, so its absence afterwards shows that the refused token
    // did not cause one to be written.
    auto bad = Hooks::install(folder, RedactedString(QString(63, u'a')), environment);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), Hooks::error(Error::invalidSettings));
    EXPECT_FALSE(testing::exists(settingsFile));
    // Nothing to remove from a folder without settings.
    VELMORA_ASSERT_OK(remove());
    EXPECT_FALSE(testing::exists(settingsFile));
}

TEST_F(ClaudeHooksTest, AUsersSettingsFileKeepsExistingWhenOurHooksGo)
{
    // The user's own file, even one that holds nothing, and whether or not the ledger knows.
    for (const QByteArray& before : {QByteArray("{}"), QByteArray("{}\n"), QByteArray("{\n}\n")}) {
        SCOPED_TRACE(before.toStdString());
        writeBytes(settingsFile, before, 0644);
        VELMORA_ASSERT_OK(install());
        // After this removal the settings hold an empty object, the same state in which
        // removeCreated() deletes the file. Without the ledger flag it has to stay.
        VELMORA_ASSERT_OK(remove());
        ASSERT_TRUE(testing::exists(settingsFile));
        // Parsed instead of compared as bytes: the object must be empty again, but its whitespace
        // may differ from the original.
        auto parsed = json::parse(readBytes(settingsFile));
        ASSERT_TRUE(parsed && parsed->is_object());
        EXPECT_TRUE(parsed->as_object().empty()) << readBytes(settingsFile).toStdString();
        EXPECT_FALSE(*Hooks::isInstalled(folder, environment));
    }
}

TEST_F(ClaudeHooksTest, RefusesToInstallWhereClaudeCannotReadTheFileAndStillRemoves)
{
    // Claude Code reads settings.json as strict JSON: with a comment or a trailing comma it ignores
    // the whole file, so hooks installed there would never run.
    const QByteArray unreadable[] = {
        "{\n  // my Claude settings\n  \"model\": \"opus\"\n}\n",
        "{\"model\": \"opus\", \"permissions\": {\"allow\": [\"Bash\"],}}",
    };
    for (const QByteArray& source : unreadable) {
        SCOPED_TRACE(source.toStdString());
        writeBytes(settingsFile, source, 0644);
        auto refused = install();
        ASSERT_FALSE(refused);
        // The second source has a trailing comma and no comment at all, yet gets the same error,
        // since strict JSON rejects both.
        EXPECT_EQ(refused.error(), Hooks::error(Error::commentsUnreadable));
        EXPECT_TRUE(refused.error().message.contains(QStringLiteral("cannot read comments")));
        EXPECT_EQ(readBytes(settingsFile), source);
        EXPECT_FALSE(testing::exists(folder + QStringLiteral("/velmora-usage")));
    }

    // Comments the user added after the install do not stop the removal, and survive it: the file
    // comes back byte for byte.
    const QByteArray source = "{\n  \"model\": \"opus\",\n  \"permissions\": {\"allow\": [\"Bash\"]}\n}\n";
    writeBytes(settingsFile, source, 0644);
    // Replacing a file loses its extended attributes unless they are copied over, so this one is
    // set now and looked for after the install and the removal.
    ASSERT_TRUE(testing::setAttribute(settingsFile, "user.origin", "claude"));
    VELMORA_ASSERT_OK(install());
    QByteArray installed = readBytes(settingsFile);
    // New members go after the user's last one, which needs a comma behind "permissions". Removal
    // has to take that comma out again for the bytes to match.
    EXPECT_TRUE(installed.startsWith("{\n  \"model\": \"opus\",\n  \"permissions\": {\"allow\": [\"Bash\"]},\n"));
    // Offset 2 is just behind the opening brace and its line break, so the comment lands before
    // "model" and outside everything the install added.
    installed.insert(2, "// my Claude settings\n  ");
    writeBytes(settingsFile, installed, 0644);
    VELMORA_ASSERT_OK(remove());
    QByteArray expected = source;
    expected.insert(2, "// my Claude settings\n  ");
    EXPECT_EQ(readBytes(settingsFile), expected);
    EXPECT_EQ(testing::attribute(settingsFile, "user.origin"), "claude");
    EXPECT_EQ(testing::modeOf(settingsFile), 0644u);
}

TEST_F(ClaudeHooksTest, RemovalLeavesFilesWithNothingOfOursAlone)
{
    // Even an empty "hooks" object stays: removal tidies up after its own entries and not after
    // containers it finds already empty.
    const QByteArray untouched[] = {
        "{ \"disableAllHooks\": true }",
        "{\"hooks\": {}}",
        "{\n  \"hooks\": {\"Stop\": [{\"hooks\": [{\"type\": \"command\", \"command\": \"say done\"}]}]}\n}",
    };
    for (const QByteArray& bytes : untouched) {
        SCOPED_TRACE(bytes.toStdString());
        writeBytes(settingsFile, bytes);
        struct stat before {};
        ::stat(QFile::encodeName(settingsFile).constData(), &before);
        VELMORA_ASSERT_OK(remove());
        struct stat after {};
        ::stat(QFile::encodeName(settingsFile).constData(), &after);
        EXPECT_EQ(readBytes(settingsFile), bytes);
        EXPECT_EQ(before.st_ino, after.st_ino);
    }

    // Text that is no JSON with comments is refused, whether installing or removing.
    writeBytes(settingsFile, "{ // c\n ,\n}");
    // The comment is not the problem here but the comma with no member before it, so both
    // operations report invalid and not commentsUnreadable.
    VELMORA_EXPECT_FAILURE(install(), Failure::invalid);
    VELMORA_EXPECT_FAILURE(remove(), Failure::invalid);
    EXPECT_EQ(readBytes(settingsFile), "{ // c\n ,\n}");
}

TEST_F(ClaudeHooksTest, TheNextEditRemovesWhatAKilledEditLeftInTheFolder)
{
    // Leftovers are told by their names: a known prefix followed by a UUID, for a half-written
    // settings copy and for a half-filled plug-in folder.
    const QString copy = folder + QStringLiteral("/.velmora-0A1B2C3D-0000-4000-8000-000000000000");
    const QString staging = folder + QStringLiteral("/.velmora-usage-0A1B2C3D-0000-4000-8000-000000000001");
    writeBytes(copy, "{\"hooks\": ");
    QDir().mkpath(staging + QStringLiteral("/plugin/hooks"));
    writeBytes(staging + QStringLiteral("/plugin/hooks/register.js"), "half");
    // Shares the prefix of the staging folder but ends in a word instead of a UUID, so it belongs
    // to the user and must survive.
    const QString unrelated = folder + QStringLiteral("/.velmora-usage-notes");
    QDir().mkpath(unrelated);

    VELMORA_ASSERT_OK(install());
    EXPECT_FALSE(testing::exists(copy));
    EXPECT_FALSE(testing::exists(staging));
    EXPECT_TRUE(testing::exists(unrelated));
    EXPECT_TRUE(Hooks::hasInstalledCallbacks(folder, environment));
}

TEST_F(ClaudeHooksTest, CallbacksAreCompleteOnlyWithBothEventsAndTheStatusLine)
{
    EXPECT_FALSE(Hooks::hasInstalledCallbacks(folder, environment));
    VELMORA_ASSERT_OK(install());
    // Kept as the complete version. Each variant below is a fresh copy lacking one part, so a
    // false answer can be put down to that part.
    auto settings = parsedFile(readBytes(settingsFile));

    auto onlyStop = settings;
    onlyStop["hooks"].as_object().erase("UserPromptSubmit");
    writeBytes(settingsFile, serialized(onlyStop));
    EXPECT_FALSE(Hooks::hasInstalledCallbacks(folder, environment));

    auto noStatusLine = settings;
    noStatusLine.erase("statusLine");
    writeBytes(settingsFile, serialized(noStatusLine));
    EXPECT_FALSE(Hooks::hasInstalledCallbacks(folder, environment));

    writeBytes(settingsFile, "{ damaged");
    EXPECT_FALSE(Hooks::hasInstalledCallbacks(folder, environment));
    // There is no dereference here: for a damaged file the result itself holds an error, whereas
    // elsewhere *isInstalled() reads a plain yes or no.
    EXPECT_FALSE(Hooks::isInstalled(folder, environment));
}

TEST_F(ClaudeHooksTest, TheDispatcherHandsClaudeToThisEditor)
{
    // The dispatcher is given the settings file's path, while the checks on Hooks take the folder
    // around it; both must end up at the same file.
    VELMORA_ASSERT_OK(AgentActivityConfiguration::writeConfiguration(settingsFile, AgentActivityIntegration::claude,
                                                                     testing::kToken, Hooks::configurationWriter(environment),
                                                                     environment));
    EXPECT_TRUE(Hooks::hasInstalledCallbacks(folder, environment));
    VELMORA_ASSERT_OK(AgentActivityConfiguration::writeConfiguration(settingsFile, AgentActivityIntegration::claude,
                                                                     std::nullopt, Hooks::configurationWriter(environment),
                                                                     environment));
    EXPECT_FALSE(*Hooks::isInstalled(folder, environment));
}

TEST(ClaudeHookPortTest, FollowsTheClaudeListenersPort)
{
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("qa1");
    qa.hookPort = 45123;
    // The hook port must equal the listener's whether or not provider setup is allowed; if the two
    // differed, hooks would post to a port where the listener is not waiting.
    for (bool allowsSetup : {false, true}) {
        qa.allowsProviderSetup = allowsSetup;
        EXPECT_EQ(AgentHookEnvironment::forConfiguration(qa).claudeHookPort, ClaudeHookServer::claudePort(qa));
    }
    EXPECT_EQ(AgentHookEnvironment::forConfiguration(std::nullopt).claudeHookPort,
              ClaudeHookServer::claudePort(std::nullopt));
    EXPECT_EQ(Hooks::hookURL(AgentHookEnvironment::forConfiguration(std::nullopt)),
              QStringLiteral("http://127.0.0.1:4511/v1/claude/hooks"));
}

// Claude Code records every marketplace it meets in "plugins/known_marketplaces.json" and warns at
// each start about one whose settings entry is gone: removal takes out the record of ours, only it.
TEST_F(ClaudeHooksTest, RemovalForgetsOnlyOurKnownMarketplace)
{
    const QString known = folder + QStringLiteral("/plugins/known_marketplaces.json");
    const QString ours = folder + QStringLiteral("/velmora-usage");
    // The two numbers in "sizes" are bait: parsed and written again, 1.0 may lose its form and the
    // 30-digit integer exceeds 64 bits, so just an edit of the text keeps them.
    const QByteArray other = "  \"team-tools\": {\n"
                             "    \"source\": {\n"
                             "      \"source\": \"github\",\n"
                             "      \"repo\": \"example/tools\"\n"
                             "    },\n"
                             "    \"installLocation\": \"/x/marketplaces/team-tools\",\n"
                             "    \"lastUpdated\": \"2026-01-01T00:00:00.000Z\",\n"
                             "    \"sizes\": [1.0, 123456789012345678901234567890]\n"
                             "  }";
    // Both the source path and the install location name our plug-in folder. The name
    // velmora-local alone does not make a record ours.
    const QByteArray entry = "  \"velmora-local\": {\n"
                             "    \"source\": {\n"
                             "      \"source\": \"directory\",\n"
                             "      \"path\": \"" + ours.toUtf8() + "\"\n"
                             "    },\n"
                             "    \"installLocation\": \"" + ours.toUtf8() + "\",\n"
                             "    \"lastUpdated\": \"2026-12-16T23:31:03.978Z\",\n"
                             "    \"autoUpdate\": true\n"
                             "  }";
    // An empty after means that the file must keep its exact bytes.
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;
    };
    // In "pointing elsewhere" the replaced text ends in a quote and a line break, so it matches
    // the source path but not installLocation, where a comma follows the quote. The differing
    // source path is therefore enough to leave the record alone.
    const Case cases[] = {
        {"ours first", "{\n" + entry + ",\n" + other + "\n}", "{\n" + other + "\n}"},
        {"ours last", "{\n" + other + ",\n" + entry + "\n}", "{\n" + other + "\n}"},
        {"ours alone", "{\n" + entry + "\n}", "{\n}"},
        {"the name pointing elsewhere", "{\n" + QByteArray(entry).replace(ours.toUtf8() + "\"\n", "/elsewhere\"\n") + "\n}",
         {}},
        {"no entry of ours", "{\n" + other + "\n}", {}},
        {"not JSON", "{ \"velmora-local\": ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's removal took everything out, so each case installs again before its
        // own list is written.
        VELMORA_ASSERT_OK(install());
        writeBytes(known, c.before);
        VELMORA_ASSERT_OK(remove());
        const QByteArray now = readBytes(known);
        if (c.after.isEmpty()) {
            EXPECT_EQ(now, c.before);
        } else {
            // The other entries keep their bytes (numbers a rewrite would change included).
            EXPECT_EQ(parsedFile(now), parsedFile(c.after));
            // With ours alone no other entry remains to compare, so the byte check applies to the
            // first two cases.
            if (c.after.contains(other))
                EXPECT_TRUE(now.contains(other));
        }
        // Holds for the unreadable list as well: trouble with Claude's record does not keep the
        // plug-in folder from being deleted.
        EXPECT_FALSE(testing::exists(ours));
    }

    // A removal killed while it deleted the plug-in folder, after the settings file had gone:
    // the next removal completes it.
    VELMORA_ASSERT_OK(install());
    writeBytes(known, "{\n" + entry + ",\n" + other + "\n}");
    // With the owner file, the script and the settings all gone, the remaining folder and the
    // marketplace record are what the removal has left to go by.
    ASSERT_TRUE(QFile::remove(ours + "/velmora-owner.json"));
    ASSERT_TRUE(QFile::remove(ours + "/plugin/hooks/register.js"));
    ASSERT_TRUE(QFile::remove(settingsFile));
    VELMORA_ASSERT_OK(remove());
    EXPECT_FALSE(testing::exists(ours));
    EXPECT_EQ(parsedFile(readBytes(known)), parsedFile("{\n" + other + "\n}"));

    // Without the file there is nothing to forget.
    QFile::remove(known);
    VELMORA_ASSERT_OK(install());
    VELMORA_ASSERT_OK(remove());
    // Neither the install nor the removal may create the list, which Claude Code writes itself.
    EXPECT_FALSE(testing::exists(known));
}

} // namespace
} // namespace velmora
