#include "VelmoraRelay/atmosphere/atmosphere_surface_support.h"
#include "VelmoraRelay/atmosphere/aurora_payday_reduced_effect.h"
#include "VelmoraRelay/atmosphere/aurora_payday_surface.h"
#include "VelmoraRelay/atmosphere/aurora_payday_timeline_state.h"
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"

#include "atmosphere_frame_checks.h"
#include "support/qml_offscreen.h"
#include "support/window_frames.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <cstdio>

namespace velmora {
namespace {

using testing::QmlOffscreen;

constexpr char kPaydayScene[] = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere
Rectangle {
    id: scene
    width: 480; height: 300
    color: "black"
    property var active: true
    VelmoraEnvironment.atmosphereActivityOverride: scene.active
    AuroraPaydayBackground {
        objectName: "aurora"
        anchors.fill: parent
    }
}
)";

using testing::FrameStats;
using testing::meanFrameDifference;

FrameStats statsOf(const QImage& image) { return testing::frameStatsOf(image); }
double meanDifference(const QImage& a, const QImage& b) { return meanFrameDifference(a, b); }

QString profileText(VelmoraCustomAuroraStartingPoint point, double intensity)
{
    auto profile = VelmoraCustomAuroraProfile::fromStartingPoint(point);
    profile.intensity = intensity;
    return profile.storageText();
}

struct Loaded {
    QmlOffscreen view;
    QQuickItem* aurora = nullptr;
    AuroraPaydaySurface* surface = nullptr;
};

bool load(Loaded& l)
{
    if (!l.view.loadSource(kPaydayScene, {}, QSize(480, 300))) {
        ADD_FAILURE() << l.view.errors().join('\n').toStdString();
        return false;
    }
    l.aurora = l.view.find(QStringLiteral("aurora"));
    l.surface = l.aurora ? l.aurora->property("surface").value<AuroraPaydaySurface*>() : nullptr;
    EXPECT_TRUE(l.aurora && l.surface);
    return l.surface;
}

// Started by the next test on the OpenGL scene graph: a still frame of every aurora style, of a
// custom aurora and of the native surface, each lit, each its own picture, and brighter with more
// intensity.
TEST(AuroraPaydayBackgroundFrames, DISABLED_FramesOfEveryStyleOnTheOpenGlSceneGraph)
{
    Loaded l;
    ASSERT_TRUE(load(l));
    ASSERT_NE(l.view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    l.aurora->setProperty("referenceTime", 4.0);

    struct Case {
        const char* name;
        const char* style;
        QString profile;
        bool native;
    };
    const Case cases[] = {
        {"aurora_payday", "auroraPayday", {}, false},
        {"aurora_tide", "auroraTide", {}, false},
        {"aurora_ember", "auroraEmber", {}, false},
        {"custom_aurora_metallic", "customAurora", profileText(VelmoraCustomAuroraStartingPoint::metallic, 84), false},
        {"custom_aurora_oil_slick", "customAurora", profileText(VelmoraCustomAuroraStartingPoint::tide, 72), false},
        {"aurora_payday_native", "auroraPayday", {}, true},
        {"aurora_tide_native", "auroraTide", {}, true},
    };
    QHash<QString, QImage> frames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        l.aurora->setProperty("style", QString::fromLatin1(c.style));
        l.aurora->setProperty("customProfileText", c.profile);
        l.aurora->setProperty("nativeRenderingEnabled", c.native);
        EXPECT_EQ(l.surface->drawsNatively(), c.native);
        EXPECT_EQ(l.surface->drawsColorEffect(), !c.native);
        const QImage frame = l.view.grab();
        const FrameStats stats = statsOf(frame);
        std::printf("velmora-aurora %s: lit %.3f mean %.1f\n", c.name, stats.litShare, stats.meanBrightness);
        EXPECT_GT(stats.litShare, 0.08);
        EXPECT_LT(stats.litShare, 0.98);
        frames.insert(QString::fromLatin1(c.name), frame);
        l.view.saveScreenshot(QStringLiteral("atmosphere_") + QString::fromLatin1(c.name));
    }
    std::fflush(stdout);
    // Each style is its own picture.
    EXPECT_GT(meanDifference(frames[QStringLiteral("aurora_tide")], frames[QStringLiteral("aurora_ember")]), 4);
    EXPECT_GT(meanDifference(frames[QStringLiteral("aurora_payday")], frames[QStringLiteral("aurora_tide")]), 4);
    EXPECT_GT(meanDifference(frames[QStringLiteral("custom_aurora_metallic")], frames[QStringLiteral("aurora_payday")]), 4);
    // The native surface, fed through its own uniform block, draws what the colour effects draw.
    EXPECT_LT(meanDifference(frames[QStringLiteral("aurora_payday_native")], frames[QStringLiteral("aurora_payday")]), 1.5);
    EXPECT_LT(meanDifference(frames[QStringLiteral("aurora_tide_native")], frames[QStringLiteral("aurora_tide")]), 1.5);

    // More intensity, more light: the same custom aurora at 30 and at 120.
    l.aurora->setProperty("nativeRenderingEnabled", false);
    l.aurora->setProperty("style", QStringLiteral("customAurora"));
    l.aurora->setProperty("customProfileText", profileText(VelmoraCustomAuroraStartingPoint::payday, 30));
    const QImage dim = l.view.grab();
    l.view.saveScreenshot(QStringLiteral("atmosphere_custom_aurora_intensity_30"));
    l.aurora->setProperty("customProfileText", profileText(VelmoraCustomAuroraStartingPoint::payday, 120));
    const QImage bright = l.view.grab();
    EXPECT_GT(meanDifference(dim, bright), 2);
    EXPECT_GT(statsOf(bright).meanBrightness, statsOf(dim).meanBrightness * 1.5);
}

// The largest difference of any channel of two frames of the same size, and the share of pixels
// where some channel differs by more than `above` (0 to 255).
struct FrameDeviation {
    int largest = 0;
    double shareAbove = 0;
};

FrameDeviation deviationOf(const QImage& a, const QImage& b, int above)
{
    FrameDeviation d;
    qint64 over = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            const int most = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                       std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
            d.largest = std::max(d.largest, most);
            over += most > above ? 1 : 0;
        }
    }
    d.shareAbove = double(over) / (double(a.width()) * a.height());
    return d;
}

