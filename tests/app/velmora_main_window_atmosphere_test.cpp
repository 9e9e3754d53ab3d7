#include "VelmoraRelay/app/window/velmora_canvas_window.h"
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/app/window/velmora_main_window_factory.h"
#include "VelmoraRelay/app/window/velmora_main_window_pages.h"
#include "VelmoraRelay/atmosphere/aurora_payday_surface.h"
#include "VelmoraRelay/atmosphere/aurora_payday_timeline_state.h"
#include "VelmoraRelay/atmosphere/opengl_renderer_memo.h"
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"
#include "main_window_test_support.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickGraphicsConfiguration>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace velmora;
using velmora::testing::QmlOffscreen;
using velmora::testing::runEventLoopFor;
using velmora::testing::runEventLoopUntil;
using namespace std::chrono_literals;

namespace {

// The main window with see-through test pages, so that the atmosphere behind them shows.
class MainWindowAtmosphere : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"VelmoraOverviewPage.qml", "VelmoraSurfacesPage.qml", "VelmoraTidewardenPage.qml", "VelmoraSettingsDetail.qml",
                                 "VelmoraMainWindowSidebar.qml"}) {
            QFile file(pagesDir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("import QtQuick\nimport Velmora.App\nItem { required property VelmoraMacMainWindowView view }\n");
        }
        pages = std::make_unique<VelmoraMainWindowPages>(VelmoraMainWindowPages::inFolder(pagesDir.path()));
        // The window's atmosphere shows behind the see-through settings pages.
        (void)stores.standard->set(QStringLiteral("macWindowTab"), QStringLiteral("settings"));
    }

    bool open()
    {
        QQuickWindow* made = makeVelmoraMainWindow(offscreen.engine(), nullptr, nullptr, nullptr, stores.standard,
                                                   stores.suite, pages.get());
        window.reset(qobject_cast<VelmoraCanvasWindow*>(made));
        if (!window)
            return false;
        offscreen.showWindow(window.get());
        return true;
    }

    QQuickItem* atmosphere() const { return offscreen.find(QStringLiteral("VelmoraDetailAtmosphere")); }
    AuroraPaydaySurface* surface() const
    {
        QQuickItem* a = atmosphere();
        return a ? a->findChild<AuroraPaydaySurface*>() : nullptr;
    }

    test_support::MainWindowStores stores;
    QTemporaryDir pagesDir;
    std::unique_ptr<VelmoraMainWindowPages> pages;
    QmlOffscreen offscreen;
    std::unique_ptr<VelmoraCanvasWindow> window;
};

TEST_F(MainWindowAtmosphere, ShowingTheWindowTurnsARetiredAuroraStyleIntoTheCustomAurora)
{
    (void)stores.standard->set(QStringLiteral("atmosphereStyle"), QStringLiteral("auroraTide"));
    ASSERT_TRUE(open()) << offscreen.errors().join(u'\n').toStdString();
    ASSERT_TRUE(runEventLoopUntil([&] { return stores.standard->string(QStringLiteral("atmosphereStyle")) ==
                                               QStringLiteral("customAurora"); }));
    EXPECT_EQ(stores.standard->string(QString::fromLatin1(kCustomAuroraProfileKey)),
              VelmoraCustomAuroraProfile::fromStartingPoint(VelmoraCustomAuroraStartingPoint::tide).storageText());
    // The atmosphere behind the pages draws the stored style and goes away with the switch.
    ASSERT_NE(atmosphere(), nullptr);
    EXPECT_TRUE(atmosphere()->isVisible());
    ASSERT_TRUE(runEventLoopUntil([&] { return surface() && surface()->style() == QStringLiteral("customAurora"); }));
    (void)stores.standard->set(QStringLiteral("auroraEnabled"), false);
    ASSERT_TRUE(runEventLoopUntil([&] { return !atmosphere()->isVisible(); }));
}

TEST_F(MainWindowAtmosphere, OnlyTheSettingsPagesShowTheWindowsAtmosphere)
{
    ASSERT_TRUE(open()) << offscreen.errors().join(u'\n').toStdString();
    ASSERT_NE(atmosphere(), nullptr);
    EXPECT_TRUE(atmosphere()->isVisible());
    // The overview and the Tidewarden pages draw their own backdrop, the surfaces page lies on its canvas.
    for (const char* tab : {"overview", "surfaces", "tidewarden"}) {
        (void)stores.standard->set(QStringLiteral("macWindowTab"), QString::fromLatin1(tab));
        EXPECT_TRUE(runEventLoopUntil([&] { return !atmosphere()->isVisible(); })) << tab;
        (void)stores.standard->set(QStringLiteral("macWindowTab"), QStringLiteral("settings"));
        EXPECT_TRUE(runEventLoopUntil([&] { return atmosphere()->isVisible(); })) << tab;
    }
}

