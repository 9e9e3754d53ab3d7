// The Kanban page's folder buttons in the application's object graph: the main window view hands
// the board destination the coordinator's worktree machinery, so "Add folder…", "Scan" and the
// remove buttons reach it, a real repository is scanned off the main thread by the built
// launcher, and the page shows the scan's progress, its worktrees and its failure.

#include "VelmoraRelay/app/destinations/velmora_mac_board_destination.h"
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"

#include "coordinator/coordinator_fixture.h"
#include "main_window_test_support.h"
#include "support/event_loop_wait.h"
#include "support/held_folder_panels.h"
#include "support/home_folder_grants.h"
#include "support/test_paths.h"
#include "worktrees/git_test_repository.h"

#include <QDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using State = VelmoraWorktreeInventory::State;

// The worktrees the page shows in its bucket columns and its unclassified panel.
QStringList shownWorktreeNames(VelmoraBoardPageModel& page)
{
    QStringList names;
    for (QObject* object : page.buckets()) {
        auto* bucket = static_cast<VelmoraBoardBucketModel*>(object);
        for (const VelmoraWorktreeCardText& card : bucket->worktrees().cards())
            names << card.name;
    }
    for (const VelmoraWorktreeCardText& card : page.unclassified().cards())
        names << card.name;
    names.sort();
    return names;
}

class BoardScan : public ::testing::Test {
protected:
    BoardScan() { grants.home = QDir(h.home.path()).canonicalPath(); }

    // The coordinator with its worktree machinery, the main window view over both, and the board
    // destination the sidebar makes.
    VelmoraBoardPageModel& make(const QString& launcher)
    {
        auto probe = std::make_shared<GitTidewardenProbe>();
        probe->executableURL = launcher;
        probe->identifierKey = QByteArray(32, 'k');
        probe->timeout = 120;
        RelayWorktreeOrchestrator::Dependencies d;
        d.defaults = h.defaults;
        d.folderAccess = grants.dependencies();
        d.probe = probe;
        d.clock = &h.clock;
        d.scheduler = &h.scheduler;
        d.scanLockFolder = grants.home + QStringLiteral("/group");
        d.stateSink = [](const VelmoraViduzaStateSnapshot&) { };
        d.runsBackgroundWork = false;
        orchestrator = std::make_unique<RelayWorktreeOrchestrator>(std::move(d));
        h.scanRootsHook = orchestrator.get();
        RelayViewModel& coordinator = h.make();
        orchestrator->attach(coordinator);
        view = std::make_unique<VelmoraMacMainWindowView>(&coordinator, nullptr, nullptr, h.defaults, suite,
                                                          &test_support::allPages());
        view->setWorktrees(orchestrator.get());
        destination.setView(view.get());
        return *destination.page();
    }

    bool waitForScan()
    {
        return velmora::testing::runEventLoopUntil([this] { return !orchestrator->isScanRunning(); }, 120s);
    }
    // The folder chooser's answer reaches the machinery later: waits for the scan it starts to end
    // with the inventory in `state`.
    bool waitForInventory(State state)
    {
        return velmora::testing::runEventLoopUntil(
            [&] { return !orchestrator->isScanRunning() && h.coordinator->worktreeInventory().state == state; }, 120s);
    }

    static QString builtLauncher() { return test::binaryDirectory() + QStringLiteral("/git-tidewarden/git-tidewarden"); }

    testing::CoordinatorHarness h;
    velmora::testing::HomeFolderGrants grants;
    std::shared_ptr<DefaultsStore> suite = std::make_shared<DefaultsStore>(h.home.filePath(QStringLiteral("group.json")));
    std::unique_ptr<RelayWorktreeOrchestrator> orchestrator;
    std::unique_ptr<VelmoraMacMainWindowView> view;
    VelmoraMacBoardDestination destination;
};

