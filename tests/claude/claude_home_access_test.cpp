/*
 * Takes the Claude folder access through its whole cycle: a folder is chosen in a panel, checked,
 * kept as a bookmark in the defaults store, restored by a new access object and finally forgotten.
 * The fixture supplies a temporary home, recorded grants and held panels, so a test answers the
 * panel itself and then reads the effect back from the store. The last test does without the
 * fixture and works Qt's real file dialog through the event loop, replacing just the home
 * directory.
 */
#include "VelmoraRelay/claude/claude_home_access.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"

#include "support/event_loop_wait.h"
#include "support/home_folder_grants.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

namespace velmora {
namespace {

using AccessError = ClaudeHomeAccess::AccessError;
using ChooseError = ClaudeHomeAccess::ChooseError;
using LocationError = VelmoraProviderAccessLocation::LocationError;

using Outcome = testing::FolderChoice<ChooseError>;

class ClaudeHomeAccessTest : public ::testing::Test {
protected:
    ClaudeHomeAccessTest()
    {
        // The canonical form matters because paths are compared as text: a temporary directory
        // reached through a symbolic link would otherwise give one folder two spellings.
        home = QDir(dir.path()).canonicalPath() + "/home";
        QDir().mkpath(home + "/.claude/projects");
        QDir().mkpath(dir.path() + "/volume/.claude");
        QDir().mkpath(dir.path() + "/volume/claude");
        // The home has to be set before makeAccess(), which takes its dependencies from grants.
        grants.home = home;
        makeAccess();
    }
    ~ClaudeHomeAccessTest() override { access.reset(); }

    // Calling this again stands for a restart: the new object has only the defaults store and the
    // grants in common with the old one.
    void makeAccess() { access = std::make_unique<ClaudeHomeAccess>(defaults, grants.dependencies()); }

    Outcome choose(std::optional<bool> suggested, const std::optional<QString>& chosen)
    {
        return testing::answerFolderChoice<ChooseError>(
            [&](auto completion) { access->chooseFolder(suggested, std::move(completion)); }, *panels.panels, chosen);
    }

