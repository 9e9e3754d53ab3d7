// The main window's reactions around the computer monitor: the settings page and a hidden window
// stop its refreshing, another page or the window shown again restarts it, a test host never
// makes it visible, and the content leaving the screen stops it.

#include "VelmoraRelay/account_views/velmora_computer_monitor.h"
#include "VelmoraRelay/app/velmora_mac_main_window_view.h"
#include "VelmoraRelay/app/velmora_speech_reader.h"
#include "VelmoraRelay/speech/mac_speech_playback_manager.h"

#include "main_window_test_support.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <coroutine>

using namespace velmora;
using namespace velmora::test_support;

namespace {

QString tenant(int n) { return QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0')); }

// The monitor bound to an account with one other computer, that computer chosen, and a snapshot
// source that counts its calls and never answers.
struct ChosenComputer {
    explicit ChosenComputer(VelmoraComputerMonitor& monitor)
    {
        VelmoraOwnedRelay relay;
        relay.relayTenantId = tenant(1);
        relay.status = QStringLiteral("active");
        relay.publisherPlatform = QStringLiteral("mac");
        relay.publisherDeviceId = QStringLiteral("device-1");
        monitor.apply(VelmoraAccountOperationContext{QStringLiteral("user-1"), 1}, {relay}, std::nullopt, {},
                      [this](QString) -> QCoro::Task<VelmoraComputerMonitor::FetchResult> {
                          ++fetches;
                          co_await never();
                          co_return std::optional<VelmoraRemoteComputerSnapshot>();
                      });
        monitor.select(tenant(1));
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
    ASSERT_EQ(monitor.selectedID(), tenant(1));
    EXPECT_FALSE(speech.loadingTaskID().has_value());
}
