// The grant of an agent's home folder, shared by the agents' home access classes: the choice and
// its checks, the remembered bookmark, access to one folder at a time, and the panel it shows.

#include "VelmoraRelay/model/agent_home_folder_access.h"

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

using Failure = AgentHomeFolderAccess::Failure;
using ChooseFailure = AgentHomeFolderAccess::ChooseFailure;
using LocationError = VelmoraProviderAccessLocation::LocationError;

// A choice passes only when its last path component equals this name, with the leading dot and the
// lower case; the folders under volume miss it by one of these at a time.
const QString kFolderName = QStringLiteral(".agent");
const QString kKey = QStringLiteral("agentHomeBookmark");

using Outcome = testing::FolderChoice<ChooseFailure>;

// Each test works on a temporary home with a standard folder, and on a volume folder with others.
// The flags in grants make bookmark or access calls fail, while its counter and list record starts
// and stops.
class AgentHomeFolderAccessTest : public ::testing::Test {
protected:
    AgentHomeFolderAccessTest()
    {
        // The temporary directory may lie behind a link, as on macOS. The canonical path keeps the
        // home paths equal to those that come back from a resolved bookmark.
        home = QDir(dir.path()).canonicalPath() + "/home";
        grants.home = home;
        QDir().mkpath(home + "/.agent/inside");
        QDir().mkpath(dir.path() + "/volume/.agent");
        QDir().mkpath(dir.path() + "/volume/agent");
        QDir().mkpath(dir.path() + "/volume/.Agent");
        makeAccess();
    }
    // Ends the access object first, while the defaults, panels and grants it was given still
    // exist, without relying on the order of the members below.
    ~AgentHomeFolderAccessTest() override { access.reset(); }

    // A new object over the same defaults, as at the next start of the application.
    void makeAccess() { access = std::make_unique<AgentHomeFolderAccess>(kFolderName, kKey, defaults, grants.dependencies()); }

    // The five texts are all different, so a test can tell from the message alone which one was
    // picked.
    FolderPanelOptions panel(std::optional<bool> suggested, bool standardFound = true) const
    {
        AgentHomeFolderAccess::PanelTexts texts{"title", "prompt", "custom", "found", "missing"};
        return access->folderPanel(suggested, texts, standardFound);
    }

    // Opens a request, answers its panel and returns what the completion received. No value in
    // chosen stands for a cancelled panel, an empty string for one closed with nothing chosen.
    Outcome choose(std::optional<bool> suggested, const std::optional<QString>& chosen)
    {
        return testing::answerFolderChoice<ChooseFailure>(
            [&](auto completion) { access->chooseFolder(panel(suggested), suggested, std::move(completion)); }, *panels.panels,
            chosen);
    }

    // Must stay above defaults, whose initializer takes its file path from this directory; members
    // are initialized in the order of declaration.
    QTemporaryDir dir;
    QString home;
    testing::HomeFolderGrants grants;
    testing::HeldFolderPanelsScope panels;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(dir.filePath("defaults.json"));
    std::unique_ptr<AgentHomeFolderAccess> access;
};