// Started by the next test on the OpenGL scene graph: the colour effect shaded at a half and at a
// third of the pixels and stretched shows the picture shaded at every pixel, for the three-colour
// and the palette aurora, in the window's first size, after a resize that changes the framing's
// aspect and at the main window's size: on average under one level of 255 per channel, and more
// than six levels off only at the edges of the sharpest rays (under 2 % of the pixels at a half,
// 4 % below). Where the processor rasterises the window (as here, on llvmpipe) the texture keeps
// 240 by 160 texels, and the main window's size is shaded at a quarter.
TEST(AuroraPaydayBackgroundFrames, DISABLED_ReducedResolutionKeepsTheLookOnTheOpenGlSceneGraph)
{
    Loaded l;
    ASSERT_TRUE(load(l));
    ASSERT_EQ(l.view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    l.aurora->setProperty("referenceTime", 4.0);
    auto* reduced = qobject_cast<AuroraPaydayReducedEffect*>(l.view.find(QStringLiteral("auroraReducedEffect")));
    QQuickItem* payday = l.view.find(QStringLiteral("auroraPaydayEffect"));
    QQuickItem* custom = l.view.find(QStringLiteral("auroraCustomEffect"));
    ASSERT_TRUE(reduced && payday && custom);

    struct Case {
        const char* name;
        const char* style;
        QString profile;
    };
    const Case cases[] = {
        {"aurora_payday", "auroraPayday", {}},
        {"aurora_ember", "auroraEmber", {}},
        {"custom_aurora_payday", "customAurora", {}},
        {"custom_aurora_metallic", "customAurora", profileText(VelmoraCustomAuroraStartingPoint::metallic, 120)},
    };
    const bool software = openGlDrawsInSoftware();
    EXPECT_EQ(l.surface->softwareRasterised(), software);
    const QSize sizes[] = {{480, 300}, {330, 520}, {960, 640}};
    for (const QSize size : sizes) {
        l.view.window()->resize(size);
        l.view.root()->setSize(size);
        // The display server resizes the window in its own time: the pictures are taken once it has.
        ASSERT_TRUE(QTest::qWaitFor([&] { return l.view.grab().size() == size; }, 30000));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
            l.aurora->setProperty("style", QString::fromLatin1(c.style));
            l.aurora->setProperty("customProfileText", c.profile);
            l.aurora->setProperty("effectResolutionScale", 1.0);
            EXPECT_FALSE(l.surface->drawsReducedEffect());
            EXPECT_FALSE(reduced->isVisible());
            EXPECT_TRUE(payday->isVisible() || custom->isVisible());
            const QImage full = l.view.grab();
            ASSERT_EQ(full.size(), size);
            EXPECT_GT(statsOf(full).litShare, 0.08);
            // The share of pixels off by more than six levels: at the edges of the sharpest rays,
            // and more of them the smaller the texture.
            const double scales[] = {0.5, 1.0 / 3};
            const qreal ratio = l.view.window()->effectiveDevicePixelRatio();
            for (const double requested : scales) {
                SCOPED_TRACE(requested);
                const double pixels = double(size.width()) * size.height() * ratio * ratio;
                const double scale = software ? std::min(requested, std::max(0.25, std::sqrt(240.0 * 160.0 / pixels))) : requested;
                const double edgeShare = scale >= 0.5 ? 0.02 : 0.04;
                l.aurora->setProperty("effectResolutionScale", requested);
                EXPECT_TRUE(l.surface->drawsReducedEffect());
                EXPECT_TRUE(reduced->isVisible());
                EXPECT_EQ(reduced->shadedTextureSize(),
                          QSize(int(std::ceil(size.width() * ratio * scale)), int(std::ceil(size.height() * ratio * scale))));
                EXPECT_FALSE(payday->isVisible() || custom->isVisible());
                const QImage small = l.view.grab();
                ASSERT_EQ(small.size(), size);
                const double mean = meanDifference(full, small);
                const FrameDeviation d = deviationOf(full, small, 6);
                std::printf("velmora-aurora-reduced %s %dx%d at %.3f: mean %.3f, largest %d, %.4f above 6\n", c.name,
                            size.width(), size.height(), scale, mean, d.largest, d.shareAbove);
                EXPECT_LT(mean, 1.0);
                EXPECT_LT(d.shareAbove, edgeShare);
            }
        }
    }
    std::printf("velmora-aurora-reduced: ok\n");
    std::fflush(stdout);
}

