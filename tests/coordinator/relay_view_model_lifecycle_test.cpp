// Reconnection with its back-off, sleep and wake (also through logind's signal on a private bus),
// and termination of the coordinator.

#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/system_sleep_monitor.h"

#include "coordinator_fixture.h"
#include "fake_logind.h"
#include "support/event_loop_wait.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::CoordinatorHarness;

// Builds the status line the tests compare with: "Mac woke up." becomes "Mac woke up.
// Reconnecting…" before localization. The message must be Latin-1, since that is how it is
// decoded; the ellipsis lies outside it, in the UTF-16 format.
QString reconnecting(const char* message)
{
    return localizedFormat(u"%@ Reconnecting…", {QString::fromLatin1(message)});
}

// A coordinator that reconnects by itself, connected to the scripted Codex.
RelayViewModel& connected(CoordinatorHarness& h)
{
    // Cleared before the coordinator is obtained, because the tests below need reconnects that
    // really wait on the harness clock. The provider tests leave the flag alone and read the calls
    // recorded in h.loops.
    h.recordsLoops = false;
    return testing::connectedCoordinator(h);
}

// Fails the newest connection attempt.
void failConnect(CoordinatorHarness& h)
{
    // Needs at least one recorded attempt, since last() is taken unchecked. The completion comes
    // from a worker, and its effect on the coordinator is visible once the queued calls have been
    // delivered.
    testing::fromWorker([&] { h.codex->connects.last().completion(unexpected(QStringLiteral("refused"))); });
    testing::deliverQueued();
}

TEST(ReconnectBackoff, DoublesFromOneSecondAndStaysAtThirtyWithoutOverflow)
{
    // The wait is 2 to the power of the attempt, cut at 30 s: attempt 4 gives 16, attempt 5 would
    // give 32 and gives 30. A negative attempt counts as 0. The entries 31 and INT_MAX are there
    // because a plain int shift or doubling would overflow long before them.
    const std::vector<std::pair<int, double>> table = {{-1, 1}, {0, 1},  {1, 2},  {2, 4},       {3, 8},
                                                       {4, 16}, {5, 30}, {6, 30}, {31, 30}, {INT_MAX, 30}};
    for (const auto& [attempt, seconds] : table)
        EXPECT_EQ(RelayViewModel::reconnectBackoffSeconds(attempt), seconds) << attempt;
}

TEST(Reconnect, FailedAttemptsWaitLongerEachTimeAndARequestWhilePendingChangesNothing)
{
    CoordinatorHarness h;
    RelayViewModel& c = connected(h);
    // Losing the connection is enough to schedule the first reconnect; the test does not ask for
    // it.
    testing::fromWorker([&] { h.codex->onDisconnect(QStringLiteral("gone")); });
    testing::deliverQueued();
    EXPECT_TRUE(c.isReconnectPending());
    EXPECT_EQ(c.connectionMessage(), reconnecting("Codex disconnected."));
    // The counter already includes the pending attempt: it reads 1 while the wait that runs is the
    // 1 s that the table above gives for attempt 0.
    EXPECT_EQ(c.reconnectAttempt(), 1);

    // A request while one is pending must leave both the reason and the count alone. If it
    // counted, two reports of one lost connection would skip a step of the back-off.
    c.scheduleReconnect(QStringLiteral("Another reason."));
    EXPECT_EQ(c.connectionMessage(), reconnecting("Codex disconnected."));
    EXPECT_EQ(c.reconnectAttempt(), 1);

    // The waits: 1 s for the first, then 2, 4, 8, 16 and 30 s, and 30 s again.
    for (const int seconds : {1, 2, 4, 8, 16, 30, 30}) {
        const qsizetype connects = h.codex->connects.size();
        // Stopping 1 ms short pins the wait from both sides: for 2 s, nothing connects at 1999 ms
        // and the attempt comes with the next millisecond.
        h.clock.advance(std::chrono::milliseconds(seconds * 1000 - 1));
        testing::deliverQueued();
        ASSERT_EQ(h.codex->connects.size(), connects) << seconds;
        h.clock.advance(1ms);
        testing::deliverQueued();
        ASSERT_EQ(h.codex->connects.size(), connects + 1) << seconds;
        // The pending state ends when the attempt starts, not when it finishes, so the failure
        // below can schedule the next wait.
        EXPECT_FALSE(c.isReconnectPending());
        failConnect(h);
        EXPECT_TRUE(c.isReconnectPending());
    }

    // A success starts the count again.
    const qsizetype connects = h.codex->connects.size();
    // The seventh failure above has scheduled an eighth wait, which is at the 30 s limit as well.
    h.clock.advance(30s);
    testing::deliverQueued();
    ASSERT_EQ(h.codex->connects.size(), connects + 1);
    testing::fromWorker([&] { h.codex->connects.last().completion({}); });
    testing::deliverQueued();
    EXPECT_TRUE(c.isConnected());
    EXPECT_EQ(c.reconnectAttempt(), 0);
}

