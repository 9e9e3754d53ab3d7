/*
 * Raises real signals in its own process and checks that they arrive as Qt signals through the
 * event loop, for as long as the installed object lives.
 */
#include "VelmoraRelay/app/startup/velmora_termination_signals.h"

#include "support/event_loop_wait.h"

#include <gtest/gtest.h>

#include <QThread>

#include <csignal>

using namespace velmora;
using velmora::testing::runEventLoopUntil;

TEST(TerminationSignals, TermAndIntBecomeRequestsOnTheMainThread)
{
    VelmoraTerminationSignals installed;
    ASSERT_TRUE(installed.isInstalled());
    QList<int> received;
    // Without a context object the lambda runs directly on the emitting thread, so the check
    // inside shows where the emission happens.
    QObject::connect(&installed, &VelmoraTerminationSignals::terminationRequested, [&](int number) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        received.append(number);
    });
    // With no handler in place this would end the test process, hence the assertion on
    // isInstalled() first.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(runEventLoopUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT}));

    // A second instance leaves the first one's handlers in place.
    VelmoraTerminationSignals again;
    EXPECT_FALSE(again.isInstalled());
    ASSERT_EQ(::raise(SIGTERM), 0);
    // Nothing is connected to `again`, so the third entry must come through `installed`.
    ASSERT_TRUE(runEventLoopUntil([&] { return received.size() == 3; }));
}

TEST(TerminationSignals, HandlersAreRemovedWithTheObject)
{
    {
        VelmoraTerminationSignals installed;
        ASSERT_TRUE(installed.isInstalled());
    }
    struct sigaction current{};
    // A null new action only reads the current one.
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    // And a new one installs them again.
    VelmoraTerminationSignals installed;
    EXPECT_TRUE(installed.isInstalled());
}