// Off the settings pages the window's own background is hidden and builds no renderer at all (no
// aurora, no shader view, no weave with its page server and web view); back on them it draws again.
TEST_F(MainWindowAtmosphere, TheHiddenBackgroundOfTheWindowHoldsNoRenderer)
{
    const auto activeSlots = [&] {
        QStringList names;
        for (QObject* child : atmosphere()->findChildren<QObject*>()) {
            if (child->inherits("QQuickLoader") && child->property("active").toBool())
                names << child->objectName();
        }
        return names;
    };
    (void)stores.standard->set(QStringLiteral("macWindowTab"), QStringLiteral("overview"));
    ASSERT_TRUE(open()) << offscreen.errors().join(u'\n').toStdString();
    ASSERT_NE(atmosphere(), nullptr);
    const struct {
        const char* style;
        const char* slot;
    } cases[] = {
        {"customAurora", "VelmoraAtmosphereAuroraSlot"},
        {"flywheel", "VelmoraAtmosphereFlywheelSlot"},
        {"lava-lamp-1", "VelmoraAtmosphereShaderSlot"},
        {"holographic-weave", "VelmoraAtmosphereWeaveSlot"},
    };
    for (const auto& c : cases) {
        (void)stores.standard->set(QStringLiteral("atmosphereStyle"), QString::fromLatin1(c.style));
        for (const char* tab : {"overview", "surfaces", "tidewarden"}) {
            (void)stores.standard->set(QStringLiteral("macWindowTab"), QString::fromLatin1(tab));
            ASSERT_TRUE(runEventLoopUntil([&] { return !atmosphere()->isVisible(); })) << c.style << " " << tab;
            EXPECT_EQ(activeSlots().join(u' ').toStdString(), "") << c.style << " " << tab;
        }
    }
    // Shown again it builds the renderer of its style (the weave's is left out here: it starts the
    // web engine, which the real program's sessions cover).
    for (const auto& c : cases) {
        if (QByteArray(c.slot) == "VelmoraAtmosphereWeaveSlot")
            continue;
        (void)stores.standard->set(QStringLiteral("atmosphereStyle"), QString::fromLatin1(c.style));
        (void)stores.standard->set(QStringLiteral("macWindowTab"), QStringLiteral("settings"));
        ASSERT_TRUE(runEventLoopUntil([&] { return atmosphere()->isVisible(); })) << c.style;
        EXPECT_TRUE(runEventLoopUntil([&] { return activeSlots() == QStringList{QString::fromLatin1(c.slot)}; }))
            << c.style << ": " << activeSlots().join(u' ').toStdString();
        (void)stores.standard->set(QStringLiteral("macWindowTab"), QStringLiteral("overview"));
        ASSERT_TRUE(runEventLoopUntil([&] { return activeSlots().isEmpty(); })) << c.style;
    }
}

// The window carries one aurora clock, which the aurora behind its pages reads.
TEST_F(MainWindowAtmosphere, TheAuroraBehindThePagesReadsTheWindowsOneClock)
{
    ASSERT_TRUE(open()) << offscreen.errors().join(u'\n').toStdString();
    AuroraPaydayTimelineState* shared = AuroraPaydayTimelineState::shared(window.get());
    ASSERT_NE(shared, nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return surface() != nullptr; }));
    EXPECT_TRUE(surface()->usesSharedTimeline());
    EXPECT_EQ(&std::as_const(*surface()).timeline(), shared);
}

// The software scene graph draws no aurora, so nothing behind the pages moves there: the window,
// shown and active, runs no aurora clock (whose ticks woke the program sixty times a second for a
// picture it never drew) and, once its first frames are drawn, draws none.
TEST_F(MainWindowAtmosphere, NothingMovesOnTheSoftwareSceneGraph)
{
    ASSERT_TRUE(open()) << offscreen.errors().join(u'\n').toStdString();
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    const auto swapped = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& frames = *swapped;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, [swapped] { ++*swapped; });
    ASSERT_TRUE(runEventLoopUntil([&] { return surface() && surface()->isVisible(); }));
    // The host counts the window as active: only the scene graph keeps the aurora still.
    ASSERT_TRUE(runEventLoopUntil([&] { return surface()->activityOverride() == QVariant(true); }));
    EXPECT_FALSE(surface()->animating());
    EXPECT_FALSE(surface()->drawsColorEffect());
    EXPECT_FALSE(surface()->drawsNatively());
    AuroraPaydayTimelineState* shared = AuroraPaydayTimelineState::shared(window.get());
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(shared->isTicking());
    EXPECT_EQ(shared->runningUsers(), 0);
    const double shownAt = surface()->effectTime();
    // Whatever the start drew has been drawn once nothing came for a second (30 s at most).
    int seen = -1;
    for (int waited = 0; waited < 30 && frames != seen; ++waited) {
        seen = frames;
        runEventLoopFor(1000ms);
    }
    ASSERT_EQ(frames, seen) << "frames kept coming";
    frames = 0;
    runEventLoopFor(1500ms);
    EXPECT_EQ(frames, 0);
    EXPECT_FALSE(shared->isTicking());
    EXPECT_EQ(surface()->effectTime(), shownAt);
}

