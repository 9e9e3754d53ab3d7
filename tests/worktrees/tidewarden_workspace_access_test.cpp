#include "VelmoraRelay/worktrees/tidewarden_workspace_access.h"

#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/uuid_text.h"

#include "support/held_folder_panels.h"
#include "support/home_folder_grants.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <boost/json/value.hpp>

using namespace velmora;
using AccessError = TidewardenWorkspaceAccess::AccessError;

namespace {

const QString rootsKey = QString::fromLatin1(TidewardenWorkspaceAccess::scanRootsKey);
const QString legacyKey = QString::fromLatin1(TidewardenWorkspaceAccess::legacyBookmarkKey);

class WorkspaceAccessTest : public ::testing::Test {
protected:
    WorkspaceAccessTest()
    {
        // Links in the temporary path are resolved first, because the tests compare whole path
        // strings and a system temporary folder may itself lie behind a link.
        base = QDir(dir.path()).canonicalPath();
        home = base + QStringLiteral("/home");
        for (const char* folder : {"/home/Developer", "/src/app", "/src/tools", "/src/apps"})
            QDir().mkpath(base + QLatin1String(folder));
        makeAccess();
    }

    // A new object over the same defaults, as at the next start of the application.
    void makeAccess()
    {
        // Set before dependencies() is called, so the new object starts with this home folder.
        grants.home = home;
        // The new object is built before the assignment destroys the old one, so for a moment both
        // exist over the same defaults and grants.
        access = std::make_unique<TidewardenWorkspaceAccess>(defaults, grants.dependencies());
    }

    // Outcome of one chooser round. Once called is true, exactly one of directories and error is
    // set.
    struct Choice {
        bool called = false;
        std::optional<QList<VelmoraWorktreeDirectory>> directories;
        std::optional<AccessError> error;
    };

    // Opens the chooser and closes its panel with these folders (none: dismissed).
    Choice choose(const QStringList& chosen, const std::optional<QString>& folder = std::nullopt)
    {
        Choice choice;
        // The completion writes to choice by reference, so it has to run before choose() returns:
        // either inside chooseDirectories() or inside answer().
        access->chooseDirectories(VelmoraWorktreeToolName::viduza, folder, [&](auto result) {
            // Fails the test if the completion runs a second time.
            EXPECT_FALSE(choice.called);
            choice.called = true;
            if (result)
                choice.directories = *result;
            else
                choice.error = result.error();
        });
        // A chooser that is refused at once has already reported its error and opened no panel.
        // Answering here anyway would close a panel that belongs to an earlier chooser.
        if (!choice.called)
            panels->answer(chosen);
        return choice;
    }

    // Decodes the saved bytes instead of asking the access object, so a change that was made in
    // memory but not saved shows up. A missing key gives an empty list.
    QList<TidewardenWorkspaceAccess::Entry> storedEntries() const
    {
        const std::optional<QByteArray> data = defaults->data(rootsKey);
        if (!data)
            return {};
        auto decoded = json::decodeJson<QList<TidewardenWorkspaceAccess::Entry>>(*data);
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and so need a
        // void function.
        EXPECT_TRUE(decoded);
        return decoded ? *decoded : QList<TidewardenWorkspaceAccess::Entry>();
    }

    QTemporaryDir dir;
    QString base;
    QString home;
    velmora::testing::HomeFolderGrants grants;
    velmora::testing::HeldFolderPanelsScope panels;
    // Uses dir in its initializer, so dir has to be declared above it.
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    // Declared last and so destroyed first, while the grants, panels and defaults it works with
    // still exist.
    std::unique_ptr<TidewardenWorkspaceAccess> access;
};

} // namespace

