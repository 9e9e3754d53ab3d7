// The main window's dashboard pages while another of the account's computers is chosen: they draw
// that computer's state (its tasks, or the loading text while nothing has arrived), the overview
// says tracked chats are changed on that computer, no reply is read aloud and no reset snapshot
// is offered; choosing this computer again puts the coordinator back without touching a stored
// value. Checked on the view and on the window's own pages, offscreen.

#include "VelmoraRelay/account_views/velmora_computer_monitor.h"
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/app/window/velmora_canvas_window.h"
#include "VelmoraRelay/app/destinations/velmora_mac_window_display_source.h"
#include "VelmoraRelay/app/window/velmora_main_window_factory.h"
#include "VelmoraRelay/app/window/velmora_main_window_pages.h"
#include "VelmoraRelay/app/window/velmora_speech_reader.h"
#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/overview/velmora_overview_page.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/speech/mac_speech_playback_manager.h"
#include "VelmoraRelay/widgets/velmora_glance_widget_model.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include "coordinator/coordinator_fixture.h"
#include "main_window_test_support.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"
#include "support/text_fit_check.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QQuickItem>

using namespace velmora;
using namespace velmora::test_support;
using velmora::testing::QmlOffscreen;
using velmora::testing::runEventLoopUntil;

namespace {

QString tenant(int n) { return QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0')); }

// Another computer's snapshot, current now, with one Codex task per title.
VelmoraRemoteComputerSnapshot remoteSnapshot(const QStringList& titles)
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    QList<CodexTaskSnapshot> tasks;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        CodexTaskSnapshot task;
        task.id = QStringLiteral("remote-%1").arg(i);
        task.title = titles[i];
        task.provider = AgentProvider::codex;
        task.phase = CodexTaskPhase::thinking;
        task.startedAtEpochSeconds = now - 300;
        task.updatedAtEpochSeconds = now - 10 * i;
        tasks << task;
    }
    VelmoraContentState::Details details;
    details.usage = CodexUsageSnapshot::unavailable(AgentProvider::codex, QStringLiteral("No usage"), now);
    details.generatedAtEpochSeconds = now;
    VelmoraRemoteComputerSnapshot snapshot;
    snapshot.state = VelmoraContentState(tasks, tasks, details);
    snapshot.observedAt = double(now);
    snapshot.expiresAt = double(now + 600);
    return snapshot;
}

// The monitor bound to an account with one other computer ("Studio"), that computer chosen; its
// reads answer with `snapshot`, or never while `answers` is false.
struct RemoteComputer {
    RemoteComputer(VelmoraComputerMonitor& monitor, std::optional<VelmoraRemoteComputerSnapshot> snapshot, bool answers = true)
        : snapshot(std::move(snapshot)), answers(answers)
    {
        VelmoraOwnedRelay relay;
        relay.relayTenantId = tenant(7);
        relay.status = QStringLiteral("active");
        relay.publisherPlatform = QStringLiteral("mac");
        relay.publisherDeviceId = QStringLiteral("device-7");
        relay.displayName = QStringLiteral("Studio");
        monitor.apply(VelmoraAccountOperationContext{QStringLiteral("user-1"), 1}, {relay}, std::nullopt, {},
                      [this](QString) -> QCoro::Task<VelmoraComputerMonitor::FetchResult> {
                          ++reads;
                          if (!this->answers)
                              co_await never();
                          co_return this->snapshot;
                      });
        monitor.select(tenant(7));
    }
    static QCoro::Task<void> never()
    {
        struct Forever {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept { }
            void await_resume() const noexcept { }
        };
        co_await Forever{};
    }
    std::optional<VelmoraRemoteComputerSnapshot> snapshot;
    bool answers = true;
    int reads = 0;
};

QStringList taskTitles(const std::optional<VelmoraContentState>& state)
{
    QStringList titles;
    if (state) {
        for (const CodexTaskSnapshot& task : state->rosterTasks)
            titles << task.title;
    }
    return titles;
}

} // namespace