    QTemporaryDir dir;
    QString home;
    testing::HomeFolderGrants grants;
    testing::HeldFolderPanelsScope panels;
    // Relies on dir being declared above: members are initialised in declaration order, and the
    // store's path lies inside that directory.
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(dir.filePath("defaults.json"));
    std::unique_ptr<ClaudeHomeAccess> access;
};

// The checks, the bookmark and the access themselves are the shared folder access's; here only
// that the Claude folder, its key and its texts are the ones it works with.
TEST_F(ClaudeHomeAccessTest, ChoicesNeedTheClaudeFolder)
{
    const QString standard = home + "/.claude";
    const QString other = dir.path() + "/volume/.claude";
    // An empty error means the choice must succeed and leave a bookmark. For suggested, false asks
    // for the default location, true for a custom one, and nullopt names neither.
    struct Case {
        const char* name;
        std::optional<bool> suggested;
        QString chosen;
        std::optional<ChooseError> error;
    };
    // The same folder, volume/.claude, is refused for the default and accepted as custom. The
    // default comes last because the restart below restores the bookmark that the final case left.
    const Case cases[] = {
        {"no dot", std::nullopt, dir.path() + "/volume/claude", AccessError::invalidFolder},
        {"inside .claude", false, standard + "/projects", AccessError::invalidFolder},
        {"another .claude for the default", false, other, LocationError::defaultLocationRequired},
        {"another .claude as custom", true, other, std::nullopt},
        {"the default", false, standard, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bookmark left by an earlier successful case would make the contains check below pass
        // or fail for the wrong reason.
        defaults->remove(ClaudeHomeAccess::kBookmarkKey);
        const Outcome outcome = choose(c.suggested, c.chosen);
        ASSERT_TRUE(outcome.called);
        EXPECT_EQ(outcome.error, c.error);
        // The key is spelled out here instead of using the constant, so renaming the constant's
        // value, which would orphan stored bookmarks, fails the test.
        EXPECT_EQ(defaults->contains("claudeHomeSecurityScopedBookmark"), !c.error);
        if (!c.error) {
            EXPECT_EQ(access->accessedURL(), QUrl::fromLocalFile(c.chosen));
        }
    }

    // Remembered across a restart, and forgotten.
    makeAccess();
    EXPECT_EQ(access->restoreAccess(), QUrl::fromLocalFile(standard));
    EXPECT_TRUE(access->startAccess(QUrl::fromLocalFile(standard)));
    // Emptied so that the list checked below holds just what forgetAccess() stops: one entry, for
    // the access started above.
    grants.stopped.clear();
    access->forgetAccess();
    EXPECT_FALSE(defaults->contains(ClaudeHomeAccess::kBookmarkKey));
    EXPECT_EQ(grants.stopped, QStringList{standard});
    EXPECT_FALSE(access->accessedURL());
    grants.failBookmarks = true;
    EXPECT_EQ(access->saveBookmark(QUrl::fromLocalFile(standard)).error(), AccessError::bookmarkCreationFailed);
}

TEST_F(ClaudeHomeAccessTest, ErrorTexts)
{
    // ChooseError is built from either error family, so one table covers the shared folder errors
    // and the location error.
    const std::pair<ChooseError, QString> cases[] = {
        {AccessError::cancelled, QStringLiteral("Claude folder selection was cancelled.")},
        {AccessError::bookmarkCreationFailed, QStringLiteral("Couldn’t save access to the selected Claude folder.")},
        {AccessError::accessDenied, QStringLiteral("The system didn’t grant access to the selected Claude folder.")},
        {AccessError::invalidFolder, QStringLiteral("Choose the .claude folder itself.")},
        {LocationError::defaultLocationRequired,
         QStringLiteral("Choose the default location, or use Choose Custom Location… from this provider’s menu.")},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(ClaudeHomeAccess::errorDescription(error), text);
}

TEST_F(ClaudeHomeAccessTest, PanelTexts)
{
    const FolderPanelOptions custom = access->folderPanel(true);
    EXPECT_EQ(custom.title, QStringLiteral("Connect Claude Code"));
    EXPECT_EQ(custom.prompt, QStringLiteral("Allow Access"));
    EXPECT_EQ(custom.message, QStringLiteral("Choose Claude Code’s folder. Velmora remembers this location."));
    EXPECT_EQ(ClaudeHomeAccess::defaultFolder(home), QUrl::fromLocalFile(home + "/.claude"));
    EXPECT_EQ(access->folderPanel(false).message,
              QStringLiteral("Velmora found ~/.claude. Allow this folder once and the permission will be "
                             "remembered; prompts, responses, tool details, files, and credentials stay on this computer."));

    // The access object is not rebuilt after the folder goes, so the changed message shows that
    // folderPanel() looks at the disk when it is called.
    QDir(home + "/.claude").removeRecursively();
    EXPECT_EQ(ClaudeHomeAccess::defaultFolder(home), std::nullopt);
    const QString missing = QStringLiteral("Choose your .claude folder once. Velmora remembers the permission; prompts, "
                                           "responses, tool details, files, and credentials stay on this computer.");
    EXPECT_EQ(access->folderPanel(false).message, missing);
    // A file named ".claude" is no default folder.
    QFile file(home + "/.claude");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(ClaudeHomeAccess::defaultFolder(home), std::nullopt);
    EXPECT_EQ(access->folderPanel(std::nullopt).message, missing);
}

// The application's own panel: Qt's file dialog with hidden folders listed.
TEST(ClaudeHomeAccessDialogTest, ChoosingTheFolderInTheFileDialog)
{
    // With no presenter in the shared slot, the choice opens the application's own dialog.
    FolderPanelSlot::shared().setPresenter(nullptr);
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).canonicalPath();
    QDir(home).mkpath(".claude");
    auto defaults = std::make_shared<DefaultsStore>(dir.filePath("defaults.json"));
    ClaudeHomeAccess::Dependencies dependencies = ClaudeHomeAccess::Dependencies::standard();
    dependencies.homeDirectory = [home] { return home; };
    ClaudeHomeAccess access(defaults, dependencies);

    // Two layers: the optional tells whether the completion ran, the Expected inside it whether
    // the choice succeeded.
    std::optional<Expected<QUrl, ClaudeHomeAccess::ChooseError>> result;
    access.chooseFolder(false, [&](Expected<QUrl, ClaudeHomeAccess::ChooseError> r) { result = r; });
    QFileDialog* dialog = nullptr;
    // The dialog appears asynchronously and is not handed back, so the event loop runs until a
    // visible one turns up among the top-level widgets.
    ASSERT_TRUE(testing::runEventLoopUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(widget); d && d->isVisible())
                dialog = d;
        }
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Connect Claude Code"));
    EXPECT_TRUE(dialog->filter().testFlag(QDir::Hidden));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), home + "/.claude");
    dialog->selectFile(home + "/.claude");
    // accept() is protected in QFileDialog, hence the call by name. The direct connection runs it
    // before returning, so result can be checked at once.
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->toLocalFile(), home + "/.claude");
    EXPECT_TRUE(defaults->contains(ClaudeHomeAccess::kBookmarkKey));
}

} // namespace
} // namespace velmora