TEST(Reconnect, AGivenDelayIsWaitedAsGivenPastTheBackOffsLongestWait)
{
    // 45 and 30.5 would be cut to 30 if the limit applied to a given delay, and 0.25 would become
    // 1 if the back-off replaced it.
    for (const double seconds : {45.0, 30.5, 0.25}) {
        SCOPED_TRACE(seconds);
        // A new harness for each delay keeps the clock, the recorded attempts and the pending
        // reconnect of one round out of the next.
        CoordinatorHarness h;
        RelayViewModel& c = connected(h);
        // Asleep, with no poll loop whose watchdog could restart the connection on its own.
        c.systemWillSleep();
        ASSERT_FALSE(c.isPolling());
        // Scheduling still works here because sleep keeps the wish for a connection, which is the
        // condition the next test takes away.
        c.scheduleReconnect(QStringLiteral("Codex disconnected."), seconds);
        ASSERT_TRUE(c.isReconnectPending());
        const qsizetype connects = h.codex->connects.size();
        // Rounded to whole milliseconds before the subtraction: 0.25 s becomes 250 ms, so the
        // first advance is 249 ms.
        h.clock.advance(std::chrono::milliseconds(std::llround(seconds * 1000)) - 1ms);
        testing::deliverQueued();
        EXPECT_EQ(h.codex->connects.size(), connects);
        h.clock.advance(1ms);
        testing::deliverQueued();
        EXPECT_EQ(h.codex->connects.size(), connects + 1);
        EXPECT_FALSE(c.isReconnectPending());
    }
}

TEST(Reconnect, NothingIsScheduledWhileNoConnectionIsWanted)
{
    CoordinatorHarness h;
    h.recordsLoops = false;
    // Made but never connected, so no connection is wanted. The request must then return before it
    // touches the message, the count or a timer.
    RelayViewModel& c = h.make();
    const QString message = c.connectionMessage();
    c.scheduleReconnect(QStringLiteral("Codex disconnected."));
    EXPECT_FALSE(c.isReconnectPending());
    EXPECT_EQ(c.connectionMessage(), message);
    EXPECT_EQ(c.reconnectAttempt(), 0);
}

TEST(SleepAndWake, SleepTearsEveryConnectionDownAndCancelsAPendingReconnect)
{
    CoordinatorHarness h;
    h.defaults->set(QStringLiteral("claudeProviderEnabled"), true);
    RelayViewModel& c = connected(h);
    // Sleep needs a pending reconnect to cancel, so the connection is lost first. The counters are
    // read after that, so that the differences below belong to the sleep alone.
    testing::fromWorker([&] { h.codex->onDisconnect(QStringLiteral("gone")); });
    testing::deliverQueued();
    ASSERT_TRUE(c.isReconnectPending());
    const int codexDisconnects = h.codex->disconnects;
    const int grokStops = h.grok->stops;
    const int claudeStops = h.claude->stops;

    c.systemWillSleep();
    const QString paused = localizedText(u"Paused while this Mac sleeps");
    EXPECT_EQ(c.connectionMessage(), paused);
    EXPECT_EQ(c.grokMessage(), paused);
    EXPECT_EQ(c.claudeMessage(), paused);
    EXPECT_FALSE(c.isReconnectPending());
    EXPECT_FALSE(c.isPolling());
    EXPECT_FALSE(c.resetCreditsConnectionGate().currentID);
    EXPECT_EQ(h.codex->disconnects, codexDisconnects + 1);
    EXPECT_EQ(h.grok->stops, grokStops + 1);
    EXPECT_EQ(h.claude->stops, claudeStops + 1);
    // The wish for a connection has to survive sleep: it is what makes wake reconnect instead of
    // starting the providers from the beginning, as in the next test.
    EXPECT_TRUE(c.wantsConnection());
    // The cancelled reconnect never connects.
    const qsizetype connects = h.codex->connects.size();
    // 60 s is twice the longest back-off wait, so a reconnect that had survived would have fired
    // by now.
    h.clock.advance(60s);
    testing::deliverQueued();
    EXPECT_EQ(h.codex->connects.size(), connects);

    // Wake resumes through a reconnect after 1 s.
    c.systemDidWake();
    EXPECT_EQ(c.connectionMessage(), reconnecting("Mac woke up."));
    h.clock.advance(1s);
    testing::deliverQueued();
    EXPECT_EQ(h.codex->connects.size(), connects + 1);
}

TEST(SleepAndWake, WakeBeforeAnyConnectionWasWantedStartsTheProviders)
{
    CoordinatorHarness h;
    h.recordsLoops = false;
    QDir().mkpath(h.codexHome());
    h.defaults->set(QStringLiteral("codexProviderEnabled"), true);
    RelayViewModel& c = h.make();
    c.systemWillSleep();
    // With no connection wanted, sleep does not put up its pause text, which would hide the real
    // state.
    EXPECT_EQ(c.connectionMessage(), localizedText(u"Not connected"));
    c.systemDidWake();
    // The attempt is there without any advance of the clock: this path goes straight to the
    // providers and has no 1 s wait.
    EXPECT_EQ(h.codex->connects.size(), 1);
    EXPECT_TRUE(c.wantsConnection());
}

