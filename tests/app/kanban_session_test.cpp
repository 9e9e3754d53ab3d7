// The Kanban page of the real program on an X server of its own: the application's object graph
// as main builds it (VelmoraRelayApp, launched), in a child of this test binary on the xcb
// platform of an Xvfb display, with a home of its own whose scan folder holds two real git
// repositories with linked worktrees. The user opens the "Kanban" page, presses "Scan" in its
// options sidebar, and the worktree cards of both repositories appear, found by object name; the
// window is saved as a screenshot. Runs as the ctest entry "app_kanban_session"
// (VELMORA_KANBAN_SESSION set); elsewhere it is skipped.

#include "VelmoraRelay/app/startup/velmora_relay_app.h"

#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/child_process.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/worktrees/tidewarden_workspace_access.h"

#include "support/codex_peer.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"
#include "support/temp_home.h"
#include "support/test_paths.h"
#include "support/virtual_display.h"
#include "worktrees/git_test_repository.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Every item below `item` (itself included) whose object name `matches`, visible ones only.
void collect(QQuickItem* item, const std::function<bool(const QString&)>& matches, QList<QQuickItem*>& found)
{
    if (!item)
        return;
    if (item->isVisible() && matches(item->objectName()))
        found << item;
    for (QQuickItem* child : item->childItems())
        collect(child, matches, found);
}

QQuickWindow* kanbanWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible())
            return quick;
    }
    return nullptr;
}

// A repository `name` in `folder` with one linked worktree `<name>-<branch>` beside it.
void makeRepositoryWithWorktree(const QString& folder, const QString& name, const QString& branch)
{
    velmora::testing::runGit(folder, {"init", "-q", "-b", "main", name});
    velmora::testing::runGit(folder + u'/' + name, {"commit", "-q", "--allow-empty", "-m", "first"});
    velmora::testing::runGit(folder + u'/' + name, {"worktree", "add", "-q", "-b", branch, folder + u'/' + name + u'-' + branch});
}

} // namespace