TEST(MainWindowDetailPages, AnotherComputerIsShownWithoutReadingAloudOrResetSnapshotAndThisComputerComesBack)
{
    velmora::testing::CoordinatorHarness h;
    RelayViewModel& coordinator = velmora::testing::connectedCoordinator(h);
    velmora::testing::fromWorker([&] { h.codex->onThreads({velmora::testing::thread(QStringLiteral("local"), 50)}); });
    ASSERT_TRUE(runEventLoopUntil([&] { return coordinator.tasks().size() == 1; }));
    auto suite = std::make_shared<DefaultsStore>(h.home.filePath(QStringLiteral("group.json")));
    VelmoraMacMainWindowView view(&coordinator, nullptr, nullptr, h.defaults, suite, &allPages());
    VelmoraComputerMonitor& monitor = *view.computerMonitor();
    MacSpeechPlaybackManager& speech = view.speechReader()->manager();

    // This computer: the pages read its tasks and reset snapshot as the coordinator publishes them,
    // and may offer tracked chats.
    const QStringList localTitles{coordinator.tasks().first().title};
    const auto showsThisComputer = [&] {
        auto* source = qobject_cast<VelmoraMacWindowDisplaySource*>(view.pageRelayModel());
        if (!source)
            return ::testing::AssertionFailure() << "the pages have no source";
        VelmoraPublishedState* shownState = source->publishedState();
        if (taskTitles(velmora_widget_content_source::read(shownState)) != localTitles)
            return ::testing::AssertionFailure() << "the pages show other tasks";
        if (shownState->reset() != coordinator.publishedState()->reset()
            || shownState->enabledProviders() != coordinator.publishedState()->enabledProviders())
            return ::testing::AssertionFailure() << "the pages show another reset snapshot or provider switches";
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(showsThisComputer());
    EXPECT_FALSE(view.trackedChatsUnavailableMessage().isValid());

    SignalRecord shownChanges(&view, &VelmoraMacMainWindowView::shownComputerChanged);
    RemoteComputer remote(monitor, remoteSnapshot({QStringLiteral("Port the settings page"), QStringLiteral("Rebuild the index")}));
    view.contentAppeared();
    ASSERT_TRUE(runEventLoopUntil([&] { return monitor.snapshot().has_value(); }));
    EXPECT_GE(shownChanges.count(), 1);

    QObject* shown = view.pageRelayModel();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(view.showsRemoteComputer());
    auto* shownSource = qobject_cast<VelmoraMacWindowDisplaySource*>(shown);
    ASSERT_NE(shownSource, nullptr);
    EXPECT_EQ(taskTitles(velmora_widget_content_source::read(shownSource->publishedState())),
              (QStringList{QStringLiteral("Port the settings page"), QStringLiteral("Rebuild the index")}));
    EXPECT_EQ(view.trackedChatsUnavailableMessage().toString(), QStringLiteral("Change tracked chats on the selected computer."));
    // No reset snapshot for another computer: the reset widgets find none behind the pages.
    EXPECT_FALSE(velmora_glance_widgets::readResetData(shownSource->publishedState()).has_value());
    // No read-aloud: neither offered nor done, even for a task id this computer has.
    EXPECT_FALSE(view.speechReader()->readAloudAvailable());
    view.speechReader()->readTaskAloud(coordinator.tasks().first().id);
    EXPECT_FALSE(speech.loadingTaskID().has_value());

    // This computer again: its tasks are back, and the stored provider and page are as they were.
    EXPECT_EQ(h.defaults->string(QStringLiteral("selectedAgentProvider")), std::nullopt);
    EXPECT_EQ(h.defaults->string(QStringLiteral("macWindowTab")), std::nullopt);
    monitor.select(QStringLiteral("this-mac"));
    EXPECT_TRUE(showsThisComputer());
    EXPECT_FALSE(view.trackedChatsUnavailableMessage().isValid());
    EXPECT_FALSE(view.showsRemoteComputer());
    // The read starts: the task shows as loading, however briefly (its text may already be there).
    QStringList loaded;
    const QMetaObject::Connection watch = QObject::connect(&speech, &MacSpeechPlaybackManager::loadingTaskIDChanged, [&] {
        if (speech.loadingTaskID())
            loaded << *speech.loadingTaskID();
    });
    view.speechReader()->readTaskAloud(coordinator.tasks().first().id);
    QObject::disconnect(watch);
    EXPECT_EQ(loaded, QStringList{coordinator.tasks().first().id});
    view.stopSpeechPlayback();
    EXPECT_FALSE(speech.loadingTaskID().has_value());
}

// The overview page shows the window's page state: this computer's tasks and selected usage as the
// coordinator publishes them, another computer's while it is shown, and this computer's again.
TEST(MainWindowDetailPages, TheOverviewPageFollowsThisComputersCoordinatorAndTheShownComputer)
{
    velmora::testing::CoordinatorHarness h;
    RelayViewModel& coordinator = velmora::testing::connectedCoordinator(h);
    velmora::testing::fromWorker([&] { h.codex->onThreads({velmora::testing::thread(QStringLiteral("local"), 50)}); });
    ASSERT_TRUE(runEventLoopUntil([&] { return coordinator.tasks().size() == 1; }));
    auto suite = std::make_shared<DefaultsStore>(h.home.filePath(QStringLiteral("group.json")));
    VelmoraMacMainWindowView view(&coordinator, nullptr, nullptr, h.defaults, suite, &allPages());
    VelmoraOverviewPage page;
    page.setPublishedState(view.pageState());
    const QStringList localTitles{coordinator.tasks().first().title};
    EXPECT_EQ(taskTitles(page.sourceState()), localTitles);

    // New Codex usage reaches the page.
    const CodexUsageSnapshot usage =
        CodexUsageSnapshot::unavailable(AgentProvider::codex, QStringLiteral("Weekly window full"), h.clock.nowEpochSeconds());
    velmora::testing::fromWorker([&] { h.codex->onUsage(usage); });
    ASSERT_TRUE(runEventLoopUntil([&] { return page.sourceState().usage == std::optional(usage); }));
    EXPECT_EQ(taskTitles(page.sourceState()), localTitles);

    // Another computer shown, then this one again.
    const QStringList remoteTitles{QStringLiteral("Port the settings page")};
    RemoteComputer remote(*view.computerMonitor(), remoteSnapshot(remoteTitles));
    view.contentAppeared();
    ASSERT_TRUE(runEventLoopUntil([&] { return taskTitles(page.sourceState()) == remoteTitles; }));
    view.computerMonitor()->select(QStringLiteral("this-mac"));
    ASSERT_TRUE(runEventLoopUntil([&] { return taskTitles(page.sourceState()) == localTitles; }));
    EXPECT_EQ(page.sourceState().usage, std::optional(usage));
}

// The page shows the selected provider's usage, each reading as soon as the coordinator has it,
// relayed or not (no bridge is set up here).
TEST(MainWindowDetailPages, TheOverviewPageShowsTheSelectedProvidersUsageAsEachReadingArrives)
{
    velmora::testing::CoordinatorHarness h;
    h.defaults->set(QStringLiteral("claudeProviderEnabled"), true);
    RelayViewModel& coordinator = velmora::testing::connectedCoordinator(h);
    auto suite = std::make_shared<DefaultsStore>(h.home.filePath(QStringLiteral("group.json")));
    VelmoraMacMainWindowView view(&coordinator, nullptr, nullptr, h.defaults, suite, &allPages());
    VelmoraOverviewPage page;
    page.setPublishedState(view.pageState());
    const auto shownMessage = [&] { return page.sourceState().usage ? page.sourceState().usage->message : std::nullopt; };

    const CodexUsageSnapshot codex =
        CodexUsageSnapshot::unavailable(AgentProvider::codex, QStringLiteral("Weekly window full"), h.clock.nowEpochSeconds());
    velmora::testing::fromWorker([&] { h.codex->onUsage(codex); });
    ASSERT_TRUE(runEventLoopUntil([&] { return page.sourceState().usage == std::optional(codex); }));

    // Claude chosen: its reading, then its next one.
    view.setSelectedProviderRawValue(QStringLiteral("claude"));
    EXPECT_EQ(page.sourceState().usage, std::optional(coordinator.usageSnapshot(AgentProvider::claude)));
    const QString reading = QStringLiteral("Claude usage could not be read.");
    coordinator.claudeUsageStore().setState(ClaudeUsageStore::State::unavailable(reading));
    ASSERT_TRUE(runEventLoopUntil([&] { return shownMessage() == std::optional(reading); }));
    // The Codex reading is the coordinator's still, and comes back with Codex.
    EXPECT_EQ(coordinator.displayedState()->usage, std::optional(codex));
    view.setSelectedProviderRawValue(QStringLiteral("codex"));
    EXPECT_EQ(page.sourceState().usage, std::optional(codex));
}

TEST(MainWindowDetailPages, WhileNothingHasArrivedTheLoadingTextIsShownAndTheChoiceOfProviderFollowsTheWindow)
{
    MainWindowStores stores;
    auto view = makeView(stores);
    VelmoraComputerMonitor& monitor = *view->computerMonitor();
    RemoteComputer remote(monitor, std::nullopt, false);
    view->contentAppeared();
    ASSERT_TRUE(runEventLoopUntil([&] { return remote.reads == 1; }));
    auto* shownSource = qobject_cast<VelmoraMacWindowDisplaySource*>(view->pageRelayModel());
    ASSERT_NE(shownSource, nullptr);
    const std::optional<VelmoraContentState> state = velmora_widget_content_source::read(shownSource->publishedState());
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->rosterTasks.isEmpty());
    ASSERT_TRUE(state->usage.has_value());
    EXPECT_EQ(state->usage->message, std::optional<QString>(QStringLiteral("Loading this computer…")));

    // The window's remote choice, not the stored one, picks the provider; the pages hear of it.
    ASSERT_EQ(view->pageRelayModel(), view->displaySource());
    SignalRecord stateChanges(view->displaySource(), &VelmoraMacWindowDisplaySource::stateChanged);
    view->setRemoteProviderRawValue(QStringLiteral("claude"));
    EXPECT_EQ(stateChanges.count(), 1);
    EXPECT_EQ(stores.standard->string(QStringLiteral("selectedAgentProvider")), std::nullopt);
}