// Started by the next test on the OpenGL scene graph: shaded at every pixel of a small window (the
// texture as large as the window, each texel under its pixel), the reduced effect draws the very
// picture of the colour effect, which works every pixel out in one pass, while the reduced effect
// works the curtains' edges out once per column first: no channel of any pixel more than two
// levels off, for the three-colour auroras and a palette one, early and late in the aurora's time.
TEST(AuroraPaydayBackgroundFrames, DISABLED_ShadedAtEveryPixelTheReducedEffectDrawsTheColourEffectsPicture)
{
    Loaded l;
    ASSERT_TRUE(load(l));
    ASSERT_EQ(l.view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    auto* reduced = qobject_cast<AuroraPaydayReducedEffect*>(l.view.find(QStringLiteral("auroraReducedEffect")));
    ASSERT_TRUE(reduced);
    const QSize size(192, 128);
    l.view.window()->resize(size);
    l.view.root()->setSize(size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.view.grab().size() == size; }, 30000));
    const qreal ratio = l.view.window()->effectiveDevicePixelRatio();
    // Just under every pixel: the reduced effect draws, into a texture of the window's size.
    const double scale = 0.999;

    struct Case {
        const char* name;
        const char* style;
        QString profile;
        double time;
    };
    const Case cases[] = {
        {"aurora_payday", "auroraPayday", {}, 4.0},
        {"aurora_payday_late", "auroraPayday", {}, 517.25},
        {"aurora_ember", "auroraEmber", {}, 4.0},
        {"custom_aurora_metallic", "customAurora", profileText(VelmoraCustomAuroraStartingPoint::metallic, 120), 4.0},
        {"custom_aurora_tide_late", "customAurora", profileText(VelmoraCustomAuroraStartingPoint::tide, 84), 517.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        l.aurora->setProperty("referenceTime", c.time);
        l.aurora->setProperty("style", QString::fromLatin1(c.style));
        l.aurora->setProperty("customProfileText", c.profile);
        l.aurora->setProperty("effectResolutionScale", 1.0);
        ASSERT_FALSE(l.surface->drawsReducedEffect());
        const QImage full = l.view.grab();
        ASSERT_EQ(full.size(), size);
        EXPECT_GT(statsOf(full).litShare, 0.08);
        l.aurora->setProperty("effectResolutionScale", scale);
        ASSERT_TRUE(l.surface->drawsReducedEffect());
        ASSERT_EQ(reduced->shadedTextureSize(), (QSizeF(size) * ratio).toSize());
        const QImage shaded = l.view.grab();
        ASSERT_EQ(shaded.size(), size);
        const FrameDeviation d = deviationOf(full, shaded, 2);
        std::printf("velmora-aurora-every-pixel %s: largest %d, %.4f above 2\n", c.name, d.largest, d.shareAbove);
        EXPECT_LE(d.largest, 2);
    }
    std::printf("velmora-aurora-every-pixel: ok\n");
    std::fflush(stdout);
}