TEST_F(AgentHomeFolderAccessTest, ChoicesAreChecked)
{
    const QString standard = home + "/.agent";
    const QString other = dir.path() + "/volume/.agent";
    // The name is the chosen path's own, links are not followed.
    const QString link = dir.path() + "/volume/linked/.agent";
    QDir().mkpath(dir.path() + "/volume/linked");
    // The target is called agent, a name refused when it is chosen directly, so accepting the link
    // shows that only the link's own name counts.
    ASSERT_TRUE(QFile::link(dir.path() + "/volume/agent", link));
    struct Case {
        const char* name;
        // False asks for the default folder, true for a custom one, and no value means no
        // preference. Only false ties the choice to the folder in home.
        std::optional<bool> suggested;
        std::optional<QString> chosen;
        std::optional<ChooseFailure> error;
    };
    // The name is judged before the place: the inside folder is not the default location either,
    // yet its error is invalidFolder and not defaultLocationRequired.
    const Case cases[] = {
        {"cancelled", std::nullopt, std::nullopt, Failure::cancelled},
        {"nothing chosen", false, QString(), Failure::cancelled},
        {"no dot", true, dir.path() + "/volume/agent", Failure::invalidFolder},
        {"capital", std::nullopt, dir.path() + "/volume/.Agent", Failure::invalidFolder},
        {"inside the folder", false, standard + "/inside", Failure::invalidFolder},
        {"another for the default", false, other, LocationError::defaultLocationRequired},
        {"another as custom", true, other, std::nullopt},
        {"another without preference", std::nullopt, other, std::nullopt},
        {"a link with the name", true, link, std::nullopt},
        {"the default", false, standard, std::nullopt},
        {"the default with a trailing slash", false, standard + "/", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One access object serves all rows, so a key saved by an accepted row has to go before
        // the next row can show whether it saved anything itself.
        defaults->remove(kKey);
        const Outcome outcome = choose(c.suggested, c.chosen);
        ASSERT_TRUE(outcome.called);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(defaults->contains(kKey), !c.error);
        // The slot has to be free after a refusal as well as after a success; while it is taken,
        // the next request would be cancelled.
        EXPECT_FALSE(FolderPanelSlot::shared().isOccupied());
        if (!c.error) {
            // A trailing slash is dropped, so home/.agent/ is returned and accessed as
            // home/.agent.
            EXPECT_EQ(outcome.path, QDir::cleanPath(*c.chosen));
            EXPECT_EQ(access->accessedURL(), QUrl::fromLocalFile(QDir::cleanPath(*c.chosen)));
        }
    }
}

// The path passes the checks throughout, so these errors come from the later steps. The bookmark
// is made and saved before access starts, which is why a failed bookmark leaves no key and a
// denied access does.
TEST_F(AgentHomeFolderAccessTest, FailuresAfterTheChecks)
{
    grants.failBookmarks = true;
    Outcome outcome = choose(false, home + "/.agent");
    EXPECT_EQ(outcome.error, ChooseFailure(Failure::bookmarkCreationFailed));
    EXPECT_FALSE(defaults->contains(kKey));
    EXPECT_FALSE(access->accessedURL());

    // Denied access leaves the bookmark.
    grants.failBookmarks = false;
    grants.denyAccess = true;
    outcome = choose(false, home + "/.agent");
    EXPECT_EQ(outcome.error, ChooseFailure(Failure::accessDenied));
    EXPECT_TRUE(defaults->contains(kKey));
    EXPECT_FALSE(access->accessedURL());

    // The access object gone before the answer: denied, nothing saved.
    grants.denyAccess = false;
    defaults->remove(kKey);
    std::optional<ChooseFailure> error;
    // Called directly and not through choose, because the object has to disappear between the
    // opening of the panel and its answer.
    access->chooseFolder(panel(false), false,
                         [&](Expected<QUrl, ChooseFailure> result) { error = result ? std::nullopt : std::optional(result.error()); });
    access.reset();
    panels->answer({home + "/.agent"});
    // The completion must run even though its access object is gone; if it were dropped, error
    // would still be empty here.
    EXPECT_EQ(error, ChooseFailure(Failure::accessDenied));
    EXPECT_FALSE(defaults->contains(kKey));
}

TEST_F(AgentHomeFolderAccessTest, ASecondRequestWhileAPanelIsShownIsCancelled)
{
    Outcome first;
    access->chooseFolder(panel(std::nullopt), std::nullopt, [&](Expected<QUrl, ChooseFailure> result) {
        first.called = true;
        if (result)
            first.path = result->toLocalFile();
    });
    ASSERT_EQ(panels->requests.size(), 1u);
    // This request ends at once without a panel of its own. The one already shown is raised
    // instead, and its requester keeps waiting for the real answer.
    const Outcome second = choose(false, std::nullopt);
    EXPECT_TRUE(second.called);
    EXPECT_EQ(second.error, ChooseFailure(Failure::cancelled));
    EXPECT_EQ(panels->requests.size(), 1u);
    EXPECT_EQ(panels->requests[0].panel->raised, 1);
    EXPECT_FALSE(first.called);
    panels->answer({home + "/.agent"});
    EXPECT_EQ(first.path, home + "/.agent");
}

TEST_F(AgentHomeFolderAccessTest, ThePanelOpensWhereTheRequestPoints)
{
    const FolderPanelOptions options = panel(false);
    EXPECT_EQ(options.title, QStringLiteral("title"));
    EXPECT_EQ(options.prompt, QStringLiteral("prompt"));
    EXPECT_TRUE(options.showsHiddenFiles && options.canChooseDirectories);
    EXPECT_FALSE(options.canChooseFiles || options.canCreateDirectories || options.allowsMultipleSelection);

    struct Case {
        const char* name;
        std::optional<bool> suggested;
        // What the caller reports about the standard folder. It selects the message, while
        // standardExists sets what is really on disk and can affect the opening directory.
        bool standardFound;
        bool standardExists;
        QString message;
        QString directory;
    };
    // A custom request opens in home even when the standard folder exists, and a default request
    // points at that folder even when it is missing. Without a preference the disk decides: the
    // last row has standardFound false but still opens in home/.agent, because the folder is
    // there.
    const Case cases[] = {
        {"custom", true, true, true, "custom", home},
        {"default, found", false, true, true, "found", home + "/.agent"},
        {"no preference, found", std::nullopt, true, true, "found", home + "/.agent"},
        {"default, missing", false, false, false, "missing", home + "/.agent"},
        {"no preference, missing", std::nullopt, false, false, "missing", home},
        {"no preference, there but not the agent's", std::nullopt, false, true, "missing", home + "/.agent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The disk is set before the panel options are built, since the directory depends on its
        // state at that moment.
        if (c.standardExists)
            QDir().mkpath(home + "/.agent");
        else
            QDir(home + "/.agent").removeRecursively();
        const FolderPanelOptions options = panel(c.suggested, c.standardFound);
        EXPECT_EQ(options.message, c.message);
        EXPECT_EQ(options.directory, c.directory);
    }
}

TEST_F(AgentHomeFolderAccessTest, RestoreAndForget)
{
    EXPECT_EQ(access->restoreAccess(), std::nullopt);
    ASSERT_TRUE(choose(false, home + "/.agent").path);

    // After a restart: restored once; the folder under access is not started again.
    makeAccess();
    // Counting begins after the choice, which started access itself. Two restores and one explicit
    // start of the same folder must then add up to a single start.
    grants.starts = 0;
    EXPECT_EQ(access->restoreAccess(), QUrl::fromLocalFile(home + "/.agent"));
    EXPECT_EQ(access->restoreAccess(), QUrl::fromLocalFile(home + "/.agent"));
    EXPECT_TRUE(access->startAccess(QUrl::fromLocalFile(home + "/.agent")));
    EXPECT_EQ(grants.starts, 1);

    // The folder made anew: the bookmark is stale and is made again.
    const QByteArray before = *defaults->data(kKey);
    // The old folder lives on under another name while a new one takes its path. Restoring has to
    // give the folder now at home/.agent, not the renamed one.
    ASSERT_TRUE(QDir().rename(home + "/.agent", home + "/.agent-old"));
    QDir().mkpath(home + "/.agent");
    makeAccess();
    EXPECT_EQ(access->restoreAccess(), QUrl::fromLocalFile(home + "/.agent"));
    EXPECT_NE(*defaults->data(kKey), before);
    ASSERT_TRUE(resolveBookmark(*defaults->data(kKey)));
    EXPECT_FALSE(resolveBookmark(*defaults->data(kKey))->stale);

    // A bookmark of a folder of another name, data that is no bookmark, or refused access give
    // nothing, and the data stays.
    for (const QString& path : {dir.path() + "/volume/agent", QString(), home + "/.agent"}) {
        SCOPED_TRACE(path.toStdString());
        // The empty path marks the round whose data is no bookmark; the other two rounds store
        // real ones.
        const QByteArray data = path.isEmpty() ? QByteArray("not a bookmark") : *createBookmark(path);
        ASSERT_TRUE(defaults->set(kKey, data));
        // Only the last round is refused access: its bookmark resolves and its name fits, so the
        // denial alone makes the restore fail.
        grants.denyAccess = path == home + "/.agent";
        makeAccess();
        EXPECT_EQ(access->restoreAccess(), std::nullopt);
        EXPECT_EQ(defaults->data(kKey), data);
    }
    grants.denyAccess = false;

    // Forgetting while nothing is accessed only removes the key; otherwise access stops too.
    access->forgetAccess();
    EXPECT_FALSE(defaults->contains(kKey));
    // The list covers the whole test so far, including replaced objects that had the folder under
    // access, so replacing them is expected to record no stop.
    EXPECT_TRUE(grants.stopped.isEmpty());
    ASSERT_TRUE(choose(std::nullopt, home + "/.agent").path);
    access->forgetAccess();
    EXPECT_EQ(grants.stopped, QStringList{home + "/.agent"});
    EXPECT_FALSE(access->accessedURL());
}

TEST_F(AgentHomeFolderAccessTest, OneFolderUnderAccessAtATime)
{
    const QUrl first = QUrl::fromLocalFile(home + "/.agent");
    const QUrl second = QUrl::fromLocalFile(dir.path() + "/volume/.agent");
    ASSERT_TRUE(access->startAccess(first));
    // A refused folder leaves the earlier one under access.
    grants.denyAccess = true;
    EXPECT_FALSE(access->startAccess(second));
    EXPECT_EQ(access->accessedURL(), first);
    EXPECT_TRUE(grants.stopped.isEmpty());
    grants.denyAccess = false;
    EXPECT_TRUE(access->startAccess(second));
    EXPECT_EQ(access->accessedURL(), second);
    // The first folder is stopped only once the second has started. Stopping it earlier would
    // leave nothing under access after a refusal like the one above.
    EXPECT_EQ(grants.stopped, QStringList{first.toLocalFile()});
}

} // namespace
} // namespace velmora
