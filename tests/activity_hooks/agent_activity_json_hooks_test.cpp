/*
 * Installs and removes hooks in real files under a temporary home and checks that only the
 * product's own entries change. Most tests call writeConfiguration(), where a token means install
 * and no token means remove; the others use update() to get the resulting bytes without a file.
 * The token lives in a separate credential file that the hook command reads when it runs, so a new
 * token leaves the configuration alone. Steps on one path build on each other, since each works on
 * the bytes the previous one left.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/platform/json.h"

#include "activity_hooks/hook_test_support.h"
#include "support/temp_home.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmora {
namespace {

using Configuration = AgentActivityConfiguration;
using Failure = AgentActivityConfigurationFailure;
using testing::readBytes;
using testing::writeBytes;

// A failed parse is reported as a test failure and yields an empty object, so the caller never
// dereferences a missing value.
boost::json::object jsonParsedFile(const QByteArray& bytes)
{
    auto value = json::parse(bytes);
    EXPECT_TRUE(value && value->is_object()) << bytes.toStdString();
    return value && value->is_object() ? value->as_object() : boost::json::object();
}

// Tells a replaced file from an untouched one even when the bytes are equal, because a new file
// renamed over the old one brings its own inode. The struct starts zeroed, so a failed stat does
// not return a stray number.
quint64 inodeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

class JSONHooksTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so `server` is ready when its port is asked
    // for. Declaring `environment` before it would read the port of an unconstructed object.
    JSONHooksTest() : environment(testing::testEnvironment(server.port())) {}

    QString credential(AgentActivityIntegration integration) const { return environment.credentialPath(integration); }

    // The own entry as the installer writes it.
    boost::json::object ownEntry(AgentActivityIntegration integration) const
    {
        auto command = Configuration::hookCommand(integration, std::nullopt, credential(integration), environment);
        boost::json::object entry{{"type", "command"}, {"command", command->toStdString()}};
        // The timeout is part of what makes an entry recognisable as unedited: qwen gets 2000,
        // qoder is written without one and the other tools get 2.
        if (integration == AgentActivityIntegration::qwen)
            entry["timeout"] = 2000;
        else if (integration != AgentActivityIntegration::qoder)
            entry["timeout"] = 2;
        return entry;
    }

    // Works on bytes in memory. With `install` false no credential path is passed, which turns the
    // same call into a removal.
    Configuration::Result<QByteArray> update(const QByteArray& bytes, AgentActivityIntegration integration,
                                             bool install = true) const
    {
        return Configuration::updatedJSONHooks(
            bytes, integration, install ? std::optional<QString>(credential(integration)) : std::nullopt, environment);
    }

    QString file(const QString& name) const { return home.filePath(name); }

    testing::TempHome home;
    testing::CaptureServer server;
    AgentHookEnvironment environment;
};

TEST_F(JSONHooksTest, InstallsOneOwnGroupPerEventIntoAMissingFile)
{
    for (AgentActivityIntegration integration : {AgentActivityIntegration::qwen, AgentActivityIntegration::trae,
                                                 AgentActivityIntegration::codebuddy, AgentActivityIntegration::qoder}) {
        SCOPED_TRACE(rawValue(integration).toStdString());
        const QString path = file(rawValue(integration) + QStringLiteral("/settings.json"));
        // Only the configuration file is missing in this test; its directory exists before the
        // installer runs.
        QDir().mkpath(QFileInfo(path).path());
        VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, integration, testing::kToken, {}, environment));

        const QByteArray written = readBytes(path);
        // A file created by the installer is readable and writable by its owner only. An existing
        // file keeps its mode, as the next test shows with 0644.
        EXPECT_EQ(testing::modeOf(path), 0600u);
        EXPECT_TRUE(written.endsWith("}\n"));
        // The token must not leak into the configuration; the end of the loop finds it in the
        // credential file.
        EXPECT_FALSE(written.contains(testing::kToken.reveal().toLatin1()));
        const boost::json::object root = jsonParsedFile(written);
        // Serializing the parsed root gives back the same bytes, so a new file is in the
        // serializer's own layout.
        EXPECT_EQ(*Configuration::serializedDocument(boost::json::value(root)), written);
        // TRAE's file carries a \"version\" member beside \"hooks\", hence two members instead of
        // one.
        EXPECT_EQ(root.size(), integration == AgentActivityIntegration::trae ? 2u : 1u);
        if (integration == AgentActivityIntegration::trae) {
            EXPECT_EQ(root.at("version"), boost::json::value(1));
        }

        const auto& hooks = root.at("hooks").as_object();
        const QStringList& events = agent_activity_integration::hookEventNames(integration);
        EXPECT_EQ(hooks.size(), std::size_t(events.size()));
        for (const QString& event : events) {
            // One group with a single own entry and no matcher, identical for each event of the
            // tool.
            const boost::json::value expected =
                boost::json::array{boost::json::object{{"hooks", boost::json::array{ownEntry(integration)}}}};
            EXPECT_EQ(hooks.at(event.toStdString()), expected) << event.toStdString();
        }
        EXPECT_EQ(HookCredentialFile::readToken(credential(integration)), testing::kToken);
    }
}

TEST_F(JSONHooksTest, ASecondInstallationChangesNothingAndANewTokenOnlyTheCredential)
{
    const QString path = file(QStringLiteral("settings.json"));
    writeBytes(path, "{\n    \"theme\": \"dark\"\n}\n", 0644);
    VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, AgentActivityIntegration::qwen, testing::kToken, {}, environment));
    const QByteArray first = readBytes(path);
    // Taken after the first installation, which had to replace or rewrite the file. From here on
    // the file must stay the same one.
    const quint64 inode = inodeOf(path);
    EXPECT_EQ(testing::modeOf(path), 0644u);

    VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, AgentActivityIntegration::qwen, testing::kToken, {}, environment));
    VELMORA_ASSERT_OK(
        Configuration::writeConfiguration(path, AgentActivityIntegration::qwen, testing::kOtherToken, {}, environment));
    EXPECT_EQ(readBytes(path), first);
    EXPECT_EQ(inodeOf(path), inode); // never replaced
    EXPECT_EQ(HookCredentialFile::readToken(credential(AgentActivityIntegration::qwen)), testing::kOtherToken);

    // The installed command posts with the current token.
    const auto root = jsonParsedFile(first);
    // The command comes from the bytes of the first installation, before the token changed. That
    // the request still carries the other token proves that the command reads the credential file
    // when it runs.
    const QString command = QString::fromStdString(std::string(
        root.at("hooks").at("Stop").at(0).at("hooks").at(0).at("command").as_string()));
    const QByteArray payload = R"({"session_id":"s","hook_event_name":"Stop"})";
    const testing::ProcessResult run = testing::runShell(command, payload);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].requestLine, "POST /v1/agents/qwen/hooks HTTP/1.1");
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer " + testing::kOtherToken.reveal().toLatin1());
    // The hook's input is passed on byte for byte as the request body.
    EXPECT_EQ(server.requests()[0].body, payload);
}

TEST_F(JSONHooksTest, RemovalTakesOutOnlyOwnEntries)
{
    const auto foreign = boost::json::object{{"type", "command"}, {"command", "/usr/local/bin/notify"}, {"timeout", 9}};
    // Four situations in one file: a group shared with a foreign entry, a group holding only our
    // entry, an event holding only our group, and an event without anything of ours.
    boost::json::object root{
        {"theme", "dark"},
        {"disableAllHooks", true},
        {"hooks",
         boost::json::object{
             {"Stop",
              boost::json::array{boost::json::object{{"matcher", "*"}, {"hooks", boost::json::array{foreign, ownEntry(AgentActivityIntegration::qwen)}}},
                                 boost::json::object{{"hooks", boost::json::array{ownEntry(AgentActivityIntegration::qwen)}}}}},
             {"Custom", boost::json::array{boost::json::object{{"hooks", boost::json::array{ownEntry(AgentActivityIntegration::qwen)}}}}},
             {"Other", boost::json::array{boost::json::object{{"hooks", boost::json::array{foreign}}}}},
         }},
    };
    // Removal succeeds although disableAllHooks is set; the same switch makes an installation fail
    // with Failure::disabled.
    auto removed = update(*Configuration::serializedDocument(boost::json::value(root)), AgentActivityIntegration::qwen, false);
    VELMORA_ASSERT_OK(removed);
    // The shared group keeps its matcher and the foreign entry. The group that became empty
    // disappears, and so does \"Custom\", because no group is left in it.
    const boost::json::object expected{
        {"theme", "dark"},
        {"disableAllHooks", true},
        {"hooks",
         boost::json::object{
             {"Stop", boost::json::array{boost::json::object{{"matcher", "*"}, {"hooks", boost::json::array{foreign}}}}},
             {"Other", boost::json::array{boost::json::object{{"hooks", boost::json::array{foreign}}}}},
         }},
    };
    EXPECT_EQ(jsonParsedFile(*removed), expected);

    // Nothing of ours, or no "hooks" at all: the very same bytes.
    const QByteArray untouched = "{ \"hooks\" : { \"Stop\": [ { \"hooks\": [ { \"command\": \"x\" } ] } ] } }";
    EXPECT_EQ(*update(untouched, AgentActivityIntegration::qwen, false), untouched);
    EXPECT_EQ(*update("{\"a\":1}", AgentActivityIntegration::qwen, false), QByteArray("{\"a\":1}"));

    // The dispatcher creates nothing when there is nothing to remove.
    VELMORA_ASSERT_OK(Configuration::writeConfiguration(file(QStringLiteral("none.json")), AgentActivityIntegration::qwen,
                                                        std::nullopt, {}, environment));
    EXPECT_FALSE(testing::exists(file(QStringLiteral("none.json"))));
}

TEST_F(JSONHooksTest, RefusesEditedOwnEntriesAndSwitchedOffHooks)
{
    // Wraps one entry in a group, optionally with a matcher, which the installer does not write
    // for its own groups.
    const auto group = [](boost::json::object entry, bool matcher = false) {
        boost::json::object g{{"hooks", boost::json::array{std::move(entry)}}};
        if (matcher)
            g["matcher"] = "*";
        return g;
    };
    // Puts the group under \"Stop\". `extra` names a top-level switch to set to true.
    const auto fileWith = [](const boost::json::object& g, const char* extra = nullptr) {
        boost::json::object root{{"hooks", boost::json::object{{"Stop", boost::json::array{g}}}}};
        if (extra)
            root[extra] = true;
        return *Configuration::serializedDocument(boost::json::value(root));
    };
    // Drops the last character of the command: still close enough to be taken for ours, but no
    // longer what the installer writes.
    boost::json::object shortened = ownEntry(AgentActivityIntegration::qwen);
    shortened["command"] = std::string(shortened["command"].as_string()).substr(0, shortened["command"].as_string().size() - 1);
    boost::json::object shortTimeout = ownEntry(AgentActivityIntegration::qwen);
    shortTimeout["timeout"] = 2;
    boost::json::object extraMember = ownEntry(AgentActivityIntegration::qwen);
    extraMember["async"] = true;
    // The installer writes no timeout for qoder, yet an entry with 2 is accepted, while qwen's
    // entry with 2 instead of 2000 counts as edited.
    boost::json::object qoderTimeout = ownEntry(AgentActivityIntegration::qoder);
    qoderTimeout["timeout"] = 2;

    struct Case {
        const char* name;
        QByteArray bytes;
        AgentActivityIntegration integration;
        bool install;
        // None means that the update has to succeed.
        std::optional<Failure> failure;
    };
    // Edited own entries are refused on installation and on removal alike, so a user's change is
    // never silently overwritten or deleted. A matcher counts as an edit when the group holds only
    // our entry; the removal test above has one on a shared group, and that passes. A switch works
    // as the number 1 but not as the text \"true\". The last case is 1048576 + 1 bytes, one over 1
    // MiB.
    const Case cases[] = {
        {"shortened command", fileWith(group(shortened)), AgentActivityIntegration::qwen, true, Failure::editedOwned},
        {"Qwen timeout 2", fileWith(group(shortTimeout)), AgentActivityIntegration::qwen, false, Failure::editedOwned},
        {"extra member", fileWith(group(extraMember)), AgentActivityIntegration::qwen, true, Failure::editedOwned},
        {"own group with a matcher", fileWith(group(ownEntry(AgentActivityIntegration::qwen), true)),
         AgentActivityIntegration::qwen, false, Failure::editedOwned},
        {"Qoder timeout 2", fileWith(group(qoderTimeout)), AgentActivityIntegration::qoder, true, std::nullopt},
        {"hooks switched off", fileWith(group(ownEntry(AgentActivityIntegration::qwen)), "disableAllHooks"),
         AgentActivityIntegration::qwen, true, Failure::disabled},
        {"managed hooks only (1)", "{\"allowManagedHooksOnly\": 1}", AgentActivityIntegration::codebuddy, true,
         Failure::disabled},
        {"switch as text", "{\"disableAllHooks\": \"true\"}", AgentActivityIntegration::codebuddy, true, std::nullopt},
        {"hooks not an object", "{\"hooks\": []}", AgentActivityIntegration::qwen, true, Failure::invalid},
        {"event not a list of objects", "{\"hooks\": {\"Stop\": [1]}}", AgentActivityIntegration::qwen, false,
         Failure::invalid},
        {"TRAE version 2", "{\"version\": 2}", AgentActivityIntegration::trae, true, Failure::invalid},
        {"top level not an object", "[]", AgentActivityIntegration::qwen, true, Failure::invalid},
        {"over 1 MiB", QByteArray(1'048'577, ' '), AgentActivityIntegration::qwen, true, Failure::tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = update(c.bytes, c.integration, c.install);
        if (c.failure) {
            VELMORA_EXPECT_FAILURE(result, *c.failure);
        } else {
            VELMORA_ASSERT_OK(result);
        }
    }
}

TEST_F(JSONHooksTest, CommentsAndUnrelatedTextSurvive)
{
    // Kept apart from the rest so that the text before \"hooks\", comments included, can be
    // compared byte for byte after both installation and removal.
    const QByteArray head = "// CodeBuddy settings\n{\n  /* keep me */ \"model\": \"x\", // trailing note\n";
    const QByteArray source = head + "  \"hooks\": {},\n}\n";
    const QString path = file(QStringLiteral("settings.json"));
    writeBytes(path, source, 0640);
    // A replaced file would lose its extended attributes unless they are copied over. The test
    // stops here if the temporary directory does not support them.
    ASSERT_TRUE(testing::setAttribute(path, "user.origin", "codebuddy"));

    VELMORA_ASSERT_OK(
        Configuration::writeConfiguration(path, AgentActivityIntegration::codebuddy, testing::kToken, {}, environment));
    const QByteArray installed = readBytes(path);
    EXPECT_TRUE(installed.startsWith(head)) << installed.toStdString();
    // The comma the user had after the last member is still there, although the member before it
    // was rewritten.
    EXPECT_TRUE(installed.endsWith(",\n}\n"));
    EXPECT_EQ(testing::modeOf(path), 0640u);
    EXPECT_EQ(testing::attribute(path, "user.origin"), "codebuddy");

    VELMORA_ASSERT_OK(
        Configuration::writeConfiguration(path, AgentActivityIntegration::codebuddy, testing::kToken, {}, environment));
    // Installing again changes nothing, even in a file with comments and a trailing comma.
    EXPECT_EQ(readBytes(path), installed);

    // The user's empty hooks member had to be rewritten by the install; it goes with ours.
    VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, AgentActivityIntegration::codebuddy, std::nullopt, {}, environment));
    EXPECT_EQ(readBytes(path), head + "}\n");

    // A comment inside "hooks" cannot be kept when "hooks" must change.
    writeBytes(path, "{\"hooks\": {/* mine */}}\n");
    VELMORA_EXPECT_FAILURE(
        Configuration::writeConfiguration(path, AgentActivityIntegration::codebuddy, testing::kToken, {}, environment),
        Failure::unsupportedFormat);
    // The refusal leaves the file as it was, comment included.
    EXPECT_EQ(readBytes(path), "{\"hooks\": {/* mine */}}\n");
}

