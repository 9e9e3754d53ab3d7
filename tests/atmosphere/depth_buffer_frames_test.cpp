// Where the processor rasterises the window, it draws without a depth buffer for its 2D content
// (leaveOutDepthBufferWhereSoftwareRasterises). The scene graph then draws its opaque batches back
// to front with the rest instead of front to back against the depth buffer, and not a pixel may
// change: the page over a still payday aurora, a still custom aurora and a lava lamp frame, with
// opaque and translucent cards overlapping and text over both, drawn by llvmpipe with and without
// the depth buffer, is the same picture.
#include "VelmoraRelay/shader_views/velmora_shader_library_client.h"

#include "support/qml_offscreen.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQuickGraphicsConfiguration>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace velmora {
namespace {

constexpr char kPageScene[] = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere
Item {
    id: page
    width: 960; height: 640
    property string style: ""
    property url picture: ""
    VelmoraEnvironment.atmosphereActivityOverride: true
    Rectangle { anchors.fill: parent; color: "#0b0f1a" }
    VelmoraAtmosphereBackground {
        anchors.fill: parent
        visible: page.style.length > 0
        style: page.style.length > 0 ? page.style : "customAurora"
    }
    Image {
        anchors.fill: parent
        visible: page.picture.toString().length > 0
        source: page.picture
        smooth: true
    }
    Rectangle {
        x: 40; y: 120; width: 420; height: 220; radius: 18
        color: "#66202838"
        border.color: "#80ffffff"
        Rectangle { x: 24; y: 24; width: 180; height: 12; radius: 6; rotation: 7; antialiasing: true; color: "#e0e6f0" }
        Text { x: 24; y: 60; text: "Three agents are working"; color: "white"; font.pixelSize: 22 }
    }
    // An opaque card under a translucent one and over another translucent one: the orders the
    // depth buffer decides.
    Rectangle { x: 380; y: 300; width: 300; height: 180; radius: 12; color: "#3a4a6a" }
    Rectangle { x: 520; y: 360; width: 320; height: 200; radius: 24; color: "#8040c0a0"; border.color: "#c0ffffff" }
    Rectangle {
        x: 600; y: 80; width: 260; height: 160; color: "#e03050"
        Text { anchors.centerIn: parent; text: "412 tokens"; color: "#101010"; font.pixelSize: 28 }
    }
    Rectangle { x: 560; y: 40; width: 140; height: 120; radius: 8; color: "#60ffffff" }
}
)";

// The page drawn in a window of its own, with or without the depth buffer, once its aurora stands
// still (it is left moving for a lava lamp frame, which is a still picture).
QImage drawPage(bool depthBuffer, const QString& style, const QUrl& picture)
{
    testing::QmlOffscreen view;
    QQuickWindow window;
    QQuickGraphicsConfiguration configuration = window.graphicsConfiguration();
    configuration.setDepthBufferFor2D(depthBuffer);
    window.setGraphicsConfiguration(configuration);
    window.resize(960, 640);
    QQmlComponent component(&view.engine());
    component.setData(kPageScene, QUrl(QStringLiteral("file:///offscreen.qml")));
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{QStringLiteral("style"), style},
                                                                         {QStringLiteral("picture"), picture}}));
    auto* page = qobject_cast<QQuickItem*>(made.get());
    if (!page) {
        ADD_FAILURE() << component.errorString().toStdString();
        return {};
    }
    page->setParentItem(window.contentItem());
    if (!view.showWindow(&window)) {
        ADD_FAILURE() << view.errors().join(u'\n').toStdString();
        return {};
    }
    EXPECT_EQ(window.rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    EXPECT_EQ(window.graphicsConfiguration().isDepthBufferEnabledFor2D(), depthBuffer);
    if (!style.isEmpty()) {
        QQuickItem* aurora = view.find(QStringLiteral("AuroraPaydayBackground"));
        if (!aurora) {
            ADD_FAILURE() << "no aurora for " << style.toStdString();
            return {};
        }
        aurora->setProperty("referenceTime", 4.0);
    }
    QImage frame = view.grab().convertToFormat(QImage::Format_ARGB32);
    made.reset();
    return frame;
}

int colours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

} // namespace

// Started by the next test on the OpenGL scene graph.
TEST(DepthBufferFrames, DISABLED_DrawTheSamePageWithAndWithoutTheDepthBuffer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        QString style;
        bool lavaLamp;
    } cases[] = {
        {"payday aurora", QStringLiteral("auroraPayday"), false},
        {"custom aurora", QStringLiteral("customAurora"), false},
        {"lava lamp", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QUrl picture;
        if (c.lavaLamp) {
            // A lava lamp frame at a still time, drawn by the shader library at the size it draws. (The
            // window's OpenGL comes first, as in the program: the shader library's renderer starts
            // once the window shows.)
            VelmoraShaderLibraryNativeBackend lavaLamp;
            ASSERT_TRUE(lavaLamp.open(QStringLiteral("lava-lamp-1"), std::nullopt));
            const auto frame = lavaLamp.frame(
                300, 200, QStringLiteral(R"({"logicalSize":[960,640],"pointer":[0.5,0.5],"pointerActive":false})"), 4.0);
            ASSERT_TRUE(frame) << frame.error().message.toStdString();
            lavaLamp.close();
            const QString path = dir.filePath(QStringLiteral("lava.png"));
            ASSERT_TRUE(frame->image.save(path));
            picture = QUrl::fromLocalFile(path);
        }
        const QImage with = drawPage(true, c.style, picture);
        const QImage without = drawPage(false, c.style, picture);
        ASSERT_EQ(with.size(), QSize(960, 640));
        ASSERT_EQ(without.size(), with.size());
        // A moving picture behind the page, not a flat or empty one.
        EXPECT_GT(colours(with), 500);
        qint64 differing = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                differing += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
        if (differing) {
            with.save(QDir::temp().filePath(QStringLiteral("depth-with-%1.png").arg(QString::fromLatin1(c.name))));
            without.save(QDir::temp().filePath(QStringLiteral("depth-without-%1.png").arg(QString::fromLatin1(c.name))));
        }
    }
    std::printf("velmora-depth-frames: ok\n");
    std::fflush(stdout);
}

TEST(DepthBufferFramesOnOpenGl, TheSoftwareRasteriserDrawsThePageTheSameWithoutTheDepthBuffer)
{
    testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    const auto child = testing::runSelf(QStringLiteral("DepthBufferFrames.DISABLED_DrawTheSamePageWithAndWithoutTheDepthBuffer"),
                                        display.openGlEnvironment());
    testing::printChildVerdicts(child);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QStringLiteral("velmora-depth-frames: ok"))) << child.output.toStdString();
}

} // namespace velmora
