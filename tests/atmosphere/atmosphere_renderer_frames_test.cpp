// Frames of the polar veil, the flywheel, signal bloom and prism drift on the OpenGL scene graph
// (Mesa's software rasteriser under Xvfb): each lit and its own picture, a change of its inputs
// changes the pixels, and no frames are drawn while the window rests.

#include "VelmoraRelay/atmosphere/atmosphere_renderer_surface.h"

#include "atmosphere_frame_checks.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>

namespace velmora {
namespace {

using testing::QmlOffscreen;

constexpr char kFramesScene[] = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere
Item {
    id: scene
    width: 480; height: 300
    property var active: true
    property string renderer: "polarVeil"
    property int agents: 0
    property real headroom: 0
    VelmoraEnvironment.atmosphereActivityOverride: scene.active
    AuroraBorealisRenderer {
        objectName: "polarVeil"
        anchors.fill: parent
        visible: scene.renderer === "polarVeil"
        activeAgentCount: scene.agents
        paceHeadroomFraction: scene.headroom
    }
    FlywheelRenderer {
        objectName: "flywheel"
        anchors.fill: parent
        visible: scene.renderer === "flywheel"
        activeAgentCount: scene.agents
        paceHeadroomFraction: scene.headroom
    }
    OriginalAtmosphereRenderer {
        objectName: "signalBloom"
        anchors.fill: parent
        visible: scene.renderer === "signalBloom"
        preset: "signalBloom"
        activeAgentCount: scene.agents
        paceHeadroomFraction: scene.headroom
    }
    OriginalAtmosphereRenderer {
        objectName: "prismDrift"
        anchors.fill: parent
        visible: scene.renderer === "prismDrift"
        preset: "prismDrift"
        activeAgentCount: scene.agents
        paceHeadroomFraction: scene.headroom
    }
}
)";

AtmosphereRendererSurface* surfaceOf(QmlOffscreen& view, const char* name)
{
    QQuickItem* item = view.find(QString::fromLatin1(name));
    return item ? item->property("surface").value<AtmosphereRendererSurface*>() : nullptr;
}

// Started by the next test on the OpenGL scene graph. The clocks stand still (the window rests)
// so that each frame is a picture of its inputs alone.
TEST(AtmosphereRendererFrames, DISABLED_FramesOfEveryRenderer)
{
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kFramesScene, {}, QSize(480, 300))) << view.errors().join('\n').toStdString();
    ASSERT_NE(view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    QQuickItem* root = view.root();
    root->setProperty("active", false);

    const char* renderers[] = {"polarVeil", "flywheel", "signalBloom", "prismDrift"};
    QHash<QString, QImage> calm, busy, ahead;
    for (const char* name : renderers) {
        SCOPED_TRACE(name);
        AtmosphereRendererSurface* surface = surfaceOf(view, name);
        ASSERT_TRUE(surface);
        root->setProperty("renderer", QString::fromLatin1(name));
        root->setProperty("agents", 0);
        root->setProperty("headroom", 0.0);
        const QImage frame = view.grab();
        const auto stats = testing::frameStatsOf(frame);
        std::printf("velmora-renderer %s: lit %.3f mean %.1f\n", name, stats.litShare, stats.meanBrightness);
        EXPECT_GT(stats.litShare, 0.05);
        EXPECT_LT(stats.litShare, 0.99);
        EXPECT_GT(stats.meanBrightness, 3);
        calm.insert(QString::fromLatin1(name), frame);
        view.saveScreenshot(QStringLiteral("atmosphere_%1_calm").arg(QString::fromLatin1(name)));

        // Six agents at work: more light and more motion in the same still frame.
        root->setProperty("agents", 6);
        busy.insert(QString::fromLatin1(name), view.grab());
        view.saveScreenshot(QStringLiteral("atmosphere_%1_busy").arg(QString::fromLatin1(name)));
        EXPECT_GT(testing::meanFrameDifference(calm[QString::fromLatin1(name)], busy[QString::fromLatin1(name)]), 0.5);

        // Usage ahead of its pace warms the colours.
        root->setProperty("agents", 0);
        root->setProperty("headroom", -0.3);
        ahead.insert(QString::fromLatin1(name), view.grab());
        view.saveScreenshot(QStringLiteral("atmosphere_%1_over_pace").arg(QString::fromLatin1(name)));
        EXPECT_GT(testing::meanFrameDifference(calm[QString::fromLatin1(name)], ahead[QString::fromLatin1(name)]), 0.5);
    }
    // Each renderer draws its own picture.
    for (std::size_t i = 0; i < std::size(renderers); ++i) {
        for (std::size_t j = i + 1; j < std::size(renderers); ++j) {
            EXPECT_GT(testing::meanFrameDifference(calm[QString::fromLatin1(renderers[i])], calm[QString::fromLatin1(renderers[j])]), 3)
                << renderers[i] << " " << renderers[j];
        }
    }
    std::printf("velmora-renderers: frames ok\n");
    std::fflush(stdout);
}

// Started by the next test: while active every renderer draws frames and its time moves; while
// the window rests none is drawn and the time stands.
TEST(AtmosphereRendererFrames, DISABLED_DrawsFramesOnlyWhileActive)
{
    QmlOffscreen view;
    ASSERT_TRUE(view.loadSource(kFramesScene, {}, QSize(480, 300))) << view.errors().join('\n').toStdString();
    QQuickItem* root = view.root();
    const auto swapped = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& frames = *swapped;
    QObject::connect(view.window(), &QQuickWindow::frameSwapped, [swapped] { ++*swapped; });

    for (const char* name : {"polarVeil", "flywheel", "signalBloom", "prismDrift"}) {
        SCOPED_TRACE(name);
        root->setProperty("renderer", QString::fromLatin1(name));
        root->setProperty("active", true);
        AtmosphereRendererSurface* surface = surfaceOf(view, name);
        ASSERT_TRUE(surface);
        ASSERT_TRUE(surface->animating());
        const double from = surface->effectTime();
        frames = 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return frames >= 5 && surface->effectTime() > from; }, 30000)) << frames.load();

        root->setProperty("active", false);
        EXPECT_FALSE(surface->animating());
        // The still frame of the change may come late on a loaded machine; after it, none comes.
        ASSERT_TRUE(testing::waitForFramesToStop(frames)) << "frames kept coming while inactive";
        const double pausedAt = surface->effectTime();
        frames = 0;
        QTest::qWait(1000);
        EXPECT_EQ(frames, 0);
        EXPECT_EQ(surface->effectTime(), pausedAt);
    }
    std::printf("velmora-renderers-idle: ok\n");
    std::fflush(stdout);
}

TEST(AtmosphereRendererOpenGl, FramesOfEveryRenderer)
{
    testing::runOnOpenGl(QStringLiteral("AtmosphereRendererFrames.DISABLED_FramesOfEveryRenderer"), "velmora-renderers: frames ok");
}

TEST(AtmosphereRendererOpenGl, IdlesWhileInactive)
{
    testing::runOnOpenGl(QStringLiteral("AtmosphereRendererFrames.DISABLED_DrawsFramesOnlyWhileActive"), "velmora-renderers-idle: ok");
}

} // namespace
} // namespace velmora