// The JSON-with-comments installers, each through the dispatcher on a real file.
const AgentActivityIntegration kJSONCIntegrations[] = {AgentActivityIntegration::cursor,
                                                       AgentActivityIntegration::antigravity,
                                                       AgentActivityIntegration::qwen, AgentActivityIntegration::trae};

TEST_F(JSONHooksTest, EveryJSONCInstallerRefusesTextThatIsNoJSONC)
{
    // Comments and a single trailing comma are accepted elsewhere in these tests. Each of these
    // texts goes one step further, with a comma after nothing or with two in a row.
    const QByteArray notJSONC[] = {"{ // c\n ,\n}", "{\"a\": [1,,]}\n", "{\"a\": 1,,}"};
    for (AgentActivityIntegration integration : kJSONCIntegrations) {
        for (const QByteArray& bytes : notJSONC) {
            SCOPED_TRACE(rawValue(integration).toStdString() + ": " + bytes.toStdString());
            const QString path = file(rawValue(integration) + QStringLiteral(".json"));
            writeBytes(path, bytes);
            VELMORA_EXPECT_FAILURE(Configuration::writeConfiguration(path, integration, testing::kToken, {}, environment),
                                   Failure::invalid);
            // A file that cannot be understood must not be replaced, not even by one with valid
            // hooks in it.
            EXPECT_EQ(readBytes(path), bytes);
        }
    }
}

