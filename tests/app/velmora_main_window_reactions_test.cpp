// The main window's reactions: around the computer monitor (the settings page and a hidden window
// stop its refreshing, another page or the window shown again restarts it, a test host never
// makes it visible, and the content leaving the screen stops it), to the provider chosen (saved
// for the widgets, Claude's usage refreshed), to the content coming on screen (the sidebar on
// settings and Tidewarden, Claude's usage), and around the Tidewarden page (whether the worktree
// machinery writes the clean-up state in the background).

#include "VelmoraRelay/account_views/velmora_computer_monitor.h"
#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/app/destinations/velmora_provider_pages.h"
#include "VelmoraRelay/app/window/velmora_speech_reader.h"
#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/coordinator/relay_launch_configuration.h"
#include "VelmoraRelay/coordinator/relay_worktree_orchestrator.h"
#include "VelmoraRelay/speech/mac_speech_playback_manager.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"

#include "coordinator/coordinator_fixture.h"
#include "main_window_test_support.h"
#include "support/event_loop_wait.h"
#include "support/home_folder_grants.h"
#include "support/log_capture.h"

#include "VelmoraRelay/worktrees/velmora_viduza_state_snapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QtGlobal>

#include <coroutine>

using namespace velmora;
using namespace velmora::test_support;