// The aurora's colour programs alive in the window's context, counted on the render thread inside
// a frame: linked programs that read the veil, which only the colour pass does.
int colourProgramsInTheWindowsContext(QQuickWindow* window)
{
    const auto counted = std::make_shared<std::atomic<int>>(-1);
    const QMetaObject::Connection connection = QObject::connect(
        window, &QQuickWindow::afterRendering, window,
        [counted] {
            QOpenGLContext* context = QOpenGLContext::currentContext();
            if (!context || *counted >= 0)
                return;
            QOpenGLFunctions* gl = context->functions();
            int programs = 0;
            for (GLuint name = 1; name < 4096; ++name) {
                if (!gl->glIsProgram(name))
                    continue;
                GLint linked = 0;
                gl->glGetProgramiv(name, GL_LINK_STATUS, &linked);
                if (linked && gl->glGetUniformLocation(name, "veilColor") >= 0)
                    ++programs;
            }
            *counted = programs;
        },
        Qt::DirectConnection);
    window->update();
    const bool done = QTest::qWaitFor([&] { return counted->load() >= 0; }, 30000);
    QObject::disconnect(connection);
    return done ? counted->load() : -1;
}

// Started by the next test on the OpenGL scene graph: the reduced effect builds the program of the
// colours it draws, the palette's (payday) or the three colours' (the ember aurora), and the other
// one only once a picture in those colours is drawn; both then stay for a switch back.
TEST(AuroraPaydayBackgroundFrames, DISABLED_BuildsTheColourProgramOfThePictureItDraws)
{
    // The scene's first frames draw the payday aurora, in its palette.
    Loaded l;
    ASSERT_TRUE(load(l));
    ASSERT_EQ(l.view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    l.aurora->setProperty("referenceTime", 4.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.surface->drawsReducedEffect(); }, 30000));
    ASSERT_TRUE(l.surface->usesPalette());
    const QImage palette = l.view.grab();
    EXPECT_GT(statsOf(palette).litShare, 0.08);
    const int paletteOnly = colourProgramsInTheWindowsContext(l.view.window());
    std::printf("velmora-aurora-programs: %d for the palette\n", paletteOnly);
    EXPECT_EQ(paletteOnly, 1);

    l.aurora->setProperty("style", QStringLiteral("auroraEmber"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !l.surface->usesPalette(); }, 30000));
    ASSERT_TRUE(l.surface->drawsReducedEffect());
    const QImage threeColours = l.view.grab();
    EXPECT_GT(statsOf(threeColours).litShare, 0.08);
    EXPECT_GT(meanDifference(palette, threeColours), 1.0);
    const int both = colourProgramsInTheWindowsContext(l.view.window());
    std::printf("velmora-aurora-programs: %d with the three colours\n", both);
    EXPECT_EQ(both, 2);

    l.aurora->setProperty("style", QStringLiteral("auroraPayday"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.surface->usesPalette(); }, 30000));
    EXPECT_EQ(meanDifference(palette, l.view.grab()), 0.0);
    EXPECT_EQ(colourProgramsInTheWindowsContext(l.view.window()), 2);
    std::printf("velmora-aurora-programs: ok\n");
    std::fflush(stdout);
}