TEST_F(WorkspaceAccessTest, TheEarlierSingleBookmarkBecomesTheFirstEntry)
{
    const QString app = base + QStringLiteral("/src/app");
    const QByteArray bookmark = *createBookmark(app);
    ASSERT_TRUE(defaults->set(legacyKey, bookmark));

    const QList<VelmoraWorktreeDirectory> restored = access->restore();
    ASSERT_EQ(restored.size(), 1);
    EXPECT_TRUE(isUuidText(restored[0].id));
    // Equal to its own upper-case form, so the id holds no lower-case hex digit.
    EXPECT_EQ(restored[0].id, restored[0].id.toUpper());
    EXPECT_EQ(restored[0].path, app);
    EXPECT_TRUE(restored[0].hasAccess);
    // The old key goes away once its bookmark has moved into the list, so the move happens once.
    EXPECT_FALSE(defaults->contains(legacyKey));
    // The bookmark is carried over byte for byte, not created anew.
    EXPECT_EQ(storedEntries(), (QList<TidewardenWorkspaceAccess::Entry>{{restored[0].id, app, bookmark}}));
    EXPECT_EQ(access->grantedRoots(), (QList<TidewardenWorkspaceAccess::GrantedRoot>{{app, bookmark}}));
    EXPECT_EQ(access->grantedRootPaths(), QStringList{app});

    // The stored form: a compact array of objects with the bookmark in standard Base64.
    const QByteArray expected = QStringLiteral(R"([{"id":"%1","path":"%2","bookmark":"%3"}])")
                                    .arg(restored[0].id, app, QString::fromLatin1(bookmark.toBase64()))
                                    .toUtf8();
    // Comparing bytes also pins the key order and the lack of spaces, which decoding the list
    // would not reveal.
    EXPECT_EQ(defaults->data(rootsKey), expected);

    // The work is done once per process.
    QDir(app).removeRecursively();
    // The folder is gone by now, yet the result still says it has access: the second call returns
    // the first result without looking at the disk.
    EXPECT_EQ(access->restore(), restored);
}

TEST_F(WorkspaceAccessTest, WhatIsStoredDecidesTheFirstList)
{
    // Neither key: nothing is listed or written.
    EXPECT_TRUE(access->restore().isEmpty());
    EXPECT_TRUE(defaults->keys().isEmpty());

    // A list that is no JSON, with no earlier key: replaced by an empty list.
    ASSERT_TRUE(defaults->set(rootsKey, QByteArray("{not json")));
    // The previous object has already done its restore and would not read the new value.
    makeAccess();
    EXPECT_TRUE(access->restore().isEmpty());
    EXPECT_EQ(defaults->data(rootsKey), QByteArray("[]"));

    // A list missing a key, or with a bookmark that is no Base64, counts as absent: the earlier
    // key is used instead.
    const QString tools = base + QStringLiteral("/src/tools");
    ASSERT_TRUE(defaults->set(legacyKey, *createBookmark(tools)));
    // The first list lacks the bookmark key and the second has characters outside the Base64
    // alphabet. One bad entry discards the whole list, so "/src" does not appear in the result.
    for (const QByteArray& bad : {QByteArray(R"([{"id":"A","path":"/src"}])"), QByteArray(R"([{"id":"A","path":"/src","bookmark":"@@"}])")}) {
        ASSERT_TRUE(defaults->set(rootsKey, bad));
        makeAccess();
        const auto restored = access->restore();
        ASSERT_EQ(restored.size(), 1) << bad.toStdString();
        EXPECT_EQ(restored[0].path, tools);
        // The restore above used up the earlier key, so it is put back for the next round.
        ASSERT_TRUE(defaults->set(legacyKey, *createBookmark(tools)));
    }

    // An earlier bookmark that does not resolve is left alone.
    defaults->remove(rootsKey);
    ASSERT_TRUE(defaults->set(legacyKey, QByteArray("garbage")));
    makeAccess();
    EXPECT_TRUE(access->restore().isEmpty());
    EXPECT_EQ(defaults->data(legacyKey), QByteArray("garbage"));
    EXPECT_FALSE(defaults->contains(rootsKey));
}

TEST_F(WorkspaceAccessTest, FoldersThatCannotBeReachedStayListedWithoutAccess)
{
    const QString app = base + QStringLiteral("/src/app");
    const QString tools = base + QStringLiteral("/src/tools");
    const QString apps = base + QStringLiteral("/src/apps");
    const Choice added = choose({app, tools, apps});
    ASSERT_TRUE(added.directories);
    ASSERT_EQ(added.directories->size(), 3);
    // Entries keep the order of the selection, so index 1 is "tools". Its bookmark is saved here,
    // before the folder is replaced.
    const QByteArray toolsBookmark = access->entries()[1].bookmark;

    // Since then: "app" was deleted, "tools" deleted and made again (its bookmark is stale), and
    // access to "apps" is refused.
    QDir(app).removeRecursively();
    QDir(tools).removeRecursively();
    // Same path but a different folder on disk: the bookmark still resolves, and reports itself as
    // stale.
    QDir().mkpath(tools);
    grants.deniedFolders.insert(apps);
    makeAccess();
    const QList<VelmoraWorktreeDirectory> restored = access->restore();
    ASSERT_EQ(restored.size(), 3);
    EXPECT_FALSE(restored[0].hasAccess);
    EXPECT_TRUE(restored[1].hasAccess);
    EXPECT_FALSE(restored[2].hasAccess);
    // Entries without access stay in the list of directories but are left out of the granted
    // roots.
    EXPECT_EQ(access->grantedRootPaths(), QStringList{tools});
    EXPECT_EQ(restored[0].id, (*added.directories)[0].id);

    // The stale bookmark was renewed and saved; the renewed one is not stale.
    const auto stored = storedEntries();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_NE(stored[1].bookmark, toolsBookmark);
    EXPECT_FALSE(resolveBookmark(stored[1].bookmark)->stale);
    // The old bookmark is still stale, so the check above passes because of the renewal and not
    // because the folder settled.
    EXPECT_TRUE(resolveBookmark(toolsBookmark)->stale);

    // A renewal that fails keeps the old bookmark for the next launch.
    QDir(tools).removeRecursively();
    QDir().mkpath(tools);
    grants.failBookmarks = true;
    makeAccess();
    access->restore();
    EXPECT_EQ(storedEntries()[1].bookmark, stored[1].bookmark);
    // Access does not depend on the renewal: the stale bookmark still resolves and the folder is
    // granted.
    EXPECT_EQ(access->grantedRootPaths(), QStringList{tools});
}

