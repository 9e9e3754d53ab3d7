/*
 * Installs, replaces, empties and refuses a plug-in package on disk, with the fixture giving each
 * test its own home folder, capture server and environment. One call does both jobs: with a
 * credential path it writes the package, and with no path it empties the hook table of a package
 * that is already there. The tests then compare the resulting tree, file bytes, modes and
 * attributes. A package counts as replaceable only while its contents are what an installation
 * wrote, so several tests alter one thing and expect a refusal that leaves the folder as it was.
 * The first test also runs the installed script against the server, which needs the token stored
 * beforehand.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/hook_credential_file.h"
#include "VelmoraRelay/platform/json.h"

#include "activity_hooks/hook_test_support.h"
#include "support/temp_home.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QImage>

#include <sys/stat.h>

namespace velmora {
namespace {

using Configuration = AgentActivityConfiguration;
using Failure = AgentActivityConfigurationFailure;
using testing::modeOf;
using testing::readBytes;

// Folders are listed as well as files, in the order that sorting gives, because the tests compare
// this list with treeOf element by element.
const QStringList kLayout{
    QStringLiteral(".minimax-plugin"), QStringLiteral(".minimax-plugin/plugin.json"),
    QStringLiteral("hooks"),           QStringLiteral("hooks/hooks.json"),
    QStringLiteral("icon.png"),        QStringLiteral("scripts"),
    QStringLiteral("scripts/velmora.sh"), QStringLiteral("velmora-owner.txt"),
};

// Lists everything below the folder by relative path. A symbolic link to a folder is listed but
// not entered, since the iterator is not told to follow links.
QStringList treeOf(const QString& folder)
{
    QStringList entries;
    // Without the Hidden flag, .minimax-plugin and a leftover .velmora-staging would not show up
    // in the comparisons.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, so only a sorted list can be compared.
    entries.sort();
    return entries;
}

class PluginPackageTest : public ::testing::Test {
protected:
    PluginPackageTest() : environment(testing::testEnvironment(server.port()))
    {
        directory = home.filePath(QStringLiteral("plugins"));
        // Only the parent folder is made here. The package folder must be absent, so that the
        // first installation has to create it.
        QDir().mkpath(directory);
        package = directory + QStringLiteral("/velmora");
    }

    // An empty optional asks for removal, a path for installation. The credential is passed as a
    // path, never as the token itself.
    Configuration::Result<void> install(const std::optional<QString>& credential) const
    {
        return Configuration::installPluginPackage(directory, credential, environment);
    }
    QString credential() const { return environment.credentialPath(AgentActivityIntegration::minimax); }

    // The order of these members matters: they are built from top to bottom, and environment takes
    // its port from server.
    testing::TempHome home;
    testing::CaptureServer server;
    AgentHookEnvironment environment;
    QString directory;
    QString package;
};

TEST_F(PluginPackageTest, InstallsTheCompletePackage)
{
    VELMORA_ASSERT_OK(install(credential()));
    EXPECT_EQ(treeOf(package), kLayout);
    // With hidden names counted, this would also show a staging folder left beside the package.
    EXPECT_EQ(testing::entriesOf(directory), QStringList{QStringLiteral("velmora")});
    for (const char* folder : {".minimax-plugin", "hooks", "scripts"})
        EXPECT_EQ(modeOf(package + "/" + folder), 0700u) << folder;
    EXPECT_EQ(modeOf(package + "/scripts/velmora.sh"), 0700u);
    for (const char* file : {".minimax-plugin/plugin.json", "hooks/hooks.json", "icon.png"})
        EXPECT_EQ(modeOf(package + "/" + file), 0600u) << file;
    // The mask can only be read by setting it, so it is set to 0 and put back at once. The marker
    // file follows the mask, unlike the files above with their fixed modes: a mask of 022 gives
    // 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(package + "/velmora-owner.txt"), 0666u & ~unsigned(mask));
    EXPECT_EQ(readBytes(package + "/velmora-owner.txt"), "Velmora local activity plugin v1\n");

    const auto manifest = json::parse(readBytes(package + "/.minimax-plugin/plugin.json"))->as_object();
    EXPECT_EQ(manifest.size(), 13u);
    EXPECT_EQ(manifest.at("name"), boost::json::value("velmora"));
    EXPECT_EQ(manifest.at("displayName"), boost::json::value("Velmora"));
    EXPECT_EQ(manifest.at("hooks"), boost::json::value(boost::json::array{"hooks/hooks.json"}));
    const auto table = json::parse(readBytes(package + "/hooks/hooks.json"))->as_object();
    const auto& events = table.at("hooks").as_object();
    EXPECT_EQ(events.size(), 7u);
    // The whole object is compared, so an additional key in the hook entry fails the test too.
    EXPECT_EQ(events.at("PermissionRequest").at(0).at("hooks").at(0),
              boost::json::value(boost::json::object{
                  {"type", "command"}, {"command", "bash \"${PLUGIN_ROOT}/scripts/velmora.sh\""}, {"timeout", 2}}));
    const QImage icon = QImage::fromData(readBytes(package + "/icon.png"), "PNG");
    EXPECT_EQ(icon.size(), QSize(1, 1));
    // The token must stay out of the package: the script holds the credential file's path and
    // reads the token when it runs.
    for (const QString& file : kLayout)
        EXPECT_FALSE(readBytes(package + "/" + file).contains(testing::kToken.reveal().toLatin1()));

    // The script posts standard input with the stored token, as the plug-in host runs it.
    VELMORA_ASSERT_OK(HookCredentialFile::store(AgentActivityIntegration::minimax, testing::kToken, environment));
    const testing::ProcessResult run = testing::runProgram(QStringLiteral("bash"), {package + "/scripts/velmora.sh"},
                                                           "{\"session_id\":\"m\"}");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // Stops the test here if nothing arrived, because the next lines read element 0.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].requestLine, "POST /v1/agents/minimax/hooks HTTP/1.1");
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer " + testing::kToken.reveal().toLatin1());
    EXPECT_EQ(server.requests()[0].body, "{\"session_id\":\"m\"}");
}

TEST_F(PluginPackageTest, ReplacesItsOwnPackageKeepingMetadata)
{
    VELMORA_ASSERT_OK(install(credential()));
    ::chmod(QFile::encodeName(package + "/hooks").constData(), 0750);
    ::chmod(QFile::encodeName(package + "/icon.png").constData(), 0644);
    // The two modes above and this attribute all differ from what a new installation writes (0700,
    // 0600, no attribute), so they survive only if they are carried over.
    ASSERT_TRUE(testing::setAttribute(package + "/icon.png", "user.velmora.note", "kept"));
    const QByteArray manifest = readBytes(package + "/.minimax-plugin/plugin.json");

    // Another credential file: only the script changes; the package is exchanged as a whole and
    // every old file's and folder's metadata carries over.
    const QString moved = home.filePath(QStringLiteral("moved/minimax.header"));
    VELMORA_ASSERT_OK(install(moved));
    EXPECT_TRUE(readBytes(package + "/scripts/velmora.sh").contains(moved.toUtf8()));
    EXPECT_EQ(readBytes(package + "/.minimax-plugin/plugin.json"), manifest);
    EXPECT_EQ(modeOf(package + "/hooks"), 0750u);
    EXPECT_EQ(modeOf(package + "/icon.png"), 0644u);
    EXPECT_EQ(testing::attribute(package + "/icon.png", "user.velmora.note"), "kept");
    EXPECT_EQ(testing::entriesOf(directory), QStringList{QStringLiteral("velmora")});

    // The same credential file again: the package already holds these files and stays untouched.
    struct stat before {};
    ::stat(QFile::encodeName(package + "/scripts/velmora.sh").constData(), &before);
    VELMORA_ASSERT_OK(install(moved));
    struct stat after {};
    ::stat(QFile::encodeName(package + "/scripts/velmora.sh").constData(), &after);
    // Equal bytes could not tell an untouched file from one rewritten with the same content. An
    // exchanged package would hold a new file with another inode.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(PluginPackageTest, RemovalEmptiesTheHookTableAndInstallationAcceptsThat)
{
    VELMORA_ASSERT_OK(install(std::nullopt)); // nothing installed: nothing happens
    EXPECT_TRUE(testing::entriesOf(directory).isEmpty());

    VELMORA_ASSERT_OK(install(credential()));
    // Removal keeps every file and folder of the package and replaces just the hook table with an
    // empty one.
    VELMORA_ASSERT_OK(install(std::nullopt));
    EXPECT_EQ(readBytes(package + "/hooks/hooks.json"), "{\n  \"hooks\" : {}\n}\n");
    EXPECT_EQ(treeOf(package), kLayout);
    // A second removal finds the table already empty and must succeed without changing it.
    VELMORA_ASSERT_OK(install(std::nullopt));
    EXPECT_EQ(readBytes(package + "/hooks/hooks.json"), "{\n  \"hooks\" : {}\n}\n");

    // The emptied table must still count as our own content, or turning the hooks on again would
    // be refused as an edited package.
    VELMORA_ASSERT_OK(install(credential()));
    EXPECT_TRUE(readBytes(package + "/hooks/hooks.json").contains("SessionEnd"));
}

TEST_F(PluginPackageTest, RefusesAFolderItDidNotWrite)
{
    // Each prepare step runs inside the loop below, after the plug-in folder has been emptied, so
    // no case sees the files of the one before.
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"folder without marker", [&] { QDir().mkpath(package); }},
        {"marker and an extra file",
         [&] {
             ASSERT_TRUE(install(credential()));
             testing::writeBytes(package + "/notes.txt", "mine");
         }},
        {"edited script",
         [&] {
             ASSERT_TRUE(install(credential()));
             // The file keeps mode 0700, so the added line is the only difference from an
             // installed script.
             testing::writeBytes(package + "/scripts/velmora.sh", readBytes(package + "/scripts/velmora.sh") + "# mine\n", 0700);
         }},
        {"link to a valid package",
         [&] {
             // The link's target is a complete package that would be accepted in place, which
             // leaves the link itself as the reason to refuse.
             const QString elsewhere = home.filePath(QStringLiteral("elsewhere"));
             QDir().mkpath(elsewhere);
             ASSERT_TRUE(Configuration::installPluginPackage(elsewhere, credential(), environment));
             ASSERT_EQ(::symlink(QFile::encodeName(elsewhere + "/velmora").constData(),
                                 QFile::encodeName(package).constData()),
                       0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(directory).removeRecursively();
        QDir().mkpath(directory);
        c.prepare();
        const QStringList before = treeOf(directory);
        VELMORA_EXPECT_FAILURE(install(credential()), Failure::existingPlugin);
        // Removal must refuse as well, since it would otherwise rewrite a hook table in a folder
        // that is not ours.
        VELMORA_EXPECT_FAILURE(install(std::nullopt), Failure::existingPlugin);
        // Compares names only: nothing was added, removed or renamed, and no staging folder stayed
        // behind.
        EXPECT_EQ(treeOf(directory), before);
    }
}

TEST_F(PluginPackageTest, AStagingFolderIsRemovedOnlyWhenItIsOurs)
{
    // A complete leftover staging folder of ours is cleaned up by the next installation.
    const QString elsewhere = home.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    // A real installation elsewhere, renamed below, gives a staging folder with exactly the
    // contents of an interrupted one.
    VELMORA_ASSERT_OK(Configuration::installPluginPackage(elsewhere, credential(), environment));
    const QString staging = directory + QStringLiteral("/.velmora-staging");
    ASSERT_TRUE(QFile::rename(elsewhere + "/velmora", staging));
    VELMORA_ASSERT_OK(install(credential()));
    EXPECT_EQ(testing::entriesOf(directory), QStringList{QStringLiteral("velmora")});

    // Anything else there stops every installation.
    QDir().mkpath(staging);
    // The right marker alone does not make the folder ours: mine.txt beside it must be enough to
    // keep it from being deleted.
    testing::writeBytes(staging + "/velmora-owner.txt", "Velmora local activity plugin v1\n");
    testing::writeBytes(staging + "/mine.txt", "mine");
    // The installed package is still valid and uses the same credential path, so the staging
    // folder is the only cause of this failure.
    VELMORA_EXPECT_FAILURE(install(credential()), Failure::existingPlugin);
    EXPECT_EQ(readBytes(staging + "/mine.txt"), "mine");
}

TEST_F(PluginPackageTest, ReviewNamesFollowTheNamespace)
{
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("qa1");
    qa.hookPort = server.port();
    qa.allowsProviderSetup = true;
    const AgentHookEnvironment review = AgentHookEnvironment::forConfiguration(qa);
    // Only the environment differs from the other tests. The namespace qa1 must turn both the
    // folder and the manifest name into velmora-qa1, so a review package can sit beside the normal
    // one.
    VELMORA_ASSERT_OK(Configuration::installPluginPackage(directory, credential(), review));
    EXPECT_EQ(testing::entriesOf(directory), QStringList{QStringLiteral("velmora-qa1")});
    const auto manifest = json::parse(readBytes(directory + "/velmora-qa1/.minimax-plugin/plugin.json"))->as_object();
    EXPECT_EQ(manifest.at("name"), boost::json::value("velmora-qa1"));
    // The display name changes too, but does not contain the namespace.
    EXPECT_EQ(manifest.at("displayName"), boost::json::value("Velmora Onboarding"));
}

} // namespace
} // namespace velmora