TEST_F(BoardScan, TheFolderButtonsReachTheWorktreeMachineryAndScanNowShowsProgressThenTheWorktrees)
{
    const QString folder = grants.home + QStringLiteral("/code");
    QDir().mkpath(folder);
    velmora::testing::runGit(folder, {"init", "-q", "-b", "main", "app"});
    velmora::testing::runGit(folder + QStringLiteral("/app"), {"commit", "-q", "--allow-empty", "-m", "first"});
    velmora::testing::runGit(folder + QStringLiteral("/app"),
                             {"worktree", "add", "-q", "-b", "feature", folder + QStringLiteral("/app-feature")});

    VelmoraBoardPageModel& page = make(builtLauncher());
    // The window switched the machinery on; with no folder there is nothing to scan yet.
    EXPECT_TRUE(orchestrator->isAccessEnabled());
    EXPECT_TRUE(page.canAddFolder());
    EXPECT_TRUE(page.canRemoveFolder());
    EXPECT_FALSE(page.canScan());
    EXPECT_TRUE(page.isWorktreeConfigurationExpanded());
    EXPECT_TRUE(page.showsNoFoldersHint());
    EXPECT_EQ(page.folderCountText(), QStringLiteral("0"));

    // "Add folder…" opens the coordinator's folder chooser; the chosen folder is scanned at once.
    {
        velmora::testing::HeldFolderPanelsScope panels;
        page.addFolder();
        ASSERT_EQ(panels->requests.size(), 1u);
        panels->answer({folder});
    }
    ASSERT_TRUE(waitForInventory(State::ready)) << h.coordinator->worktreeInventory().message.toStdString();
    ASSERT_EQ(page.folderRows().size(), 1);
    const QVariantMap row = page.folderRows()[0].toMap();
    EXPECT_EQ(row.value(QStringLiteral("name")).toString(), QStringLiteral("code"));
    EXPECT_EQ(row.value(QStringLiteral("path")).toString(), folder);
    EXPECT_EQ(row.value(QStringLiteral("symbol")).toString(), QStringLiteral("folder.fill"));
    EXPECT_EQ(page.folderCountText(), QStringLiteral("1"));
    EXPECT_FALSE(page.showsNoFoldersHint());
    EXPECT_EQ(shownWorktreeNames(page), (QStringList{QStringLiteral("app-feature")}));
    EXPECT_EQ(page.inventoryTitle(), QStringLiteral("Worktree inventory ready"));
    ASSERT_TRUE(page.canScan());

    // "Scan" runs a manual discovery off the main thread: while it runs the page shows the previous
    // inventory as scanning and offers no second scan.
    velmora::testing::runGit(folder + QStringLiteral("/app"),
                             {"worktree", "add", "-q", "-b", "fix", folder + QStringLiteral("/app-fix")});
    page.scanNow();
    ASSERT_TRUE(orchestrator->isScanRunning());
    EXPECT_EQ(page.inventoryTitle(), QStringLiteral("Showing previous inventory · scanning…"));
    EXPECT_FALSE(page.canScan());
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(page.inventoryTitle(), QStringLiteral("Worktree inventory ready"));
    EXPECT_EQ(shownWorktreeNames(page), (QStringList{QStringLiteral("app-feature"), QStringLiteral("app-fix")}));
    EXPECT_TRUE(page.canScan());

    // "Remove from scan" passes the folder's id: the folder leaves the scan, its files stay.
    page.removeFolder(row.value(QStringLiteral("id")).toString());
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] { return !orchestrator->isScanRunning() && page.folderRows().isEmpty(); }, 120s));
    EXPECT_TRUE(h.coordinator->worktreeDirectories().isEmpty());
    EXPECT_TRUE(page.folderRows().isEmpty());
    EXPECT_TRUE(page.showsNoFoldersHint());
    EXPECT_FALSE(page.canScan());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/app-fix")));
}

TEST_F(BoardScan, AFailedScanShowsTheFailureAndTheScannersMessage)
{
    const QString folder = grants.home + QStringLiteral("/code");
    QDir().mkpath(folder);
    velmora::testing::runGit(folder, {"init", "-q", "-b", "main", "app"});
    // A launcher that is not there: the scan cannot start.
    VelmoraBoardPageModel& page = make(grants.home + QStringLiteral("/missing/git-tidewarden"));
    {
        velmora::testing::HeldFolderPanelsScope panels;
        page.addFolder();
        ASSERT_EQ(panels->requests.size(), 1u);
        panels->answer({folder});
    }
    ASSERT_TRUE(waitForInventory(State::failed)) << h.coordinator->worktreeInventory().message.toStdString();
    EXPECT_EQ(page.inventoryTitle(), QStringLiteral("Worktree inventory needs attention"));
    EXPECT_EQ(page.inventoryTitleColor(), page.attentionColor());
    EXPECT_TRUE(page.inventoryMessage().startsWith(QStringLiteral("The worktree scan failed.")))
        << page.inventoryMessage().toStdString();
    ASSERT_TRUE(page.showsAccessMessage());
    EXPECT_TRUE(page.accessMessage().startsWith(QStringLiteral("Git Viduza: "))) << page.accessMessage().toStdString();
    // A failed scan pauses the automatic refresh; "Scan" is still offered and tries again.
    EXPECT_TRUE(page.canScan());
    page.scanNow();
    EXPECT_TRUE(orchestrator->isScanRunning());
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(h.coordinator->worktreeInventory().state, State::failed);
}

} // namespace
} // namespace velmora