// Started by the next test on the OpenGL scene graph: the window draws one frame per tick of the
// aurora's clock, and the clock ticks at most 30 times a second. Frames are counted against ticks,
// not against the time they took: a loaded machine may merge two ticks into one frame, never draw
// two frames for one.
TEST(AuroraPaydayBackgroundFrames, DISABLED_DrawsOneFramePerTickOfItsClock)
{
    for (const char* style : {"auroraPayday", "customAurora"}) {
        SCOPED_TRACE(style);
        Loaded l;
        ASSERT_TRUE(load(l));
        ASSERT_NE(l.view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        l.aurora->setProperty("style", QString::fromLatin1(style));
        ASSERT_TRUE(QTest::qWaitFor([&] { return l.surface->animating(); }, 30000));
        const AuroraPaydayTimelineState& clock = std::as_const(*l.surface).timeline();
        EXPECT_GE(clock.tickInterval() * 30, std::chrono::seconds(1)) << clock.tickInterval().count() << " ms";
        // Frames are counted on the render thread, for as long as the window lives.
        const auto swapped = std::make_shared<std::atomic<int>>(0);
        QObject::connect(l.view.window(), &QQuickWindow::frameSwapped, [swapped] { ++*swapped; });
        int ticks = 0;
        QObject::connect(&clock, &AuroraPaydayTimelineState::advanced, [&ticks] { ++ticks; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 60; }, 60000)) << ticks;
        const int frames = *swapped;
        std::printf("velmora-aurora-frames %s: %d frames for %d ticks\n", style, frames, ticks);
        EXPECT_GT(frames, 0);
        // The frame of a tick may still be on its way, and one frame was already asked for.
        EXPECT_LE(frames, ticks + 2);
    }
    std::printf("velmora-aurora-frames: ok\n");
    std::fflush(stdout);
}

// Started by the next test on the OpenGL scene graph: the process's own look at its OpenGL renderer
// names the renderer the window's scene graph draws with, and the aurora's clock keeps to that
// renderer's pace: at most 15 ticks a second where the processor rasterises the window, else 30.
TEST(AuroraPaydayBackgroundFrames, DISABLED_TicksAtTheRasterisersPace)
{
    Loaded l;
    ASSERT_TRUE(load(l));
    QQuickWindow* window = l.view.window();
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    // Read on the render thread, inside a frame, from the scene graph's own context.
    struct Seen {
        std::mutex mutex;
        QByteArray renderer;
        std::atomic<bool> done{false};
    };
    const auto seen = std::make_shared<Seen>();
    QObject::connect(
        window, &QQuickWindow::beforeRendering, window,
        [seen] {
            QOpenGLContext* context = QOpenGLContext::currentContext();
            if (!context || seen->done)
                return;
            const auto* name = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
            std::lock_guard lock(seen->mutex);
            seen->renderer = name ? QByteArray(name) : QByteArray("(none)");
            seen->done = true;
        },
        Qt::DirectConnection);
    window->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen->done.load(); }, 30000));
    QByteArray renderer;
    {
        std::lock_guard lock(seen->mutex);
        renderer = seen->renderer;
    }
    const bool software = openGlRendererIsSoftware(renderer);
    std::printf("velmora-aurora-pace: the scene graph draws with %s\n", renderer.constData());
    EXPECT_EQ(openGlDrawsInSoftware(), software) << renderer.constData();
    EXPECT_EQ(atmosphereSceneRasterisesInSoftware(window), software) << renderer.constData();

    ASSERT_TRUE(QTest::qWaitFor([&] { return l.surface->animating(); }, 30000));
    const auto interval = std::as_const(*l.surface).timeline().tickInterval();
    if (software)
        EXPECT_GE(interval * 15, std::chrono::seconds(1)) << interval.count() << " ms";
    else
        EXPECT_LT(interval * 15, std::chrono::seconds(1)) << interval.count() << " ms";
    EXPECT_GE(interval * 30, std::chrono::seconds(1)) << interval.count() << " ms";
    std::printf("velmora-aurora-pace: ok\n");
    std::fflush(stdout);
}

