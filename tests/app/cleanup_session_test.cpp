// The clean-up page of the real program on an X server of its own: the application's object graph
// as main builds it (VelmoraRelayApp, launched), in a child of this test binary on the xcb
// platform of an Xvfb display, with a home of its own whose granted scan folder holds three real
// git repositories with linked worktrees: one with uncommitted changes, one merged into its
// repository's default branch, one holding a 50 MB node_modules folder. The built launcher and its
// node script scan them; the page shows each worktree in its stage with the disk usage du gives.
// A screenshot of the scanned page. Runs as the ctest entry
// "app_cleanup_session" (VELMORA_CLEANUP_SESSION set); elsewhere it is skipped.

#include "VelmoraRelay/app/startup/velmora_relay_app.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/worktrees/tidewarden_workspace_access.h"

#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"
#include "support/temp_home.h"
#include "support/test_paths.h"
#include "support/virtual_display.h"
#include "worktrees/git_test_repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

QQuickWindow* programWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible())
            return quick;
    }
    return nullptr;
}

bool shows(QQuickItem* item)
{
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        if (!at->isVisible())
            return false;
    }
    return item != nullptr;
}

// The disk usage `du` gives for a folder: allocated blocks in bytes, as the page shows it (not the
// files' apparent length, which `-b` would give).
std::int64_t duBytes(const QString& folder)
{
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("-s"), QStringLiteral("--block-size=1"), folder});
    du.waitForFinished(60'000);
    return QString::fromUtf8(du.readAllStandardOutput()).section(u'\t', 0, 0).toLongLong();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

const VelmoraWorktree* worktreeAt(const VelmoraWorktreeInventory& inventory, const QString& folderName)
{
    for (const VelmoraWorktree& worktree : inventory.worktrees) {
        if (worktree.folderName() == folderName || worktree.location.endsWith(u'/' + folderName))
            return &worktree;
    }
    return nullptr;
}

} // namespace