TEST_F(JSONHooksTest, InstallAndRemovalLeaveEveryOtherByteOfTheUsersFile)
{
    using I = AgentActivityIntegration;
    // Values a parse and rewrite would change: a nested duplicate key, an integer beyond 64 bits,
    // a floating-point number written with a fraction, an escaped slash, the user's layout.
    const QByteArray awkward = "{\n    \"env\": {\"A\": 1, \"A\": 2},\n    \"big\": 123456789012345678901234567890,\n"
                               "    \"ratio\": 1.0,\n    \"url\": \"http:\\/\\/x\"\n}\n";
    struct Case {
        AgentActivityIntegration integration;
        QByteArray source;
    };
    QList<Case> cases;
    // Each of the three tools gets five layouts: the awkward values, a single line without a final
    // newline, a byte order mark, CRLF line ends with a comment and a trailing comma, and an
    // object holding only a comment.
    for (I integration : {I::antigravity, I::qwen, I::codebuddy}) {
        for (const QByteArray& source :
             {awkward, QByteArray("{\"a\":1}"), QByteArray("\xEF\xBB\xBF{\n  \"a\": 1\n}\n"),
              QByteArray("{\r\n  // a comment\r\n  \"a\": 1,\r\n}\r\n"), QByteArray("{\n  // nothing of mine yet\n}\n")})
            cases.append({integration, source});
    }
    // Cursor's own hooks file keeps its (emptied) hooks member and its version; TRAE's settings their version.
    cases.append({I::cursor, "{\n  \"version\": 1,\n  \"hooks\": {}\n}\n"});
    cases.append({I::cursor, "{\"version\":1,\"hooks\":{},\"x\":1.0} // c\r\n"});
    cases.append({I::trae, "{\"version\": 1, \"big\": 123456789012345678901234567890}"});
    cases.append({I::trae, "{\n  \"version\": 1 // TRAE\n}\n"});

    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.integration).toStdString() + ": " + c.source.toStdString());
        const QString path = file(rawValue(c.integration) + QStringLiteral(".json"));
        writeBytes(path, c.source);
        // The second cycle starts from what the first removal left, so an installer that behaves
        // differently on its own leftovers is caught as well.
        for (int cycle = 0; cycle < 2; ++cycle) {
            VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, c.integration, testing::kToken, {}, environment));
            const QByteArray installed = readBytes(path);
            // Guards the comparison below: if the installation did nothing, getting the source
            // back would prove nothing.
            EXPECT_NE(installed, c.source);
            if (c.source.contains("\r\n")) {
                // Counting '\\n' also counts those inside \"\\r\\n\", so equal numbers mean that
                // no inserted line ends in a bare newline.
                EXPECT_EQ(installed.count('\n'), installed.count("\r\n")) << installed.toStdString();
            }
            if (c.source == awkward) {
                for (const char* kept : {"{\"A\": 1, \"A\": 2}", "123456789012345678901234567890", "1.0", "http:\\/\\/x"})
                    EXPECT_TRUE(installed.contains(kept)) << kept;
            }
            VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, c.integration, std::nullopt, {}, environment));
            EXPECT_EQ(readBytes(path), c.source) << "cycle " << cycle;
        }
    }
}