// Started by the next test: frames are drawn only while the window is active and motion is not
// reduced; a pause keeps the time reached.
TEST(AuroraPaydayBackgroundFrames, DISABLED_DrawsFramesOnlyWhileActive)
{
    Loaded l;
    ASSERT_TRUE(load(l));
    // Frames are counted on the render thread, for as long as the window lives.
    const auto swapped = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& frames = *swapped;
    QObject::connect(l.view.window(), &QQuickWindow::frameSwapped, [swapped] { ++*swapped; });

    ASSERT_TRUE(l.surface->animating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames >= 5; }, 30000)) << frames.load();
    const double movedTo = l.surface->effectTime();
    EXPECT_GT(movedTo, 0);

    // Once nothing has been drawn for a second, none comes.
    const auto settle = [&] { return testing::waitForFramesToStop(frames); };

    // The host says the window is hidden: no more frames, the clock keeps its time.
    l.view.root()->setProperty("active", false);
    EXPECT_FALSE(l.surface->animating());
    ASSERT_TRUE(settle()) << "frames kept coming while inactive";
    const double pausedAt = l.surface->effectTime();
    frames = 0;
    QElapsedTimer paused;
    paused.start();
    QTest::qWait(1000);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(l.surface->effectTime(), pausedAt);

    // Active again: it resumes from the paused time, without the time spent paused. The clock
    // moves by at most the time since the resume (at its speed); counting the pause would add the
    // pause's whole length.
    const double pauseLength = paused.elapsed() / 1000.0;
    QElapsedTimer resumed;
    resumed.start();
    l.view.root()->setProperty("active", true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames >= 3; }, 30000)) << frames.load();
    const double activeFor = resumed.elapsed() / 1000.0;
    EXPECT_GE(l.surface->effectTime(), pausedAt);
    EXPECT_LT(l.surface->effectTime() - pausedAt, (activeFor + 0.5 * pauseLength) * l.surface->parameters().speed)
        << "active for " << activeFor << " s after a pause of " << pauseLength << " s";

    // Reduced motion freezes it too.
    l.surface->setReduceMotion(true);
    EXPECT_FALSE(l.surface->animating());
    ASSERT_TRUE(settle()) << "frames kept coming with reduced motion";
    frames = 0;
    QTest::qWait(1000);
    EXPECT_EQ(frames, 0);

    // Without a host the window itself decides: shown it animates, hidden it draws nothing.
    l.surface->setReduceMotion(false);
    l.view.root()->setProperty("active", QVariant());
    EXPECT_FALSE(l.surface->activityOverride().isValid());
    EXPECT_TRUE(QTest::qWaitFor([&] { return l.surface->animating(); }, 30000));
    l.view.window()->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !l.surface->animating(); }, 30000));
    ASSERT_TRUE(settle()) << "frames kept coming while hidden";
    const double hiddenAt = l.surface->effectTime();
    frames = 0;
    QTest::qWait(1000);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(l.surface->effectTime(), hiddenAt);
    std::printf("velmora-aurora-idle: ok\n");
    std::fflush(stdout);
}