TEST(MainWindowDetailPages, TheWindowsPagesDrawTheChosenComputer)
{
    MainWindowStores stores;
    QmlOffscreen offscreen;
    std::unique_ptr<VelmoraCanvasWindow> window(qobject_cast<VelmoraCanvasWindow*>(makeVelmoraMainWindow(
        offscreen.engine(), nullptr, nullptr, nullptr, stores.standard, stores.suite, &VelmoraMainWindowPages::builtIn())));
    ASSERT_NE(window, nullptr) << offscreen.errors().join(u'\n').toStdString();
    window->resize(1280, 900);
    offscreen.showWindow(window.get());
    auto* view = window->findChild<VelmoraMacMainWindowView*>();
    ASSERT_NE(view, nullptr);
    const QStringList remoteTitles{QStringLiteral("Port the settings page"), QStringLiteral("Rebuild the index")};
    // The overview page's own model: the agents it counts as working, its tracked-chats offer.
    const auto pageModel = [&]() -> QObject* {
        QQuickItem* overview = offscreen.find(QStringLiteral("VelmoraOverviewPage"));
        return overview ? overview->property("model").value<QObject*>() : nullptr;
    };
    ASSERT_NE(pageModel(), nullptr);
    offscreen.grab();
    EXPECT_EQ(pageModel()->property("activeAgentCount").toInt(), 0);

    RemoteComputer remote(*view->computerMonitor(), remoteSnapshot(remoteTitles));
    ASSERT_TRUE(runEventLoopUntil([&] { return view->computerMonitor()->snapshot().has_value(); }));
    QQuickItem* overview = offscreen.find(QStringLiteral("VelmoraOverviewPage"));
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(overview->property("relayModel").value<QObject*>(), view->displaySource());
    auto* settings = pageModel()->property("widgetSettings").value<QObject*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->property("trackedChatsUnavailableMessage").toString(),
              QStringLiteral("Change tracked chats on the selected computer."));
    // Both of the other computer's tasks are working.
    EXPECT_TRUE(runEventLoopUntil([&] { return pageModel()->property("activeAgentCount").toInt() == 2; }));
    offscreen.grab();
    offscreen.saveScreenshot(QStringLiteral("main-window-overview-another-computer"));

    // The surfaces page previews the same computer.
    view->setSelectedTabRawValue(QStringLiteral("surfaces"));
    QQuickItem* surfaces = nullptr;
    ASSERT_TRUE(runEventLoopUntil([&] { return (surfaces = offscreen.find(QStringLiteral("VelmoraSurfacesPage"))) != nullptr; }));
    EXPECT_EQ(surfaces->property("relayModel").value<QObject*>(), view->displaySource());
    offscreen.grab();
    offscreen.saveScreenshot(QStringLiteral("main-window-surfaces-another-computer"));

    // This computer again: the pages read the window's coordinator (none here) and the overview
    // offers tracked chats again.
    view->setSelectedTabRawValue(QStringLiteral("overview"));
    view->computerMonitor()->select(QStringLiteral("this-mac"));
    ASSERT_TRUE(runEventLoopUntil([&] { return pageModel() != nullptr; }));
    overview = offscreen.find(QStringLiteral("VelmoraOverviewPage"));
    EXPECT_EQ(overview->property("relayModel").value<QObject*>(), nullptr);
    settings = pageModel()->property("widgetSettings").value<QObject*>();
    EXPECT_FALSE(settings->property("trackedChatsUnavailableMessage").isValid());
    offscreen.grab();
    offscreen.saveScreenshot(QStringLiteral("main-window-overview-this-computer"));
}

