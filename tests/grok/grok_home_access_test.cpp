/*
 * Checks how access to the Grok folder is chosen, remembered and given up, using a temporary home
 * that holds an empty .grok/bin/grok. The fixture ties together a defaults store in a file, a set
 * of folder grants and held folder panels, so that a choice runs from its start to its completion
 * inside one helper call. Rebuilding the access over the same store plays the part of a restart.
 * The tests change the folders on disk, and each gets its own temporary directory, so they don't
 * affect one another.
 */
#include "VelmoraRelay/grok/grok_home_access.h"

#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"

#include "support/home_folder_grants.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace velmora {
namespace {

using AccessError = GrokHomeAccess::AccessError;
using ChooseError = GrokHomeAccess::ChooseError;
using Outcome = testing::FolderChoice<ChooseError>;
using LocationError = VelmoraProviderAccessLocation::LocationError;

// A failed open leaves only this function, since a fatal assertion is just a return: the caller
// runs on with the failure recorded.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class GrokHomeAccessTest : public ::testing::Test {
protected:
    // Order counts here: home is needed by the paths and by the grants, and the grants must know
    // it before makeAccess() passes their dependencies on. The canonical path resolves links in
    // the temporary directory, so the URLs compared later have one spelling.
    GrokHomeAccessTest()
    {
        home = QDir(dir.path()).canonicalPath() + "/home";
        touch(home + "/.grok/bin/grok");
        // These three differ only in the dot or the capital, so .grok and .Grok need a file system
        // that tells case apart. None holds bin/grok: a custom choice is accepted without the
        // executable.
        QDir().mkpath(dir.path() + "/volume/.grok");
        QDir().mkpath(dir.path() + "/volume/grok");
        QDir().mkpath(dir.path() + "/volume/.Grok");
        grants.home = home;
        makeAccess();
    }
    // Ends the access while the grants, panels and store are still alive.
    ~GrokHomeAccessTest() override { access.reset(); }

    // The new access is built before the assignment destroys the old one, so both exist for a
    // moment over the same store.
    void makeAccess() { access = std::make_unique<GrokHomeAccess>(defaults, grants.dependencies()); }

    Outcome choose(std::optional<bool> allowsCustom, const std::optional<QString>& chosen)
    {
        return testing::answerFolderChoice<ChooseError>(
            [&](auto completion) { access->choose(allowsCustom, std::move(completion)); }, *panels.panels, chosen);
    }

    QTemporaryDir dir;
    QString home;
    testing::HomeFolderGrants grants;
    testing::HeldFolderPanelsScope panels;
    // Members are built in the order they are declared: dir must come before this, as its path
    // names the store's file.
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(dir.filePath("defaults.json"));
    std::unique_ptr<GrokHomeAccess> access;
};

TEST_F(GrokHomeAccessTest, ExecutableAndStandardHome)
{
    const QUrl grokHome = QUrl::fromLocalFile(home + "/.grok");
    EXPECT_EQ(GrokHomeAccess::executableURL(grokHome), QUrl::fromLocalFile(home + "/.grok/bin/grok"));
    EXPECT_EQ(GrokHomeAccess::resolveStandardHome(home), grokHome);

    // A folder named "grok" in "bin" is no executable.
    ASSERT_TRUE(QFile::remove(home + "/.grok/bin/grok"));
    // The file had to go first, because a directory can't be created where a file of that name
    // exists.
    QDir().mkpath(home + "/.grok/bin/grok");
    EXPECT_EQ(GrokHomeAccess::executableURL(grokHome), std::nullopt);
    EXPECT_EQ(GrokHomeAccess::resolveStandardHome(home), std::nullopt);
    EXPECT_EQ(GrokHomeAccess::resolveStandardHome(dir.path() + "/nobody"), std::nullopt);
}