// Started by the next test on the OpenGL scene graph: the aurora behind the pages animates while
// the window is shown and draws no frame at all once it is hidden.
TEST_F(MainWindowAtmosphere, DISABLED_TheHiddenWindowIdlesWithNoFrames)
{
    ASSERT_TRUE(open()) << offscreen.errors().join(u'\n').toStdString();
    ASSERT_NE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    // Frames are counted on the render thread, for as long as the window lives.
    const auto swapped = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& frames = *swapped;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, [swapped] { ++*swapped; });
    ASSERT_TRUE(runEventLoopUntil([&] { return surface() && surface()->animating(); }));
    EXPECT_TRUE(runEventLoopUntil([&] { return frames >= 5; }, 30s)) << frames.load();
    offscreen.saveScreenshot(QStringLiteral("main_window_atmosphere"));

    window->hide();
    ASSERT_TRUE(runEventLoopUntil([&] { return !surface()->animating(); }));
    const double pausedAt = surface()->effectTime();
    frames = 0;
    runEventLoopFor(1500ms);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(surface()->effectTime(), pausedAt);

    // Shown again, it moves on from where it stopped.
    window->show();
    ASSERT_TRUE(runEventLoopUntil([&] { return surface()->animating(); }));
    EXPECT_TRUE(runEventLoopUntil([&] { return frames >= 3; }, 30s)) << frames.load();
    EXPECT_GE(surface()->effectTime(), pausedAt);
    std::printf("velmora-main-window-idle: ok\n");
    std::fflush(stdout);
}

// Started by the next test on the OpenGL scene graph (llvmpipe) with the renderer memo of the
// last start as VELMORA_MEMO_SEED names it: the window is built for that answer, before any OpenGL
// context exists, and once the aurora moves the probe has asked the renderer and kept its answer.
TEST_F(MainWindowAtmosphere, DISABLED_TheWindowIsBuiltForTheRendererOfTheLastStart)
{
    const OpenGlRendererMemo memo = OpenGlRendererMemo::standard();
    const QString seed = qEnvironmentVariable("VELMORA_MEMO_SEED");
    if (seed == u"software" || seed == u"gpu")
        ASSERT_TRUE(memo.remember(OpenGlRendererMemo::currentKey(), seed == u"software"));
    else if (seed == u"software-elsewhere")
        ASSERT_TRUE(memo.remember(QStringLiteral("another display"), true));
    else
        ASSERT_EQ(seed, u"none");
    ASSERT_TRUE(open()) << offscreen.errors().join(u'\n').toStdString();
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    std::printf("velmora-depth-buffer %d\n", int(window->graphicsConfiguration().isDepthBufferEnabledFor2D()));
    ASSERT_TRUE(runEventLoopUntil([&] { return surface() && surface()->animating(); }));
    EXPECT_EQ(memo.recall(OpenGlRendererMemo::currentKey()), true);
    std::printf("velmora-renderer-memo: ok\n");
    std::fflush(stdout);
}

TEST(MainWindowAtmosphereOpenGl, TheWindowLeavesOutTheDepthBufferWhereTheLastStartRasterisedInSoftware)
{
    velmora::testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    const struct {
        const char* seed;
        bool depthBuffer;
    } cases[] = {
        {"software", false},
        // Nothing known yet, a graphics processor, or an answer for another display: as before.
        {"none", true},
        {"gpu", true},
        {"software-elsewhere", true},
    };
    for (const auto& c : cases) {
        // A home of its own, so that the cache holds only this run's memo.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QMap<QString, QString> environment = display.openGlEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("VELMORA_MEMO_SEED"), QString::fromLatin1(c.seed));
        const auto run = velmora::testing::runSelf(
            QStringLiteral("MainWindowAtmosphere.DISABLED_TheWindowIsBuiltForTheRendererOfTheLastStart"), environment);
        EXPECT_EQ(run.exitCode, 0) << c.seed << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-depth-buffer %1\n").arg(int(c.depthBuffer))))
            << c.seed << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-renderer-memo: ok"))) << c.seed << run.output.toStdString();
    }
}

TEST(MainWindowAtmosphereOpenGl, TheHiddenWindowIdlesWithNoFrames)
{
    velmora::testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    const auto run = velmora::testing::runSelf(QStringLiteral("MainWindowAtmosphere.DISABLED_TheHiddenWindowIdlesWithNoFrames"),
                                      display.openGlEnvironment());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("velmora-main-window-idle: ok"))) << run.output.toStdString();
}

} // namespace