TEST_F(WorkspaceAccessTest, ChoosingFolders)
{
    const QString app = base + QStringLiteral("/src/app");
    const QString tools = base + QStringLiteral("/src/tools");
    const QString link = base + QStringLiteral("/app-link");
    ASSERT_TRUE(QFile::link(app, link));

    // A folder and a link to it in one selection: one entry, under the path as chosen.
    const Choice first = choose({app + QStringLiteral("/./"), link});
    ASSERT_TRUE(first.directories);
    ASSERT_EQ(first.directories->size(), 1);
    EXPECT_EQ((*first.directories)[0].path, app);
    EXPECT_TRUE((*first.directories)[0].hasAccess);
    EXPECT_EQ(storedEntries().size(), 1);

    // Picking it again (through the link) refreshes its bookmark and access and keeps its id.
    grants.started.clear();
    const Choice again = choose({link, tools});
    ASSERT_TRUE(again.directories);
    ASSERT_EQ(again.directories->size(), 2);
    EXPECT_EQ((*again.directories)[0].id, (*first.directories)[0].id);
    // The entry is matched by the folder it leads to, then takes over the path of the latest
    // selection, here the link.
    EXPECT_EQ((*again.directories)[0].path, link);
    // The stopped list was not cleared before, so this also shows that the first selection stopped
    // nothing.
    EXPECT_EQ(grants.stopped, QStringList{app}) << "the earlier access of the entry is stopped";
    EXPECT_EQ(grants.started, (QStringList{link, tools}));
    EXPECT_EQ(access->grantedRootPaths(), (QStringList{link, tools}));

    // Failures change nothing.
    const auto before = storedEntries();
    const QString file = base + QStringLiteral("/src/notes.txt");
    QFile notes(file);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    struct Case {
        const char* what;
        QStringList chosen;
        AccessError error;
    };
    // An empty selection is a dismissed panel. In "a file" a valid folder comes first, so one bad
    // item must reject the whole selection rather than be skipped.
    const Case cases[] = {
        {"dismissed", {}, AccessError::cancelled},
        {"a file", {tools, file}, AccessError::invalidFolder},
        {"missing", {base + QStringLiteral("/gone")}, AccessError::invalidFolder},
        {"relative", {QStringLiteral("src/app")}, AccessError::invalidFolder},
    };
    for (const Case& c : cases) {
        const Choice choice = choose(c.chosen);
        EXPECT_EQ(choice.error, c.error) << c.what;
        // A slot left occupied would make the next chooser report cancelled, whatever was chosen.
        EXPECT_FALSE(FolderPanelSlot::shared().isOccupied());
    }
    grants.failBookmarks = true;
    EXPECT_EQ(choose({tools}).error, AccessError::bookmarkCreationFailed);
    // Switched off so that the next failure comes from the refused access alone.
    grants.failBookmarks = false;
    // Access refused for the second folder: the first one's new access is stopped again.
    const QString apps = base + QStringLiteral("/src/apps");
    grants.deniedFolders.insert(apps);
    grants.stopped.clear();
    EXPECT_EQ(choose({tools, apps}).error, AccessError::accessDenied);
    // "tools" already had access from its existing entry. Only the access started by this attempt
    // is stopped, and the entry keeps its own, as the granted roots below show.
    EXPECT_EQ(grants.stopped, QStringList{tools});
    EXPECT_EQ(storedEntries(), before);
    EXPECT_EQ(access->grantedRootPaths(), (QStringList{link, tools}));

    // Removing an entry stops its access and saves.
    grants.stopped.clear();
    const auto remaining = access->removeDirectory((*again.directories)[0].id);
    ASSERT_EQ(remaining.size(), 1);
    EXPECT_EQ(remaining[0].path, tools);
    // Access is stopped under the path it was started with, the link and not its target.
    EXPECT_EQ(grants.stopped, QStringList{link});
    EXPECT_EQ(storedEntries().size(), 1);
}