TEST(KanbanSession, ScanNowInTheRealProgramShowsTheWorktreeCardsOfTwoRepositories)
{
    if (!qEnvironmentVariableIsSet("VELMORA_KANBAN_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_kanban_session";
    if (QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty())
        GTEST_SKIP() << "git is not installed";
    velmora::testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << display.problem.toStdString();
    QMap<QString, QString> environment = display.openGlEnvironment();
    environment.insert(QStringLiteral("VELMORA_KANBAN_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VELMORA_SCREENSHOT_DIR"), test::binaryDirectory() + QStringLiteral("/tests/app"));
    const velmora::testing::ChildRun run =
        velmora::testing::runSelf(QStringLiteral("KanbanSessionProgram.DISABLED_OpensTheKanbanPageScansAndShowsTheCards"), environment);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << run.output.toStdString();
}

// The program's side, started by the test above on its X server.
TEST(KanbanSessionProgram, DISABLED_OpensTheKanbanPageScansAndShowsTheCards)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("VELMORA_KANBAN_CHILD"));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The program finds the scanner beside itself, as it does in its installed folder.
    ASSERT_TRUE(QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/git-tidewarden")).isExecutable());

    velmora::testing::TempHome home;
    const QString folder = QDir(home.path()).canonicalPath() + QStringLiteral("/code");
    ASSERT_TRUE(QDir().mkpath(folder));
    makeRepositoryWithWorktree(folder, QStringLiteral("relay"), QStringLiteral("feature"));
    // The second repository gets its worktree once the program has scanned.
    velmora::testing::runGit(folder, {"init", "-q", "-b", "main", "widgets"});
    velmora::testing::runGit(folder + QStringLiteral("/widgets"), {"commit", "-q", "--allow-empty", "-m", "first"});
    // English texts, no relay, and the scan folder the user granted, as the folder chooser stores it.
    {
        const Expected<QByteArray> bookmark = createBookmark(folder);
        ASSERT_TRUE(bookmark);
        const QList<TidewardenWorkspaceAccess::Entry> entries{
            {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), folder, *bookmark}};
        const Expected<QByteArray> encoded = json::encodeJson(entries);
        ASSERT_TRUE(encoded);
        DefaultsStore defaults(home.filePath(QStringLiteral(".config/velmora/defaults.json")));
        ASSERT_TRUE(defaults.set(QStringLiteral("appLanguage"), QStringLiteral("en")));
        ASSERT_TRUE(defaults.set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.invalid")));
        ASSERT_TRUE(defaults.set(QString::fromLatin1(TidewardenWorkspaceAccess::scanRootsKey), *encoded));
        ASSERT_TRUE(defaults.flush());
    }

    VelmoraRelayApp app({});
    app.launch();
    QQuickWindow* window = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return (window = kanbanWindow()) != nullptr; }, 60s))
        << "the main window did not open at launch";
    velmora::testing::QmlOffscreen driver;
    ASSERT_TRUE(driver.showWindow(window));
    const auto find = [&](const QString& name) { return driver.find(name); };
    const auto press = [&](QQuickItem* item) {
        driver.click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    };

    // The "Kanban" page toggle.
    QQuickItem* toggle = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return (toggle = find(QStringLiteral("VelmoraPageToggle.board"))); }, 30s));
    press(toggle);
    // The folders section starts closed when folders are configured: the user opens it.
    QQuickItem* folderSection = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] {
            folderSection = find(QStringLiteral("VelmoraBoardWorktreeFolders"));
            return folderSection && folderSection->isVisible();
        },
        30s))
        << "the Kanban page's options sidebar is not shown";
    press(folderSection);
    QQuickItem* scan = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] {
            scan = find(QStringLiteral("VelmoraBoardScanWorktrees"));
            return scan && scan->isVisible() && scan->isEnabled();
        },
        120s))
        << "no enabled Scan button (" << (scan ? (scan->isVisible() ? "shown, disabled" : "hidden") : "none") << ", page "
        << (find(QStringLiteral("VelmoraBoardPage")) ? "shown" : "not shown")
        << "): " << app.model().tidewardenWorkspaceMessage().toStdString();
    ASSERT_NE(find(QStringLiteral("VelmoraBoardPage")), nullptr);
    // The sidebar lists the configured folder.
    QList<QQuickItem*> folders;
    collect(window->contentItem(), [](const QString& name) { return name.startsWith(u"VelmoraBoardWorktreeDirectory-"); },
            folders);
    EXPECT_EQ(folders.size(), 1);

    // The cards in the bucket columns: the row builds only the columns in sight, so it is scrolled
    // column by column as the user would.
    QQuickItem* columns = find(QStringLiteral("VelmoraBoardBuckets"));
    ASSERT_NE(columns, nullptr);
    int cardColumn = -1;
    const auto shownCards = [&] {
        QStringList names;
        const int count = columns->property("count").toInt();
        for (int column = 0; column < count; ++column) {
            QMetaObject::invokeMethod(columns, "positionViewAtIndex", Q_ARG(int, column), Q_ARG(int, 0));
            QCoreApplication::processEvents();
            QList<QQuickItem*> found;
            collect(window->contentItem(), [](const QString& name) { return name.startsWith(u"VelmoraBoardWorktreeCard-"); },
                    found);
            if (!found.isEmpty() && cardColumn < 0)
                cardColumn = column;
            for (QQuickItem* card : found) {
                if (!names.contains(card->property("name").toString()))
                    names << card->property("name").toString();
            }
        }
        names.sort();
        return names;
    };
    QStringList cards;
    // The window switched the scanner on as it opened: the first scan found the first repository's
    // worktree.
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] {
            cards = shownCards();
            return app.model().worktreeInventory().state == VelmoraWorktreeInventory::State::ready
                   && cards == QStringList{QStringLiteral("relay-feature")};
        },
        60s))
        << "cards: " << cards.join(u", ").toStdString() << "; inventory: " << app.model().worktreeInventory().message.toStdString();

    // A worktree added since: "Scan" starts a scan at once, shown as scanning while it runs. (The
    // scans' own git runs may ask for refreshes of their own: they run out first.)
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] { return !app.worktrees().isScanRunning() && !app.worktrees().hasPendingDebounce(); }, 60s));
    velmora::testing::runGit(folder + QStringLiteral("/widgets"),
                             {"worktree", "add", "-q", "-b", "fix", folder + QStringLiteral("/widgets-fix")});
    press(scan);
    QQuickItem* status = find(QStringLiteral("VelmoraBoardInventoryTitle"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Showing previous inventory · scanning…"));
    EXPECT_FALSE(scan->isEnabled());
    cardColumn = -1;
    const bool shown = velmora::testing::runEventLoopUntil(
        [&] {
            cards = shownCards();
            return app.model().worktreeInventory().state == VelmoraWorktreeInventory::State::ready
                   && cards == QStringList{QStringLiteral("relay-feature"), QStringLiteral("widgets-fix")};
        },
        60s);
    // The screenshot: the whole screen's width, the column with the cards in sight.
    window->resize(1280, 800);
    velmora::testing::runEventLoopUntil([&] { return columns->width() > 900; }, 10s);
    if (cardColumn >= 0)
        QMetaObject::invokeMethod(columns, "positionViewAtIndex", Q_ARG(int, cardColumn), Q_ARG(int, 4));
    EXPECT_FALSE(driver.saveScreenshot(QStringLiteral("kanban_session_scanned")).isEmpty());
    EXPECT_TRUE(shown) << "cards: " << cards.join(u", ").toStdString() << "; inventory: "
                       << app.model().worktreeInventory().message.toStdString();
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Worktree inventory ready"));
    EXPECT_TRUE(scan->isEnabled());
    app.model().prepareForTermination();
}

// A real turn of the Codex CLI, run offline by an app-server of its own (as an editor runs one)
// against a loopback model provider, reaches the program's Kanban page: in the workflow
// presentation the task stands in the "Completed · Unread" lane, and its "Done" button moves it to
// the "Done" lane through the coordinator. Both presentations are saved as screenshots.
TEST(KanbanSession, ACodexTurnShowsInItsLaneAndItsDoneButtonMovesItToDone)
{
    if (!qEnvironmentVariableIsSet("VELMORA_KANBAN_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_kanban_session";
    if (!velmora::testing::ensureCodexInstalled())
        GTEST_SKIP() << "the Codex CLI cannot be installed from the npm registry";
    velmora::testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << display.problem.toStdString();
    QMap<QString, QString> environment = display.openGlEnvironment();
    environment.insert(QStringLiteral("VELMORA_KANBAN_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VELMORA_SCREENSHOT_DIR"), test::binaryDirectory() + QStringLiteral("/tests/app"));
    const velmora::testing::ChildRun run = velmora::testing::runSelf(
        QStringLiteral("KanbanSessionProgram.DISABLED_ShowsTheCodexTurnAndMovesItToDone"), environment);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << run.output.toStdString();
}

TEST(KanbanSessionProgram, DISABLED_ShowsTheCodexTurnAndMovesItToDone)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("VELMORA_KANBAN_CHILD"));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    velmora::testing::TempHome home;
    const QString prompt = QStringLiteral("Tidy the relay reconnect backoff");

    // The user's turn, in the standard Codex home of the user ("~/.codex").
    velmora::testing::FakeResponsesServer model;
    const QString codexHome = home.path() + QStringLiteral("/.codex");
    ASSERT_TRUE(velmora::testing::writeFakeModelHome(codexHome, model.port()));
    const QString failure = velmora::testing::runOfflineCodexTurn(model, home.path() + QStringLiteral("/project"), prompt);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // English texts, no relay, and Codex switched on as the Agents settings store it.
    {
        const Expected<QByteArray> bookmark = createBookmark(codexHome);
        ASSERT_TRUE(bookmark);
        DefaultsStore defaults(home.filePath(QStringLiteral(".config/velmora/defaults.json")));
        ASSERT_TRUE(defaults.set(QStringLiteral("appLanguage"), QStringLiteral("en")));
        ASSERT_TRUE(defaults.set(QStringLiteral("codexExecutablePath"), velmora::testing::codexPeerBinary()));
        ASSERT_TRUE(defaults.set(QStringLiteral("codexProviderEnabled"), true));
        ASSERT_TRUE(defaults.set(QStringLiteral("codexHomeSecurityScopedBookmark"), *bookmark));
        // The page draws the overview's animated backdrop behind it.
        ASSERT_TRUE(defaults.set(QStringLiteral("velmora.kanban.background.v1"), QStringLiteral("overviewShader")));
        ASSERT_TRUE(defaults.flush());
    }

    VelmoraRelayApp app({});
    app.launch();
    QQuickWindow* window = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return (window = kanbanWindow()) != nullptr; }, 60s))
        << "the main window did not open at launch";
    window->resize(1600, 900);
    velmora::testing::QmlOffscreen driver;
    ASSERT_TRUE(driver.showWindow(window));
    const auto find = [&](const QString& name) -> QQuickItem* {
        QList<QQuickItem*> found;
        collect(window->contentItem(), [&](const QString& candidate) { return candidate == name; }, found);
        return found.isEmpty() ? nullptr : found.first();
    };
    const auto press = [&](QQuickItem* item) {
        driver.click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    };
    QQuickItem* toggle = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return (toggle = find(QStringLiteral("VelmoraPageToggle.board"))); }, 30s));
    press(toggle);
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return find(QStringLiteral("VelmoraBoardPage")) != nullptr; }, 30s));
    // The main window edits the view mode, the folders and the card layout in the options sidebar:
    // the page shows none of them inline.
    for (const char* name : {"VelmoraBoardViewMode", "VelmoraBoardWorktreeFolderSettings", "VelmoraBoardCardLayoutSection"})
        EXPECT_EQ(find(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_NE(find(QStringLiteral("VelmoraBoardSidebarViewMode")), nullptr);
    // The "Overview shader" background fills the page, with the aurora drawn in it.
    QQuickItem* backdrop = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] { return (backdrop = find(QStringLiteral("VelmoraBoardOverviewBackground"))) && backdrop->isVisible(); }, 30s));
    QQuickItem* kanbanPage = find(QStringLiteral("VelmoraKanbanPage"));
    ASSERT_NE(kanbanPage, nullptr);
    EXPECT_EQ(backdrop->size(), kanbanPage->size());
    EXPECT_NE(find(QStringLiteral("VelmoraOverviewBackground.Atmosphere")), nullptr);
    // (The search finds only shown items.)
    EXPECT_EQ(find(QStringLiteral("VelmoraBoardPlainBackground")), nullptr) << "the plain colour covers it";
    EXPECT_FALSE(driver.saveScreenshot(QStringLiteral("kanban_session_buckets")).isEmpty());
    // The view mode, in the options sidebar.
    QQuickItem* workflow = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] { return (workflow = find(QStringLiteral("VelmoraBoardPresentation-workflow"))) != nullptr; }, 30s));
    press(workflow);
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return find(QStringLiteral("VelmoraBoardLanes")) != nullptr; }, 30s))
        << "the workflow lanes did not show";

    // The card of the turn's task, and the lane that holds it.
    QString cardID;
    const auto laneOfCard = [&]() -> QString {
        // The row builds only the lanes in sight: it is scrolled lane by lane as the user would.
        QQuickItem* lanes = find(QStringLiteral("VelmoraBoardLanes"));
        const auto scrollTo = [&](int index) {
            QMetaObject::invokeMethod(lanes, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 0));
            QCoreApplication::processEvents();
        };
        if (cardID.isEmpty()) {
            for (int index = 0; index < 5 && cardID.isEmpty(); ++index) {
                scrollTo(index);
                QList<QQuickItem*> titles;
                collect(window->contentItem(), [](const QString& name) { return name.startsWith(u"VelmoraBoardCardTitle-"); }, titles);
                for (QQuickItem* title : titles) {
                    if (title->property("text").toString() == prompt)
                        cardID = title->objectName().mid(QStringLiteral("VelmoraBoardCardTitle-").size());
                }
            }
        }
        if (cardID.isEmpty())
            return {};
        int index = 0;
        for (const char* lane : {"needsAttention", "working", "completedUnread", "openQuiet", "done"}) {
            scrollTo(index++);
            QQuickItem* column = find(QStringLiteral("VelmoraBoardLane-") + QLatin1String(lane));
            QList<QQuickItem*> cards;
            collect(column, [&](const QString& name) { return name == QStringLiteral("VelmoraBoardCard-") + cardID; }, cards);
            if (!cards.isEmpty())
                return QString::fromLatin1(lane);
        }
        return {};
    };
    QString lane;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return (lane = laneOfCard()) == u"completedUnread"; }, 120s))
        << "the turn's task is " << (cardID.isEmpty() ? std::string("not on the board") : "in the lane " + lane.toStdString());
    QQuickItem* lanes = find(QStringLiteral("VelmoraBoardLanes"));
    QMetaObject::invokeMethod(lanes, "positionViewAtIndex", Q_ARG(int, 0), Q_ARG(int, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(driver.saveScreenshot(QStringLiteral("kanban_session_workflow")).isEmpty());
    QMetaObject::invokeMethod(lanes, "positionViewAtIndex", Q_ARG(int, 2), Q_ARG(int, 0));
    QCoreApplication::processEvents();

    QQuickItem* done = find(QStringLiteral("VelmoraBoardDone-") + cardID);
    ASSERT_NE(done, nullptr) << "a completed task offers Done";
    press(done);
    EXPECT_TRUE(velmora::testing::runEventLoopUntil([&] { return (lane = laneOfCard()) == u"done"; }, 30s))
        << "after Done the task is in the lane " << lane.toStdString();
    EXPECT_NE(find(QStringLiteral("VelmoraBoardRestore-") + cardID), nullptr) << "a done task offers Restore";
    QMetaObject::invokeMethod(lanes, "positionViewAtIndex", Q_ARG(int, 4), Q_ARG(int, 2));
    QCoreApplication::processEvents();
    EXPECT_FALSE(driver.saveScreenshot(QStringLiteral("kanban_session_workflow_done")).isEmpty());
    app.model().prepareForTermination();
}
