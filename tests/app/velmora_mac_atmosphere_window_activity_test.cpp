/*
 * Checks the two flags, active and presented, that an activity object derives from the window it
 * is attached to and from a callback telling whether the application is hidden. The tests show,
 * minimize, hide and close real windows and let the event loop run, since window changes arrive as
 * events. A change of the hidden state has to be reported by a call, because the callback is
 * merely asked. The last test leaves the attaching to a probe item, which follows the window it is
 * put into.
 */
#include "VelmoraRelay/app/atmosphere/velmora_mac_atmosphere_window_activity.h"

#include "support/event_loop_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>

using namespace velmora;
using velmora::testing::runEventLoopUntil;

namespace {

// Both flags are compared as one value, so a wait ends when they hold together and not one after
// the other.
struct Flags {
    bool active;
    bool presented;
    friend bool operator==(const Flags&, const Flags&) = default;
};

Flags flagsOf(const VelmoraMacAtmosphereWindowActivity& activity) { return {activity.isActive(), activity.isPresented()}; }

// For places without a condition to wait on, such as proving that nothing happens. Several passes
// are made because handling one event can queue another.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

bool showAndWait(QQuickWindow& window)
{
    window.resize(200, 120);
    window.show();
    return runEventLoopUntil([&] { return window.isExposed(); });
}

class WindowActivityTest : public ::testing::Test {
protected:
    bool hidden = false;
    // The callback reads the field when it is called, so a test can flip `hidden` after
    // construction; the field is declared first and outlives the activity.
    VelmoraMacAtmosphereWindowActivity activity{[this] { return hidden; }};
};

TEST_F(WindowActivityTest, FollowsTheWindowThroughShowingMinimizingHidingAndClosing)
{
    QQuickWindow window;
    activity.attach(&window);
    EXPECT_EQ(flagsOf(activity), (Flags{false, false}));

    ASSERT_TRUE(showAndWait(window));
    ASSERT_TRUE(runEventLoopUntil([&] { return activity.isActive() && activity.isPresented(); }));

    window.setWindowStates(Qt::WindowMinimized);
    ASSERT_TRUE(runEventLoopUntil([&] { return flagsOf(activity) == Flags{false, false}; }));
    window.setWindowStates(Qt::WindowNoState);
    // Restoring a window need not give it the focus, so activation is requested separately.
    window.requestActivate();
    ASSERT_TRUE(runEventLoopUntil([&] { return flagsOf(activity) == Flags{true, true}; }));

    // The application hidden, then shown again.
    hidden = true;
    activity.applicationHiddenChanged();
    settle();
    EXPECT_EQ(flagsOf(activity), (Flags{false, false}));
    hidden = false;
    activity.applicationHiddenChanged();
    settle();
    EXPECT_EQ(flagsOf(activity), (Flags{true, true}));

    // Closing clears both.
    window.close();
    ASSERT_TRUE(runEventLoopUntil([&] { return flagsOf(activity) == Flags{false, false}; }));
}

TEST_F(WindowActivityTest, ARefreshThatFindsTheSameValuesAnnouncesNothing)
{
    QQuickWindow window;
    ASSERT_TRUE(showAndWait(window));
    // Attached after the window is already shown, so the activity has to read the current state
    // instead of waiting for a show event.
    activity.attach(&window);
    settle();
    ASSERT_EQ(flagsOf(activity), (Flags{true, true}));
    // Counting starts after the flags have settled, so the announcements of the first attach are
    // left out.
    int announcements = 0;
    QObject::connect(&activity, &VelmoraMacAtmosphereWindowActivity::isActiveChanged, [&] { ++announcements; });
    QObject::connect(&activity, &VelmoraMacAtmosphereWindowActivity::isPresentedChanged, [&] { ++announcements; });
    activity.refresh();
    // Attaching the same window again must not pass through false and back, which would count as
    // two announcements.
    activity.attach(&window);
    settle();
    EXPECT_EQ(announcements, 0);
}

TEST_F(WindowActivityTest, AfterMovingToASecondWindowTheFirstNoLongerCounts)
{
    QQuickWindow first;
    QQuickWindow second;
    ASSERT_TRUE(showAndWait(first));
    ASSERT_TRUE(showAndWait(second));
    activity.attach(&first);
    activity.attach(&second);
    settle();
    EXPECT_EQ(activity.window(), &second);
    first.hide();
    settle();
    EXPECT_EQ(flagsOf(activity), (Flags{true, true}));
    second.hide();
    ASSERT_TRUE(runEventLoopUntil([&] { return flagsOf(activity) == Flags{false, false}; }));

    // Taken out of every window: both false, and nothing is watched any more.
    second.show();
    ASSERT_TRUE(runEventLoopUntil([&] { return activity.isActive(); }));
    activity.attach(nullptr);
    // Read without running the event loop: detaching clears the flags at once.
    EXPECT_EQ(flagsOf(activity), (Flags{false, false}));
    EXPECT_EQ(activity.window(), nullptr);
    second.hide();
    second.show();
    settle();
    EXPECT_EQ(flagsOf(activity), (Flags{false, false}));
}

TEST(WindowProbeTest, TheProbeAttachesItsActivityToTheWindowItIsPutInto)
{
    QQuickWindow window;
    VelmoraMacAtmosphereWindowProbe probe;
    EXPECT_EQ(probe.activity()->window(), nullptr);
    probe.setParentItem(window.contentItem());
    EXPECT_EQ(probe.activity()->window(), &window);
    ASSERT_TRUE(showAndWait(window));
    ASSERT_TRUE(runEventLoopUntil([&] { return probe.activity()->isActive(); }));
    probe.setParentItem(nullptr);
    EXPECT_EQ(probe.activity()->window(), nullptr);
    EXPECT_FALSE(probe.activity()->isActive());
    EXPECT_FALSE(probe.activity()->isPresented());
}

} // namespace