// The checks, the bookmark and the access themselves are the shared folder access's; here only
// that the Grok folder, its key and its texts are the ones it works with.
TEST_F(GrokHomeAccessTest, ChoicesNeedTheGrokFolder)
{
    const QString standard = home + "/.grok";
    const QString other = dir.path() + "/volume/.grok";
    struct Case {
        const char* name;
        std::optional<bool> allowsCustom;
        QString chosen;
        std::optional<ChooseError> error;
    };
    // "the default" has to stay last: the checks after the loop expect the standard folder to be
    // the one remembered.
    const Case cases[] = {
        {"no dot", true, dir.path() + "/volume/grok", AccessError::invalidFolder},
        {"capital", std::nullopt, dir.path() + "/volume/.Grok", AccessError::invalidFolder},
        {"another .grok for the default", false, other, LocationError::defaultLocationRequired},
        {"another .grok as custom", true, other, std::nullopt},
        {"the default", false, standard, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without a bookmark, so the check on the key speaks of this choice and
        // not of an earlier one.
        defaults->remove(GrokHomeAccess::kBookmarkKey);
        const Outcome outcome = choose(c.allowsCustom, c.chosen);
        ASSERT_TRUE(outcome.called);
        EXPECT_EQ(outcome.error, c.error);
        // The key is spelled out here rather than taken from the constant, so a changed constant,
        // which would orphan bookmarks already stored, fails the test.
        EXPECT_EQ(defaults->contains("grokHomeSecurityScopedBookmark"), !c.error);
        if (!c.error) {
            EXPECT_EQ(access->accessedURL(), QUrl::fromLocalFile(c.chosen));
        }
    }

    // Remembered across a restart, and forgotten.
    makeAccess();
    EXPECT_EQ(access->savedBookmark(), QUrl::fromLocalFile(standard));
    EXPECT_TRUE(access->startAccessing(QUrl::fromLocalFile(standard)));
    // Drops stops recorded so far, so that the list below holds just what clearBookmark() causes:
    // it ends the running access as well as removing the key.
    grants.stopped.clear();
    access->clearBookmark();
    EXPECT_FALSE(defaults->contains(GrokHomeAccess::kBookmarkKey));
    EXPECT_EQ(grants.stopped, QStringList{standard});
    EXPECT_FALSE(access->accessedURL());
    grants.failBookmarks = true;
    EXPECT_EQ(access->saveBookmark(QUrl::fromLocalFile(standard)).error(), AccessError::bookmarkCreationFailed);
}

TEST_F(GrokHomeAccessTest, ErrorTexts)
{
    // ChooseError takes values of both error types, so one errorDescription() has to cover the
    // folder errors and the location error.
    const std::pair<ChooseError, QString> cases[] = {
        {AccessError::cancelled, QStringLiteral("Grok folder selection was cancelled.")},
        {AccessError::bookmarkCreationFailed, QStringLiteral("Couldn’t remember access to the selected Grok folder.")},
        {AccessError::accessDenied, QStringLiteral("The system didn’t grant persistent access to the selected Grok folder.")},
        {AccessError::invalidFolder, QStringLiteral("Choose the .grok folder itself.")},
        {LocationError::defaultLocationRequired,
         QStringLiteral("Choose the default location, or use Choose Custom Location… from this provider’s menu.")},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(GrokHomeAccess::errorDescription(error), text);
}

TEST_F(GrokHomeAccessTest, PanelTexts)
{
    // The standard home is present at this point, yet true still gives the text for a custom
    // folder.
    const FolderPanelOptions custom = access->folderPanel(true);
    EXPECT_EQ(custom.title, QStringLiteral("Connect Grok Build"));
    EXPECT_EQ(custom.prompt, QStringLiteral("Allow Access"));
    EXPECT_EQ(custom.message, QStringLiteral("Choose Grok Build’s folder. Velmora remembers this location."));
    EXPECT_EQ(access->folderPanel(false).message,
              QStringLiteral("Velmora found ~/.grok. Allow this folder once and the permission will be remembered for future "
                             "launches; credentials and session contents stay on this computer."));
    // A ".grok" without the executable is not the standard home.
    ASSERT_TRUE(QFile::remove(home + "/.grok/bin/grok"));
    EXPECT_EQ(access->folderPanel(std::nullopt).message,
              QStringLiteral("Choose your .grok folder once. Velmora remembers the permission; credentials and session "
                             "contents stay on this computer."));
}

} // namespace
} // namespace velmora