namespace {

QString reactionsTenant(int n) { return QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0')); }

// The monitor bound to an account with one other computer, that computer chosen, and a snapshot
// source that counts its calls and never answers.
struct ChosenComputer {
    explicit ChosenComputer(VelmoraComputerMonitor& monitor)
    {
        VelmoraOwnedRelay relay;
        relay.relayTenantId = reactionsTenant(1);
        relay.status = QStringLiteral("active");
        relay.publisherPlatform = QStringLiteral("mac");
        relay.publisherDeviceId = QStringLiteral("device-1");
        monitor.apply(VelmoraAccountOperationContext{QStringLiteral("user-1"), 1}, {relay}, std::nullopt, {},
                      [this](QString) -> QCoro::Task<VelmoraComputerMonitor::FetchResult> {
                          ++fetches;
                          co_await never();
                          co_return std::optional<VelmoraRemoteComputerSnapshot>();
                      });
        monitor.select(reactionsTenant(1));
    }
    static QCoro::Task<void> never()
    {
        // Suspends for good: the test ends long before.
        struct Forever {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept { }
            void await_resume() const noexcept { }
        };
        co_await Forever{};
    }
    int fetches = 0;
};

} // namespace

TEST(MainWindowReactions, SettingsAndAHiddenWindowStopTheMonitorAndAnotherPageRestartsIt)
{
    MainWindowStores stores;
    auto view = makeView(stores);
    VelmoraComputerMonitor& monitor = *view->computerMonitor();
    ChosenComputer chosen(monitor);
    view->setSelectedTabRawValue(QStringLiteral("overview"));
    view->contentAppeared();
    EXPECT_TRUE(monitor.visible());
    EXPECT_EQ(chosen.fetches, 1);

    struct Step {
        const char* what;
        std::function<void()> act;
        bool visible;
        int fetches;
    };
    const Step steps[] = {
        {"settings opened", [&] { view->setSelectedTabRawValue(QStringLiteral("settings")); }, false, 1},
        {"back to the surfaces page", [&] { view->setSelectedTabRawValue(QStringLiteral("surfaces")); }, true, 2},
        {"window hidden", [&] { view->setWindowIsVisible(false); }, false, 2},
        {"another page while hidden", [&] { view->setSelectedTabRawValue(QStringLiteral("overview")); }, false, 2},
        {"window shown", [&] { view->setWindowIsVisible(true); }, true, 3},
        {"visibility unknown again", [&] { view->setWindowIsVisible(std::nullopt); }, true, 3},
        {"settings while shown", [&] { view->setSelectedTabRawValue(QStringLiteral("settings")); }, false, 3},
        {"window shown on settings", [&] { view->setWindowIsVisible(true); }, false, 3},
        {"overview again", [&] { view->setSelectedTabRawValue(QStringLiteral("overview")); }, true, 4},
        {"content left the screen", [&] { view->contentDisappeared(); }, false, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const double before = monitor.observedAt();
        const bool wasVisible = monitor.visible();
        step.act();
        EXPECT_EQ(monitor.visible(), step.visible);
        EXPECT_EQ(monitor.isRefreshing(), step.visible);
        EXPECT_EQ(chosen.fetches, step.fetches);
        if (wasVisible != step.visible)
            EXPECT_GE(monitor.observedAt(), before);
    }
}

TEST(MainWindowReactions, UnderATestHostTheMonitorNeverBecomesVisible)
{
    qputenv("XCTestConfigurationFilePath", "/dev/null");
    MainWindowStores stores;
    auto view = makeView(stores);
    VelmoraComputerMonitor& monitor = *view->computerMonitor();
    ChosenComputer chosen(monitor);
    view->contentAppeared();
    for (const char* tab : {"overview", "surfaces", "settings", "tidewarden", "overview"})
        view->setSelectedTabRawValue(QString::fromLatin1(tab));
    view->setWindowIsVisible(true);
    qunsetenv("XCTestConfigurationFilePath");
    EXPECT_FALSE(monitor.visible());
    EXPECT_EQ(chosen.fetches, 0);
}

TEST(MainWindowReactions, ChoosingAnotherComputerStopsAReplyBeingPrepared)
{
    MainWindowStores stores;
    auto view = makeView(stores);
    VelmoraComputerMonitor& monitor = *view->computerMonitor();
    MacSpeechPlaybackManager& speech = view->speechReader()->manager();
    CodexTaskSnapshot task;
    task.id = QStringLiteral("task-1");
    task.title = QStringLiteral("A reply");
    // The reply's text never arrives: the read stays pending and its task loading.
    QCoro::Task<> reading = speech.readAloud(task, QString(), false, [] () -> QCoro::Task<std::shared_ptr<const CodexSpeechDocument>> {
        co_await ChosenComputer::never();
        co_return std::shared_ptr<const CodexSpeechDocument>();
    }, 0.45);
    ASSERT_EQ(speech.loadingTaskID(), QStringLiteral("task-1"));

    // A change of the monitor that keeps the computer leaves the read alone.
    monitor.stampObservedAt();
    EXPECT_EQ(speech.loadingTaskID(), QStringLiteral("task-1"));

    ChosenComputer chosen(monitor);
    ASSERT_EQ(monitor.selectedID(), reactionsTenant(1));
    EXPECT_FALSE(speech.loadingTaskID().has_value());
}

TEST(MainWindowReactions, TheContentComingOnScreenKeepsTheSidebarOpenOnSettingsAndTidewarden)
{
    struct Case {
        const char* tab;
        const char* storedVisibility;
        const char* visibilityAfter;
        const char* returnVisibility;
    };
    const Case cases[] = {
        {"settings", "detailOnly", "all", "detailOnly"},
        {"tidewarden", "detailOnly", "all", "all"},
        {"overview", "detailOnly", "detailOnly", "all"},
        {"surfaces", "doubleColumn", "doubleColumn", "all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        MainWindowStores stores;
        (void)stores.standard->set(QStringLiteral("macWindowTab"), QString::fromLatin1(c.tab));
        (void)stores.standard->set(QStringLiteral("macWindowSidebarVisibility"), QString::fromLatin1(c.storedVisibility));
        auto view = makeView(stores);
        view->contentAppeared();
        EXPECT_EQ(view->sidebarVisibilityRawValue(), QString::fromLatin1(c.visibilityAfter));
        EXPECT_EQ(view->settingsReturnSidebarVisibilityRawValue(), QString::fromLatin1(c.returnVisibility));
        // Leaving settings afterwards puts the visibility of before back.
        view->setSelectedTabRawValue(QStringLiteral("overview"));
        if (QByteArrayView(c.tab) == "settings")
            EXPECT_EQ(view->sidebarVisibilityRawValue(), QStringLiteral("detailOnly"));
    }
}

namespace {

// Counts the widget timeline reloads asked for while it lives.
struct ReloadCount {
    ReloadCount() { previous = VelmoraWidgetCenter::setReloadAllTimelines([this] { ++reloads; }); }
    ~ReloadCount() { VelmoraWidgetCenter::setReloadAllTimelines(previous); }
    int reloads = 0;
    std::function<void()> previous;
};

} // namespace

TEST(MainWindowReactions, AProviderChosenForThisComputerIsSavedForTheWidgetsButNotForAnotherComputer)
{
    MainWindowStores stores;
    ReloadCount count;
    auto view = makeView(stores);
    VelmoraComputerMonitor& monitor = *view->computerMonitor();
    const QString key = QString::fromLatin1(velmora_provider_pages::kUsageWidgetProviderKey);

    view->setSelectedProviderRawValue(QStringLiteral("grok"));
    EXPECT_EQ(stores.suite->string(key), QStringLiteral("grok"));
    EXPECT_EQ(count.reloads, 1);
    // The standard defaults are not where the widgets look.
    EXPECT_FALSE(stores.standard->string(key).has_value());

    // Another computer shown: the choice is stored for the window, and the widgets keep theirs.
    ChosenComputer chosen(monitor);
    view->setSelectedProviderRawValue(QStringLiteral("claude"));
    EXPECT_EQ(stores.suite->string(key), QStringLiteral("grok"));
    EXPECT_EQ(count.reloads, 1);

    // Back on this computer the next change is saved; the content coming on screen saves the
    // same provider again without a reload.
    monitor.select(QStringLiteral("this-mac"));
    view->setSelectedProviderRawValue(QStringLiteral("cursor"));
    EXPECT_EQ(stores.suite->string(key), QStringLiteral("cursor"));
    EXPECT_EQ(count.reloads, 2);
    view->contentAppeared();
    EXPECT_EQ(count.reloads, 2);
}

namespace {

// A coordinator with Claude switched on, its folder granted and a usage reading that was current
// when it arrived; the clock then moves on past the reading's freshness.
class ClaudeReactions : public ::testing::Test {
protected:
    RelayViewModel& withClaudeReading()
    {
        h.defaults->set(QStringLiteral("claudeProviderEnabled"), true);
        h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
        QDir().mkpath(h.claudeHome());
        velmora::testing::writeFile(h.claudeHome() + QStringLiteral("/settings.json"), "{}\n");
        RelayViewModel& c = h.make();
        EXPECT_TRUE(c.agentActivity().installHooks(h.claudeHome(), AgentActivityIntegration::claude));
        RelayLaunchConfiguration configuration;
        configuration.bridgeURL = QStringLiteral("https://relay.example.test");
        configuration.codexPath = h.path(QStringLiteral("bin/codex"));
        configuration.codexHomeURL = QUrl::fromLocalFile(h.codexHome());
        c.connect(configuration);
        c.applyClaudeHomeChoice(QUrl::fromLocalFile(h.claudeHome()));
        EXPECT_EQ(h.claude->starts.size(), 1);
        velmora::testing::fromWorker([&] { h.claude->starts[0].completion(qsizetype(0)); });
        velmora::testing::deliverQueued();

        const ClaudeUsageWindow window{ClaudeUsageHorizon::session, 40, QStringLiteral("in 4 h"),
                                       h.clock.now().addSecs(4 * 3600)};
        const ClaudeStatusLineUsage usage{{window}, h.clock.now(), ClaudeStatusLineUsage::Source::statusLine};
        velmora::testing::fromWorker([&] { h.claude->onUsage(usage); });
        velmora::testing::deliverQueued();
        EXPECT_EQ(c.claudeUsageStore().state().kind, ClaudeUsageStore::State::Kind::available);
        h.clock.setNowEpochMilliseconds(h.clock.nowEpochMilliseconds() + (ClaudeUsageStore::kFreshnessSeconds + 60) * 1000);
        return c;
    }
    ClaudeUsageStore::State::Kind claudeState() const { return h.coordinator->claudeUsageStore().state().kind; }

    velmora::testing::CoordinatorHarness h;
    std::shared_ptr<DefaultsStore> suite = std::make_shared<DefaultsStore>(h.home.filePath(QStringLiteral("group.json")));
};

} // namespace

TEST_F(ClaudeReactions, ChoosingClaudeForThisComputerRefreshesItsUsage)
{
    RelayViewModel& c = withClaudeReading();
    VelmoraMacMainWindowView view(&c, nullptr, nullptr, h.defaults, suite, &allPages());
    // Chosen while another computer is shown, Claude asks for nothing.
    {
        ChosenComputer chosen(*view.computerMonitor());
        view.setSelectedProviderRawValue(QStringLiteral("claude"));
        EXPECT_EQ(claudeState(), ClaudeUsageStore::State::Kind::available) << "another computer is shown";
        view.computerMonitor()->select(QStringLiteral("this-mac"));
    }
    view.setSelectedProviderRawValue(QStringLiteral("codex"));
    EXPECT_EQ(claudeState(), ClaudeUsageStore::State::Kind::available) << "only Claude asks for its refresh";
    view.setSelectedProviderRawValue(QStringLiteral("claude"));
    EXPECT_EQ(claudeState(), ClaudeUsageStore::State::Kind::stale);
}

TEST_F(ClaudeReactions, TheContentComingOnScreenRefreshesClaudeUsageOnlyForThisComputer)
{
    RelayViewModel& c = withClaudeReading();
    {
        VelmoraMacMainWindowView view(&c, nullptr, nullptr, h.defaults, suite, &allPages());
        ChosenComputer chosen(*view.computerMonitor());
        view.contentAppeared();
        velmora::testing::runEventLoopFor(std::chrono::milliseconds(20));
        EXPECT_EQ(claudeState(), ClaudeUsageStore::State::Kind::available) << "another computer is shown";
    }
    VelmoraMacMainWindowView view(&c, nullptr, nullptr, h.defaults, suite, &allPages());
    view.contentAppeared();
    // The refresh is a task of its own, on a later turn of the main thread.
    EXPECT_EQ(claudeState(), ClaudeUsageStore::State::Kind::available);
    EXPECT_TRUE(velmora::testing::runEventLoopUntil(
        [&] { return claudeState() == ClaudeUsageStore::State::Kind::stale; }, std::chrono::seconds(10)));
}

namespace {

// The coordinator with its worktree machinery, whose background writes of the clean-up state are
// counted, and the main window view over both.
class TidewardenReactions : public ::testing::Test {
protected:
    TidewardenReactions()
    {
        grants.home = QDir(h.home.path()).canonicalPath();
        auto probe = std::make_shared<GitTidewardenProbe>();
        probe->identifierKey = QByteArray(32, 'k');
        RelayWorktreeOrchestrator::Dependencies d;
        d.defaults = h.defaults;
        d.folderAccess = grants.dependencies();
        d.probe = probe;
        d.clock = &h.clock;
        d.scheduler = &h.scheduler;
        d.scanLockFolder = grants.home + QStringLiteral("/group");
        d.stateSink = [this](const VelmoraViduzaStateSnapshot&) { ++writes; };
        d.runsBackgroundWork = false;
        orchestrator = std::make_unique<RelayWorktreeOrchestrator>(std::move(d));
        h.scanRootsHook = orchestrator.get();
        RelayViewModel& made = h.make();
        coordinator = &made;
        orchestrator->attach(made);
        view = std::make_unique<VelmoraMacMainWindowView>(&made, nullptr, nullptr, h.defaults, suite, &allPages());
        view->setWorktrees(orchestrator.get());
    }

    velmora::testing::CoordinatorHarness h;
    velmora::testing::HomeFolderGrants grants;
    std::shared_ptr<DefaultsStore> suite = std::make_shared<DefaultsStore>(h.home.filePath(QStringLiteral("group.json")));
    int writes = 0;
    std::unique_ptr<RelayWorktreeOrchestrator> orchestrator;
    RelayViewModel* coordinator = nullptr;
    std::unique_ptr<VelmoraMacMainWindowView> view;
};

} // namespace

TEST_F(TidewardenReactions, TheMachineryKnowsWhetherTheTidewardenPageIsOnScreen)
{
    // The content comes on screen on the overview: the machinery is on and its state written,
    // since the page is not shown.
    const int first = writes;
    view->contentAppeared();
    EXPECT_TRUE(orchestrator->isAccessEnabled());
    EXPECT_FALSE(orchestrator->viduzaPageIsVisible());
    EXPECT_GT(writes, first);

    struct Step {
        const char* what;
        std::function<void()> act;
        bool pageVisible;
        bool written;
    };
    const Step steps[] = {
        {"the Tidewarden page opened", [&] { view->setSelectedTabRawValue(QStringLiteral("tidewarden")); }, true, true},
        {"the window no longer presented", [&] { view->setWindowIsPresented(false); }, false, true},
        {"presented again", [&] { view->setWindowIsPresented(true); }, true, true},
        // Shown before and after: the machinery's writer stays silent while the page writes.
        {"presentation unknown", [&] { view->setWindowIsPresented(std::nullopt); }, true, false},
        {"the overview again", [&] { view->setSelectedTabRawValue(QStringLiteral("overview")); }, false, true},
        {"back on the Tidewarden page", [&] { view->setSelectedTabRawValue(QStringLiteral("tidewarden")); }, true, true},
        {"the content left the screen", [&] { view->contentDisappeared(); }, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = writes;
        step.act();
        EXPECT_EQ(orchestrator->viduzaPageIsVisible(), step.pageVisible);
        EXPECT_EQ(writes > before, step.written);
    }
}

TEST_F(TidewardenReactions, WhileThePageIsOnScreenOnlyTheSwitchOnWritesTheBackgroundState)
{
    view->setSelectedTabRawValue(QStringLiteral("tidewarden"));
    ASSERT_TRUE(orchestrator->viduzaPageIsVisible());
    // With the page shown the machinery's writer stays silent, even when it is switched on again.
    const int before = writes;
    view->setWindowIsPresented(true);
    EXPECT_EQ(writes, before);
    EXPECT_TRUE(orchestrator->viduzaPageIsVisible());
}

// The storage page's clean-up state snapshot, written by the window while the page is on screen:
// on the turn after the page comes on screen, after a change of what it holds, and with the page
// not shown when it leaves; never for the worktrees section or under the Tidewarden tool name.
TEST_F(TidewardenReactions, TheStoragePageWritesTheCleanUpStateWhileItIsShown)
{
    QList<VelmoraViduzaStateSnapshot> written;
    bool fails = false;
    view->setStateSnapshotPublisher([&](const VelmoraViduzaStateSnapshot& snapshot) -> Expected<void> {
        written.append(snapshot);
        if (fails)
            return unexpected(PlatformError{QStringLiteral("No space left on device"), ENOSPC});
        return {};
    });
    view->setSelectedTabRawValue(QStringLiteral("tidewarden"));
    ASSERT_TRUE(written.isEmpty()) << "nothing is written before the storage page shows";

    // Shown: one whole snapshot on the next turn, not at once.
    view->setStoragePageShown(true);
    EXPECT_TRUE(written.isEmpty());
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return written.size() == 1; }));
    const VelmoraViduzaStateSnapshot& first = written.front();
    EXPECT_EQ(first.schemaVersion, 1);
    EXPECT_TRUE(first.pageIsVisible);
    EXPECT_EQ(first.producerProcessID, std::int32_t(QCoreApplication::applicationPid()));
    EXPECT_EQ(first.inventory, coordinator->boardSnapshot().worktreeInventory);
    EXPECT_EQ(first.removedWorktrees, orchestrator->removedWorktrees());
    EXPECT_FALSE(first.selectedRepositoryID.has_value());
    EXPECT_FALSE(first.expandedBucket.has_value());
    EXPECT_FALSE(first.selectedWorktreeID.has_value());
    EXPECT_FALSE(first.selectedWorktree.has_value());

    struct Step {
        const char* what;
        std::function<void()> act;
        // The visibility written, or none for no write.
        std::optional<bool> writes;
    };
    const Step steps[] = {
        {"a worktree group chosen", [&] { view->setTidewardenSelectedRepositoryID(QStringLiteral("repo-1")); }, true},
        {"nothing it holds changed", [&] { view->setAccountMode(QStringLiteral("signIn")); }, std::nullopt},
        {"the window no longer presented", [&] { view->setWindowIsPresented(false); }, false},
        {"presented again", [&] { view->setWindowIsPresented(true); }, true},
        {"the page left the screen", [&] { view->setStoragePageShown(false); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const qsizetype before = written.size();
        step.act();
        ASSERT_EQ(written.size(), before + (step.writes ? 1 : 0));
        if (step.writes) {
            EXPECT_EQ(written.back().pageIsVisible, *step.writes);
            EXPECT_EQ(written.back().selectedRepositoryID, QStringLiteral("repo-1"));
        }
    }

    // Shown and gone again before its turn: only the page leaving is written.
    written.clear();
    view->setStoragePageShown(true);
    view->setStoragePageShown(false);
    QCoreApplication::processEvents();
    ASSERT_EQ(written.size(), 1);
    EXPECT_FALSE(written.front().pageIsVisible);

    // The worktrees section (the clean-up page writes then) and the Tidewarden tool name write nothing.
    written.clear();
    view->setStoragePageShown(true);
    view->setViduzaSectionRawValue(QStringLiteral("worktrees"));
    view->setStoragePageShown(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(written.isEmpty());
    view->setViduzaSectionRawValue(QStringLiteral("overview"));
    view->setWorktreeToolNameRawValue(QStringLiteral("tidewarden"));
    view->setStoragePageShown(true);
    view->setStoragePageShown(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(written.isEmpty());

    // A failed write is logged with its reason, once, and nothing else changes.
    view->setWorktreeToolNameRawValue(QStringLiteral("viduza"));
    fails = true;
    velmora::testing::LogCapture logs;
    view->publishStorageStateSnapshot(false);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(logs.text().count(QStringLiteral("Could not publish Viduza storage state snapshot: No space left on device")), 1)
        << logs.text().toStdString();
}

// The real file: the window's snapshot replaces "current-state.json" in the folder it is given.
TEST_F(TidewardenReactions, TheStorageSnapshotIsTheWholeFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    VelmoraViduzaStatePublisher publisher{folder.filePath(QStringLiteral("viduza-state-v1"))};
    view->setStateSnapshotPublisher([&](const VelmoraViduzaStateSnapshot& s) { return publisher.publish(s); });
    view->setTidewardenSelectedRepositoryID(QStringLiteral("repo-2"));
    view->publishStorageStateSnapshot(true);
    QFile file(folder.filePath(QStringLiteral("viduza-state-v1/current-state.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\"selectedRepositoryID\" : \"repo-2\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"pageIsVisible\" : true")) << text.toStdString();
    EXPECT_FALSE(text.contains("expandedBucket"));
    EXPECT_TRUE(text.contains("\"bucketByWorktreeID\" : {")) << text.toStdString();
}