TEST_F(JSONHooksTest, RemovalWritesNothingWhenNothingIsOursAndDeletesAFileItCreated)
{
    for (AgentActivityIntegration integration : kJSONCIntegrations) {
        SCOPED_TRACE(rawValue(integration).toStdString());
        const QString path = file(rawValue(integration) + QStringLiteral("/hooks.json"));
        QDir().mkpath(QFileInfo(path).path());

        // Nothing of ours: the file is not touched, not even rewritten with the same bytes.
        for (const QByteArray& bytes : {QByteArray("{ \"disableAllHooks\": true }"),
                                        QByteArray("{\"hooks\": {\"Stop\": [{\"command\": \"mine\"}]}}")}) {
            writeBytes(path, bytes);
            // Equal bytes alone would not reveal a file replaced by an identical one; the inode
            // does.
            const quint64 inode = inodeOf(path);
            VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, integration, std::nullopt, {}, environment));
            EXPECT_EQ(readBytes(path), bytes);
            EXPECT_EQ(inodeOf(path), inode);
        }

        // A file the installer created (as the ledger records) holds nothing of the user's after
        // removal: it goes.
        QFile::remove(path);
        VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, integration, testing::kToken, {}, environment));
        ASSERT_TRUE(testing::exists(path));
        // A second installation with another token comes in between, so the file must still count
        // as created by the installer after a token change.
        VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, integration, testing::kOtherToken, {}, environment));
        // The final `true` says that the installer created this file. The calls below leave it
        // out, and there the file must survive removal.
        VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, integration, std::nullopt, {}, environment, {}, true));
        EXPECT_FALSE(testing::exists(path));
        // The directory must be empty, so no temporary file or backup stays behind either.
        EXPECT_EQ(testing::entriesOf(QFileInfo(path).path()), QStringList());

        // The same file with nothing in it, but the user's: it stays, without our hooks.
        writeBytes(path, "{}");
        VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, integration, testing::kToken, {}, environment));
        VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, integration, std::nullopt, {}, environment));
        ASSERT_TRUE(testing::exists(path));
        // Looks for the request path used by the hook commands instead of comparing bytes, because
        // what remains differs by tool: cursor, for example, keeps an empty \"hooks\" member and
        // its version.
        EXPECT_FALSE(readBytes(path).contains("/v1/agents/")) << readBytes(path).toStdString();

        // Once the user added something of their own, it stays.
        VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, integration, testing::kToken, {}, environment));
        QByteArray edited = readBytes(path);
        // Index 1 is right behind the opening brace. The inserted text ends with a comma, which
        // fits because the installed members follow it.
        edited.insert(1, "\n  \"mine\": true,");
        writeBytes(path, edited);
        VELMORA_ASSERT_OK(Configuration::writeConfiguration(path, integration, std::nullopt, {}, environment));
        ASSERT_TRUE(testing::exists(path));
        EXPECT_TRUE(readBytes(path).contains("\"mine\": true"));
        QFile::remove(path);
    }
}

} // namespace
} // namespace velmora