TEST(CleanupSession, TheRealProgramShowsThreeRepositoriesInTheirStagesWithTheirSizes)
{
    if (!qEnvironmentVariableIsSet("VELMORA_CLEANUP_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_cleanup_session";
    if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        GTEST_SKIP() << "git is not installed";
    velmora::testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << display.problem.toStdString();
    QMap<QString, QString> environment = display.openGlEnvironment();
    environment.insert(QStringLiteral("VELMORA_CLEANUP_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VELMORA_SCREENSHOT_DIR"), test::binaryDirectory() + QStringLiteral("/tests/app"));
    const velmora::testing::ChildRun run =
        velmora::testing::runSelf(QStringLiteral("CleanupSessionProgram.DISABLED_*"), environment);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << run.output.toStdString();
}

// The program's side, started by the test above on its X server.
TEST(CleanupSessionProgram, DISABLED_ScansAndShowsEachWorktreeInItsStage)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("VELMORA_CLEANUP_CHILD"));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/git-tidewarden")).isExecutable());

    velmora::testing::TempHome home;
    const QString folder = QDir(home.path()).canonicalPath() + QStringLiteral("/code");
    ASSERT_TRUE(QDir().mkpath(folder));
    using velmora::testing::runGit;
    // "dirty": a linked worktree with a changed tracked file and an untracked one.
    velmora::testing::makeRepository(folder + "/dirty");
    writeFile(folder + "/dirty/README.md", "dirty\n");
    runGit(folder + "/dirty", {"add", "README.md"});
    runGit(folder + "/dirty", {"commit", "-q", "-m", "readme"});
    velmora::testing::addLinkedWorktree(folder + "/dirty", "wip", folder + "/dirty-wip");
    writeFile(folder + "/dirty-wip/README.md", "changed\n");
    writeFile(folder + "/dirty-wip/scratch.txt", "untracked\n");
    // "merged": a bare origin whose main holds the worktree's branch tip.
    runGit(folder, {"init", "-q", "--bare", "-b", "main", "merged-origin.git"});
    runGit(folder, {"clone", "-q", folder + "/merged-origin.git", "merged"});
    runGit(folder + "/merged", {"commit", "-q", "--allow-empty", "-m", "first"});
    runGit(folder + "/merged", {"push", "-q", "origin", "main"});
    velmora::testing::addLinkedWorktree(folder + "/merged", "done", folder + "/merged-done");
    writeFile(folder + "/merged-done/feature.txt", "feature\n");
    runGit(folder + "/merged-done", {"add", "feature.txt"});
    runGit(folder + "/merged-done", {"commit", "-q", "-m", "feature"});
    runGit(folder + "/merged", {"merge", "-q", "--ff-only", "done"});
    runGit(folder + "/merged", {"push", "-q", "origin", "main"});
    runGit(folder + "/merged", {"fetch", "-q", "origin"});
    // "packages": a worktree with an ignored 50 MB node_modules.
    velmora::testing::makeRepository(folder + "/packages");
    writeFile(folder + "/packages/.gitignore", "node_modules/\n");
    runGit(folder + "/packages", {"add", ".gitignore"});
    runGit(folder + "/packages", {"commit", "-q", "-m", "ignore"});
    velmora::testing::addLinkedWorktree(folder + "/packages", "deps", folder + "/packages-deps");
    for (int i = 0; i < 5; ++i)
        writeFile(folder + QStringLiteral("/packages-deps/node_modules/pkg%1/blob.bin").arg(i), QByteArray(10'000'000, char('a' + i)));

    {
        const Expected<QByteArray> bookmark = createBookmark(folder);
        ASSERT_TRUE(bookmark);
        const QList<TidewardenWorkspaceAccess::Entry> entries{
            {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), folder, *bookmark}};
        const Expected<QByteArray> encoded = json::encodeJson(entries);
        ASSERT_TRUE(encoded);
        DefaultsStore defaults(home.filePath(QStringLiteral(".config/velmora/defaults.json")));
        ASSERT_TRUE(defaults.set(QStringLiteral("appLanguage"), QStringLiteral("en")));
        // The window opens on the tab it was left on: the Tidewarden tab.
        ASSERT_TRUE(defaults.set(QStringLiteral("macWindowTab"), QStringLiteral("tidewarden")));
        ASSERT_TRUE(defaults.set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.invalid")));
        ASSERT_TRUE(defaults.set(QString::fromLatin1(TidewardenWorkspaceAccess::scanRootsKey), *encoded));
        ASSERT_TRUE(defaults.flush());
    }

    VelmoraRelayApp app({});
    app.launch();
    QQuickWindow* window = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return (window = programWindow()) != nullptr; }, 60s));
    window->resize(1280, 900);
    velmora::testing::QmlOffscreen driver;
    ASSERT_TRUE(driver.showWindow(window));
    const auto find = [&](const QString& name) { return driver.find(name); };
    const auto press = [&](QQuickItem* item) {
        driver.click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    };
    // Scrolls the page until the item is in sight, as the user would.
    const auto scrollTo = [&](QQuickItem* item) {
        QQuickItem* scroll = find(QStringLiteral("TidewardenPageScroll"));
        if (!scroll)
            return;
        auto* content = scroll->property("contentItem").value<QQuickItem*>();
        const double y = item->mapToItem(content, QPointF(0, 0)).y();
        const double maximum = std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height());
        scroll->setProperty("contentY", std::clamp(y - scroll->height() / 3, 0.0, maximum));
        QCoreApplication::processEvents();
    };

    // The tab opens on the storage overview; its sidebar's worktree groups lead to the clean-up page.
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return shows(find(QStringLiteral("ViduzaStorageSidebarWorktrees"))); }, 30s))
        << "the storage sidebar is not shown";
    press(find(QStringLiteral("ViduzaStorageSidebarWorktrees.title")));
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return shows(find(QStringLiteral("VelmoraTidewardenPage"))); }, 30s))
        << "the clean-up page is not shown";
    ASSERT_TRUE(shows(find(QStringLiteral("TidewardenRepositorySidebar"))));
    // The page lies over the overview's backdrop, with the aurora in it.
    EXPECT_TRUE(shows(find(QStringLiteral("VelmoraTidewardenOverviewBackground"))));
    EXPECT_NE(find(QStringLiteral("VelmoraOverviewBackground.Atmosphere")), nullptr);

    // The scan the window started when it opened; "Scan" in the sidebar asks for a fresh one with sizes.
    const auto ready = [&] {
        const VelmoraWorktreeInventory& inventory = app.model().worktreeInventory();
        return inventory.state == VelmoraWorktreeInventory::State::ready && inventory.worktrees.size() == 3
               && !app.worktrees().isScanRunning();
    };
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(ready, 120s)) << app.model().worktreeInventory().message.toStdString();
    const auto sized = [&] {
        for (const VelmoraWorktree& worktree : app.model().worktreeInventory().worktrees) {
            if (!worktree.sizeBytes)
                return false;
        }
        return true;
    };
    if (!sized()) {
        QQuickItem* scan = find(QStringLiteral("TidewardenScanLocalRepositories"));
        ASSERT_NE(scan, nullptr);
        press(scan);
        ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return ready() && sized(); }, 120s));
    }

    const VelmoraWorktreeInventory inventory = app.model().worktreeInventory();
    const VelmoraWorktree* dirty = worktreeAt(inventory, QStringLiteral("dirty-wip"));
    const VelmoraWorktree* merged = worktreeAt(inventory, QStringLiteral("merged-done"));
    const VelmoraWorktree* packages = worktreeAt(inventory, QStringLiteral("packages-deps"));
    ASSERT_TRUE(dirty && merged && packages);
    EXPECT_EQ(*packages->sizeBytes, duBytes(folder + "/packages-deps"));
    EXPECT_GT(*packages->sizeBytes, 50'000'000);
    EXPECT_EQ(*merged->sizeBytes, duBytes(folder + "/merged-done"));
    EXPECT_EQ(*dirty->sizeBytes, duBytes(folder + "/dirty-wip"));
    EXPECT_EQ(merged->reviewReason().stage, VelmoraTidewardenStage::retire) << merged->reviewReason().sentence.toStdString();
    EXPECT_NE(dirty->reviewReason().stage, VelmoraTidewardenStage::retire) << dirty->reviewReason().sentence.toStdString();

    // The sidebar lists the three repositories; the hero shows the total.
    for (const VelmoraRepositorySummary& repository : inventory.repositories)
        EXPECT_TRUE(shows(find(QStringLiteral("TidewardenRepository.") + repository.id))) << repository.displayName.toStdString();
    QQuickItem* figure = find(QStringLiteral("TidewardenHeroFigure"));
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->property("text").toString(), worktreeSizeTotalText(VelmoraWorktree::sizeTotal(inventory.worktrees)));

    // Each worktree in its stage card with its size.
    for (const VelmoraWorktree* worktree : {dirty, merged, packages}) {
        const QString stage = rawValue(worktree->reviewReason().stage);
        QQuickItem* header = find(QStringLiteral("TidewardenStage.") + stage);
        ASSERT_TRUE(shows(header)) << stage.toStdString();
        scrollTo(header);
        press(header);
        QQuickItem* row = nullptr;
        ASSERT_TRUE(velmora::testing::runEventLoopUntil(
            [&] { return shows(row = find(QStringLiteral("TidewardenWorktree.") + worktree->id)); }, 10s))
            << worktree->location.toStdString() << " not in " << stage.toStdString();
        QQuickItem* size = nullptr;
        QList<QQuickItem*> pending{row};
        while (!pending.isEmpty() && !size) {
            QQuickItem* item = pending.takeFirst();
            if (item->property("text").toString() == formattedByteCount(*worktree->sizeBytes))
                size = item;
            pending << item->childItems();
        }
        EXPECT_NE(size, nullptr) << "no size " << formattedByteCount(*worktree->sizeBytes).toStdString() << " in the row of "
                                 << worktree->location.toStdString();
        scrollTo(header);
        press(header);
    }

    EXPECT_FALSE(driver.saveScreenshot(QStringLiteral("cleanup_session_scanned")).isEmpty());
    app.model().prepareForTermination();
}