// The floating controls sit in the clear band above the Surfaces page's content: the page title
// is drawn below the sidebar toggle and the page toggles, with the sidebar shown or hidden and in
// a window wider than the page's column.
TEST(MainWindowDetailPages, TheSurfacesTitleLiesBelowTheFloatingToggles)
{
    struct Case {
        const char* visibility;
        QSize size;
    };
    for (const Case& c : {Case{"detailOnly", QSize(960, 640)}, Case{"all", QSize(960, 640)},
                          Case{"detailOnly", QSize(1400, 800)}, Case{"all", QSize(1400, 800)}}) {
        SCOPED_TRACE(std::string(c.visibility) + " " + std::to_string(c.size.width()));
        MainWindowStores stores;
        stores.standard->set(QStringLiteral("macWindowTab"), QStringLiteral("surfaces"));
        stores.standard->set(QStringLiteral("macWindowSidebarVisibility"), QString::fromLatin1(c.visibility));
        QmlOffscreen offscreen;
        std::unique_ptr<VelmoraCanvasWindow> window(qobject_cast<VelmoraCanvasWindow*>(makeVelmoraMainWindow(
            offscreen.engine(), nullptr, nullptr, nullptr, stores.standard, stores.suite, &VelmoraMainWindowPages::builtIn())));
        ASSERT_NE(window, nullptr) << offscreen.errors().join(u'\n').toStdString();
        window->resize(c.size);
        offscreen.showWindow(window.get());
        QQuickItem* title = nullptr;
        ASSERT_TRUE(runEventLoopUntil([&] {
            return (title = offscreen.find(QStringLiteral("VelmoraSurfacesPageHeader"))) != nullptr && title->width() > 0;
        }));
        offscreen.grab();
        QQuickItem* sidebarToggle = offscreen.find(QStringLiteral("VelmoraSidebarToggle"));
        QQuickItem* pageToggles = offscreen.find(QStringLiteral("VelmoraPageToggles"));
        ASSERT_NE(sidebarToggle, nullptr);
        ASSERT_NE(pageToggles, nullptr);
        ASSERT_TRUE(sidebarToggle->isVisible());
        ASSERT_TRUE(pageToggles->isVisible());
        const QRectF titleRect = velmora::testing::paintedTextRect(title, window->contentItem());
        EXPECT_FALSE(titleRect.isEmpty());
        for (QQuickItem* control : {sidebarToggle, pageToggles}) {
            const QRectF controlRect = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
            EXPECT_FALSE(controlRect.intersects(titleRect))
                << control->objectName().toStdString() << " " << controlRect.x() << "," << controlRect.y() << " "
                << controlRect.width() << "x" << controlRect.height() << " over the title at " << titleRect.x() << ","
                << titleRect.y() << " " << titleRect.width() << "x" << titleRect.height();
        }
        offscreen.saveScreenshot(QStringLiteral("main-window-surfaces-title-%1-%2").arg(QString::fromLatin1(c.visibility)).arg(c.size.width()));
    }
}