TEST(SleepAndWake, WithoutLogindTheMonitorNeverFires)
{
    // A QDBusConnection made from a name nobody registered is a disconnected one, which stands in
    // here for a system without logind.
    SystemSleepMonitor monitor{QDBusConnection(QStringLiteral("velmora-no-such-bus"))};
    EXPECT_FALSE(monitor.isWatching());
    EXPECT_FALSE(monitor.holdsSleepDelay());
}

TEST(SleepAndWake, LogindsSignalPausesBeforeTheDelayLockIsReleasedAndWakeResumes)
{
    testing::FakeLogind logind;
    if (!logind.ready)
        GTEST_SKIP() << "no private D-Bus bus could be started (dbus-daemon)";
    // Declared before the harness and so destroyed after it; the coordinator holds a plain pointer
    // to the monitor.
    SystemSleepMonitor monitor(logind.client());
    ASSERT_TRUE(monitor.isWatching());
    CoordinatorHarness h;
    h.sleepMonitor = &monitor;
    RelayViewModel& c = connected(h);

    // A "delay" lock on sleep is taken at start.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return monitor.holdsSleepDelay(); }));
    ASSERT_EQ(logind.manager.locks.size(), 1u);
    EXPECT_EQ(logind.manager.locks[0].what, QStringLiteral("sleep"));
    EXPECT_EQ(logind.manager.locks[0].mode, QStringLiteral("delay"));
    EXPECT_TRUE(logind.manager.isHeld(0));

    // Before sleep: the coordinator pauses, then the lock goes so the machine may sleep.
    bool pausedWhileHeld = false;
    // Samples the lock at the moment the monitor announces sleep. The flag starts as false, so the
    // check below also fails if the signal does not come or the lock was dropped before it.
    QObject::connect(&monitor, &SystemSleepMonitor::willSleep, &monitor,
                     [&] { pausedWhileHeld = logind.manager.isHeld(0); });
    logind.prepareForSleep(true);
    // The signal crosses a real bus, so the event loop has to run until it arrives; delivering the
    // calls already queued would not be enough.
    ASSERT_TRUE(testing::runEventLoopUntil(
        [&] { return c.connectionMessage() == localizedText(u"Paused while this Mac sleeps"); }));
    EXPECT_TRUE(pausedWhileHeld);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return !logind.manager.isHeld(0); }));
    EXPECT_FALSE(c.isConnected());

    // After wake: a new lock and the reconnect.
    const qsizetype connects = h.codex->connects.size();
    logind.prepareForSleep(false);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return c.connectionMessage() == reconnecting("Mac woke up."); }));
    // Wake takes a second lock rather than reviving the first, hence two entries with the new one
    // at index 1. Without it the next sleep could not be delayed.
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return logind.manager.locks.size() == 2 && logind.manager.isHeld(1); }));
    // The bus runs in real time but the reconnect waits on the harness clock, so nothing connects
    // until this advance.
    h.clock.advance(1s);
    testing::deliverQueued();
    EXPECT_EQ(h.codex->connects.size(), connects + 1);
    // Ends the coordinator explicitly while the monitor and the bus it depends on still exist.
    h.coordinator.reset();
}

TEST(Termination, StopsEveryLoopAndWaitsForTheClientsTeardown)
{
    CoordinatorHarness h;
    RelayViewModel& c = connected(h);
    // Leaves a reconnect pending, so that termination has a running wait to cancel.
    testing::fromWorker([&] { h.codex->onDisconnect(QStringLiteral("gone")); });
    testing::deliverQueued();
    ASSERT_TRUE(c.isReconnectPending());
    const ClaudeUsageStore::State claudeState = c.claudeUsageStore().state();
    const int claudeStops = h.claude->stops;

    c.prepareForTermination();
    EXPECT_TRUE(c.isTerminating());
    EXPECT_FALSE(c.wantsConnection());
    EXPECT_FALSE(c.isReconnectPending());
    EXPECT_FALSE(c.isPolling());
    // Termination takes the clients' immediate variants, which the fakes count apart from the
    // ordinary disconnects and stops used for sleep.
    EXPECT_EQ(h.codex->immediateDisconnects, 1);
    EXPECT_EQ(h.grok->immediateStops, 1);
    EXPECT_EQ(h.claude->stops, claudeStops + 1);
    EXPECT_EQ(h.scanRoots.terminationStops, 1);
    // No Claude observations: its usage store is left as it was.
    EXPECT_EQ(c.claudeUsageStore().state(), claudeState);

    // Nothing starts again afterwards.
    const qsizetype connects = h.codex->connects.size();
    // A delay of 0 would connect at once if termination did not block it. The forced publication
    // and the wake test the other two ways back into activity.
    c.scheduleReconnect(QStringLiteral("Codex disconnected."), 0);
    c.publishState(true);
    c.systemDidWake();
    h.clock.advance(60s);
    testing::deliverQueued();
    EXPECT_EQ(h.codex->connects.size(), connects);
    EXPECT_TRUE(c.publicationQueue().pending.empty());
}

} // namespace
} // namespace velmora
