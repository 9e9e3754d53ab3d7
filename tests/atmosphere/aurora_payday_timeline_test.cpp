// The aurora's clock: the frame rule (never backwards, a second frame at the same date adds
// nothing, a pause keeps the time), and a window's shared clock read by every aurora background
// in it, so that they move in step, one made later continues the window's time, and nothing
// ticks while the window is inactive; it ticks at most 30 times a second.
#include "VelmoraRelay/atmosphere/atmosphere_surface_support.h"
#include "VelmoraRelay/atmosphere/aurora_payday_surface.h"
#include "VelmoraRelay/atmosphere/aurora_payday_timeline_state.h"
#include "VelmoraRelay/platform/clock.h"

#include "atmosphere_frame_checks.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <QColor>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using testing::runEventLoopUntil;
using namespace std::chrono_literals;

TEST(AuroraPaydayTimeline, FramesNeverRunBackwardsAndASecondFrameOfADateAddsNothing)
{
    struct Step {
        double date;
        double speed;
        bool running;
        double time;
    };
    struct Case {
        const char* name;
        QList<Step> steps;
    };
    const QList<Case> cases{
        {"first frame only notes its date", {{100, 2, true, 0}, {101.5, 2, true, 3}}},
        {"an earlier date draws at the latest one", {{100, 1, true, 0}, {104, 1, true, 4}, {102, 1, true, 4}, {105, 1, true, 5}}},
        {"the same date twice adds once", {{100, 1, true, 0}, {103, 1, true, 3}, {103, 3, true, 3}}},
        {"a pause keeps the time and resumes without a jump",
         {{100, 1, true, 0}, {102, 1, true, 2}, {150, 1, false, 2}, {160, 1, true, 2}, {161, 1, true, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuroraPaydayTimelineState timeline;
        for (const Step& step : c.steps)
            EXPECT_DOUBLE_EQ(timeline.frame(step.date, step.speed, step.running), step.time) << step.date;
    }

    // A reset forgets both dates: an earlier date is then taken as it is, and adds nothing.
    AuroraPaydayTimelineState timeline;
    timeline.frame(200, 1, true);
    timeline.frame(210, 1, true);
    timeline.reset();
    EXPECT_FALSE(timeline.latestFrameDate().has_value());
    EXPECT_FALSE(timeline.accumulator().lastFrameDate.has_value());
    EXPECT_DOUBLE_EQ(timeline.frame(150, 1, true), 10);
    EXPECT_EQ(timeline.latestFrameDate(), 150);
}

TEST(AuroraPaydayTimeline, AnAnimatedBackgroundDrawsAtMostThirtyFramesASecond)
{
    struct Case {
        double refreshRate;
        std::chrono::milliseconds interval;
        std::chrono::milliseconds softwareInterval;
    };
    // A display faster than 30 frames a second still gets 30 at most (15 where the processor
    // rasterises the window); a slower one is not asked for frames it cannot show; an unknown rate
    // reads as 60.
    constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
    constexpr double endless = std::numeric_limits<double>::infinity();
    const Case cases[] = {{60, 34ms, 67ms},      {144, 34ms, 67ms}, {30, 34ms, 67ms},     {24, 42ms, 67ms},
                          {12, 84ms, 84ms},      {0, 34ms, 67ms},   {-5, 34ms, 67ms},     {unknown, 34ms, 67ms},
                          {endless, 34ms, 67ms}};
    for (const Case& c : cases) {
        EXPECT_EQ(atmosphereFrameInterval(c.refreshRate, false), c.interval) << c.refreshRate;
        EXPECT_EQ(atmosphereFrameInterval(c.refreshRate, true), c.softwareInterval) << c.refreshRate;
    }
}

TEST(AuroraPaydayTimeline, SoftwareOpenGlRenderersAreKnownByName)
{
    struct Case {
        const char* name;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"Google SwiftShader", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"virgl (Intel(R) Iris(R) Xe Graphics)", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openGlRendererIsSoftware(QByteArrayView(c.name)), c.software) << c.name;
}

constexpr char kTwoAuroras[] = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere
Item {
    id: scene
    width: 320; height: 200
    property bool third: false
    // The window's activity, as the atmosphere host of a window passes it down.
    property var active: true
    VelmoraEnvironment.atmosphereActivityOverride: scene.active
    AuroraPaydayBackground { objectName: "first"; width: 160; height: 200 }
    AuroraPaydayBackground { objectName: "second"; x: 160; width: 160; height: 200 }
    Loader {
        objectName: "later"
        active: scene.third
        anchors.fill: parent
        sourceComponent: AuroraPaydayBackground { objectName: "third" }
    }
}
)";

// The software scene graph draws no aurora, so nothing runs there: the two tests of the running
// clock below are started on the OpenGL scene graph by the tests after them.

// A window as the application makes its canvas windows: its shared clock is installed before
// anything is put into it.
struct SharedClockWindow {
    ManualClock clock;
    testing::QmlOffscreen offscreen;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    AuroraPaydayTimelineState* timeline = nullptr;
    std::unique_ptr<QObject> scene;

    bool open()
    {
        timeline = AuroraPaydayTimelineState::installShared(window.get());
        timeline->setClock(&clock);
        window->resize(320, 200);
        QQmlComponent component(&offscreen.engine());
        component.setData(kTwoAuroras, QUrl(QStringLiteral("file:///aurora_timeline.qml")));
        scene.reset(component.create());
        auto* item = qobject_cast<QQuickItem*>(scene.get());
        if (!item) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        item->setParentItem(window->contentItem());
        return offscreen.showWindow(window.get());
    }
    AuroraPaydaySurface* surface(const char* name) const
    {
        auto* item = scene->findChild<QQuickItem*>(QLatin1String(name));
        if (!item)
            item = window->contentItem()->findChild<QQuickItem*>(QLatin1String(name));
        return item ? item->property("surface").value<AuroraPaydaySurface*>() : nullptr;
    }
    void advance(double seconds) { clock.setNowEpochMilliseconds(clock.nowEpochMilliseconds() + qint64(seconds * 1000)); }
};

TEST(AuroraPaydayTimeline, DISABLED_TheAurorasOfAWindowReadItsOneClockAndMoveInStep)
{
    SharedClockWindow w;
    ASSERT_TRUE(w.open());
    AuroraPaydayTimelineState* shared = AuroraPaydayTimelineState::shared(w.window.get());
    ASSERT_EQ(shared, w.timeline);
    AuroraPaydaySurface* first = w.surface("first");
    AuroraPaydaySurface* second = w.surface("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->usesSharedTimeline());
    EXPECT_TRUE(second->usesSharedTimeline());
    ASSERT_TRUE(runEventLoopUntil([&] { return first->animating() && second->animating(); }));
    EXPECT_EQ(shared->runningUsers(), 2);
    EXPECT_TRUE(shared->isTicking());
    const double speed = first->parameters().speed;
    ASSERT_GT(speed, 0);
    // The running clock asks for at most 30 frames a second, whatever the display refreshes at.
    EXPECT_GE(shared->tickInterval() * 30, std::chrono::seconds(1)) << shared->tickInterval().count() << " ms";

    // Two seconds pass: one tick moves the one clock once, and both show its time.
    w.advance(2);
    ASSERT_TRUE(runEventLoopUntil([&] { return first->effectTime() > 0 && second->effectTime() > 0; }));
    EXPECT_DOUBLE_EQ(shared->accumulator().animatedTime, 2 * speed) << "each background advanced the clock on its own";
    EXPECT_EQ(first->effectTime(), second->effectTime());
    EXPECT_EQ(first->effectTime(), shared->accumulator().animatedTime);

    // A background made later (a page shown again) continues the window's time.
    w.scene->setProperty("third", true);
    AuroraPaydaySurface* third = nullptr;
    ASSERT_TRUE(runEventLoopUntil([&] { return (third = w.surface("third")) != nullptr && third->animating(); }));
    EXPECT_EQ(third->effectTime(), shared->accumulator().animatedTime);
    w.advance(1);
    ASSERT_TRUE(runEventLoopUntil([&] { return first->effectTime() > 2 * speed; }));
    EXPECT_EQ(third->effectTime(), first->effectTime());
    EXPECT_EQ(second->effectTime(), first->effectTime());

    // A background that pauses (reduced motion) keeps its time while the others move on.
    second->setReduceMotion(true);
    EXPECT_FALSE(second->animating());
    const double pausedAt = second->effectTime();
    w.advance(1);
    ASSERT_TRUE(runEventLoopUntil([&] { return first->effectTime() > pausedAt; }));
    EXPECT_EQ(second->effectTime(), pausedAt);
    EXPECT_EQ(third->effectTime(), first->effectTime());
    std::printf("velmora-aurora-shared-clock: ok\n");
    std::fflush(stdout);
}

TEST(AuroraPaydayTimeline, DISABLED_NothingTicksInAnInactiveWindowAndTheTimeResumesWithoutAJump)
{
    SharedClockWindow w;
    ASSERT_TRUE(w.open());
    AuroraPaydaySurface* first = w.surface("first");
    AuroraPaydaySurface* second = w.surface("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return first->animating() && second->animating(); }));
    w.advance(1);
    ASSERT_TRUE(runEventLoopUntil([&] { return first->effectTime() > 0; }));
    const double shownFor = w.timeline->accumulator().animatedTime;

    // The window hidden: its host reports it inactive.
    w.scene->setProperty("active", false);
    ASSERT_TRUE(runEventLoopUntil([&] { return !first->animating() && !second->animating(); }));
    EXPECT_FALSE(w.timeline->isTicking());
    EXPECT_EQ(w.timeline->runningUsers(), 0);
    // An hour hidden adds nothing.
    w.advance(3600);
    w.scene->setProperty("active", true);
    ASSERT_TRUE(runEventLoopUntil([&] { return first->animating() && second->animating(); }));
    EXPECT_EQ(w.timeline->accumulator().animatedTime, shownFor);
    w.advance(1);
    ASSERT_TRUE(runEventLoopUntil([&] { return first->effectTime() > shownFor; }));
    EXPECT_DOUBLE_EQ(w.timeline->accumulator().animatedTime, shownFor + first->parameters().speed);
    EXPECT_EQ(second->effectTime(), first->effectTime());
    std::printf("velmora-aurora-inactive-clock: ok\n");
    std::fflush(stdout);
}

TEST(AuroraPaydayTimelineOpenGl, TheAurorasOfAWindowReadItsOneClockAndMoveInStep)
{
    testing::runOnOpenGl(QStringLiteral("AuroraPaydayTimeline.DISABLED_TheAurorasOfAWindowReadItsOneClockAndMoveInStep"),
                         "velmora-aurora-shared-clock: ok");
}

TEST(AuroraPaydayTimelineOpenGl, NothingTicksInAnInactiveWindowAndTheTimeResumesWithoutAJump)
{
    testing::runOnOpenGl(
        QStringLiteral("AuroraPaydayTimeline.DISABLED_NothingTicksInAnInactiveWindowAndTheTimeResumesWithoutAJump"),
        "velmora-aurora-inactive-clock: ok");
}

// A background alone (no shared clock in its window) keeps a clock of its own.
// The page's veil as a background draws it with itself: the stops in the order the page's own
// gradient puts them (by position; of stops at one position the last one first), linear between
// them, held beyond the first and the last; no stops is no veil.
TEST(AtmosphereBackdrop, TheVeilFollowsThePagesGradient)
{
    const auto stop = [](double position, QColor color, double alpha) {
        color.setAlphaF(float(alpha));
        return QVariant(QVariantMap{{QStringLiteral("position"), position}, {QStringLiteral("color"), color}});
    };
    const struct {
        const char* name;
        QVariantList stops;
        std::vector<std::pair<float, std::array<float, 4>>> expected; // height, premultiplied colour
    } cases[] = {
        {"two stops in order",
         {stop(0.25, Qt::black, 0.2), stop(0.75, Qt::white, 0.6)},
         {{0, {0, 0, 0, 0.2f}}, {0.5f, {0.3f, 0.3f, 0.3f, 0.4f}}, {0.75f, {0.6f, 0.6f, 0.6f, 0.6f}}, {1, {0.6f, 0.6f, 0.6f, 0.6f}}}},
        {"the same stops given bottom first",
         {stop(0.75, Qt::white, 0.6), stop(0.25, Qt::black, 0.2)},
         {{0, {0, 0, 0, 0.2f}}, {0.5f, {0.3f, 0.3f, 0.3f, 0.4f}}, {1, {0.6f, 0.6f, 0.6f, 0.6f}}}},
        {"two stops at one height, the later one first",
         {stop(0, Qt::black, 0), stop(0.5, Qt::white, 1), stop(0.5, Qt::red, 1), stop(1, Qt::black, 1)},
         {{0.25f, {0.5f, 0, 0, 0.5f}}, {0.4999f, {0.9998f, 0, 0, 0.9998f}}, {0.5001f, {0.9998f, 0.9998f, 0.9998f, 1}},
          {0.75f, {0.5f, 0.5f, 0.5f, 1}}}},
        {"no stops", {}, {{0, {0, 0, 0, 0}}, {0.5f, {0, 0, 0, 0}}, {1, {0, 0, 0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AtmosphereBackdrop backdrop = atmosphereBackdrop(QColor("#102030"), c.stops);
        EXPECT_TRUE(backdrop.drawn);
        EXPECT_NEAR(backdrop.color[2], 0x30 / 255.0, 1e-6);
        for (const auto& [y, colour] : c.expected) {
            const std::array<float, 4> veil = atmosphereVeilAt(backdrop, y);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(veil[k], colour[k], 1e-3) << "at " << y << ", component " << k;
        }
    }
}

TEST(AuroraPaydayTimeline, ABackgroundWithoutAWindowClockKeepsItsOwn)
{
    testing::QmlOffscreen offscreen;
    ASSERT_TRUE(offscreen.loadSource(kTwoAuroras, {}, QSize(320, 200))) << offscreen.errors().join('\n').toStdString();
    auto* first = offscreen.find(QStringLiteral("first"))->property("surface").value<AuroraPaydaySurface*>();
    auto* second = offscreen.find(QStringLiteral("second"))->property("surface").value<AuroraPaydaySurface*>();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(AuroraPaydayTimelineState::shared(offscreen.window()), nullptr);
    EXPECT_FALSE(first->usesSharedTimeline());
    EXPECT_NE(&std::as_const(*first).timeline(), &std::as_const(*second).timeline());
}

} // namespace
} // namespace velmora