TEST_F(WorkspaceAccessTest, ChooserWhenThePanelSlotIsTakenOrTheObjectIsGone)
{
    // The completion is not called once the access object is gone.
    bool called = false;
    access->chooseDirectories(VelmoraWorktreeToolName::tidewarden, std::nullopt, [&](auto) { called = true; });
    // Another chooser while the panel is shown: that panel comes to the front.
    const Choice blocked = choose({base});
    EXPECT_EQ(blocked.error, AccessError::cancelled);
    EXPECT_EQ(panels->requests.size(), 1u);
    EXPECT_EQ(panels->requests.back().panel->raised, 1);
    // Destroyed while its panel is still open, so the answer below arrives with no object left to
    // take it.
    access.reset();
    panels->answer({base + QStringLiteral("/src/app")});
    EXPECT_FALSE(called);
    EXPECT_FALSE(defaults->contains(rootsKey));
}

TEST_F(WorkspaceAccessTest, PanelsForAddingAndForOneMissingFolder)
{
    const FolderPanelOptions adding = access->folderPanel(VelmoraWorktreeToolName::viduza, std::nullopt);
    EXPECT_EQ(adding.title, QStringLiteral("Add worktree scan directories"));
    EXPECT_EQ(adding.prompt, QStringLiteral("Add Directories"));
    EXPECT_TRUE(adding.allowsMultipleSelection);
    EXPECT_TRUE(adding.canChooseDirectories);
    EXPECT_FALSE(adding.canChooseFiles);
    EXPECT_FALSE(adding.canCreateDirectories);
    // The panel opens in the Developer folder under home if that exists, and otherwise in home
    // itself, as checked after its removal below.
    EXPECT_EQ(adding.directory, home + QStringLiteral("/Developer"));
    EXPECT_TRUE(adding.message.endsWith(QStringLiteral(" Viduza scans read-only and never removes files or branches.")));
    QDir(home + QStringLiteral("/Developer")).removeRecursively();
    EXPECT_EQ(access->folderPanel(VelmoraWorktreeToolName::tidewarden, std::nullopt).directory, home);
    EXPECT_TRUE(access->folderPanel(VelmoraWorktreeToolName::tidewarden, std::nullopt).message.contains(QStringLiteral("Tidewarden scans")));

    // The path is cleaned to "/src/apps" before use, and its last part, "apps", goes into the
    // title.
    const FolderPanelOptions one = access->folderPanel(VelmoraWorktreeToolName::tidewarden, base + QStringLiteral("/src/./apps/"));
    EXPECT_EQ(one.title, QStringLiteral("Add apps to Worktree groups"));
    EXPECT_EQ(one.prompt, QStringLiteral("Add Folder"));
    EXPECT_FALSE(one.allowsMultipleSelection);
    EXPECT_EQ(one.directory, base + QStringLiteral("/src/apps"));
    EXPECT_EQ(one.message, QStringLiteral("This folder contains missing checkouts. Click Add Folder to grant read-only access; Tidewarden never "
                                          "removes files or branches."));

    // Granting the one folder through the chooser.
    const Choice granted = choose({base + QStringLiteral("/src/apps")}, base + QStringLiteral("/src/apps"));
    ASSERT_TRUE(granted.directories);
    // Shows that the chooser passes the options for a single folder on to the panel it opens.
    EXPECT_EQ(panels->requests.back().options.title, QStringLiteral("Add apps to Worktree groups"));
    EXPECT_EQ(access->grantedRootPaths(), QStringList{base + QStringLiteral("/src/apps")});
}

TEST(WorkspaceAccessError, Texts)
{
    EXPECT_EQ(TidewardenWorkspaceAccess::description(AccessError::cancelled), QStringLiteral("Worktree directory selection was cancelled."));
    // The apostrophes here and in the access text are typographic ones, so a plain ' would not
    // match.
    EXPECT_EQ(TidewardenWorkspaceAccess::description(AccessError::bookmarkCreationFailed),
              QStringLiteral("Couldn’t remember access to the selected worktree directory."));
    EXPECT_EQ(TidewardenWorkspaceAccess::description(AccessError::accessDenied),
              QStringLiteral("The system didn’t grant persistent access to the selected worktree directory."));
    EXPECT_EQ(TidewardenWorkspaceAccess::description(AccessError::invalidFolder), QStringLiteral("Choose a directory where you store Git worktrees."));
}