void runOnOpenGl(const char* test, const char* marker)
{
    testing::runOnOpenGl(QStringLiteral("AuroraPaydayBackgroundFrames.") + QString::fromLatin1(test), marker);
}

TEST(AuroraPaydayBackgroundOpenGl, FramesOfEveryStyle)
{
    runOnOpenGl("DISABLED_FramesOfEveryStyleOnTheOpenGlSceneGraph", "velmora-aurora aurora_tide_native");
}

TEST(AuroraPaydayBackgroundOpenGl, ReducedResolutionKeepsTheLook)
{
    runOnOpenGl("DISABLED_ReducedResolutionKeepsTheLookOnTheOpenGlSceneGraph", "velmora-aurora-reduced: ok");
}

TEST(AuroraPaydayBackgroundOpenGl, ShadedAtEveryPixelTheReducedEffectDrawsTheColourEffectsPicture)
{
    runOnOpenGl("DISABLED_ShadedAtEveryPixelTheReducedEffectDrawsTheColourEffectsPicture", "velmora-aurora-every-pixel: ok");
}

TEST(AuroraPaydayBackgroundOpenGl, BuildsTheColourProgramOfThePictureItDraws)
{
    runOnOpenGl("DISABLED_BuildsTheColourProgramOfThePictureItDraws", "velmora-aurora-programs: ok");
}

TEST(AuroraPaydayBackgroundOpenGl, DrawsOneFramePerTickOfItsClock)
{
    runOnOpenGl("DISABLED_DrawsOneFramePerTickOfItsClock", "velmora-aurora-frames: ok");
}

TEST(AuroraPaydayBackgroundOpenGl, TicksAtTheRasterisersPace)
{
    runOnOpenGl("DISABLED_TicksAtTheRasterisersPace", "velmora-aurora-pace: ok");
}

TEST(AuroraPaydayBackgroundOpenGl, IdlesWhileInactive)
{
    runOnOpenGl("DISABLED_DrawsFramesOnlyWhileActive", "velmora-aurora-idle: ok");
}

// On the software scene graph the aurora draws nothing: the minute's new signals (the pace, the
// agents at work) ask for no frame of it, or the window would wake to draw nothing.
class PaintNodeCountingSurface : public AuroraPaydaySurface {
public:
    int paintNodeUpdates = 0;

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override
    {
        ++paintNodeUpdates;
        return AuroraPaydaySurface::updatePaintNode(node, data);
    }
};

// Something else in the window that draws a frame when told to.
class FrameSource : public QQuickPaintedItem {
public:
    using QQuickPaintedItem::QQuickPaintedItem;
    void paint(QPainter* painter) override { painter->fillRect(boundingRect(), colour); }
    QColor colour = Qt::darkGray;
};

TEST(AuroraPaydaySurfaceOnSoftware, NewSignalsAskForNoFrameOfTheSurface)
{
    QQuickWindow window;
    window.resize(320, 200);
    auto* surface = new PaintNodeCountingSurface;
    surface->setParentItem(window.contentItem());
    surface->setSize(QSizeF(320, 200));
    surface->setActivityOverride(true);
    auto* other = new FrameSource(window.contentItem());
    other->setSize(QSizeF(20, 20));
    ASSERT_TRUE(testing::drawnAfter([&] { window.show(); }, {&window}));
    ASSERT_EQ(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    const int shown = surface->paintNodeUpdates;

    ASSERT_TRUE(testing::drawnAfter(
        [&] {
            surface->setPaceHeadroomFraction(0.35);
            surface->setActiveAgentCount(2);
            other->colour = Qt::gray;
            other->update();
        },
        {&window}));
    EXPECT_EQ(surface->paintNodeUpdates, shown);
    EXPECT_FALSE(surface->animating());
}

} // namespace
} // namespace velmora
