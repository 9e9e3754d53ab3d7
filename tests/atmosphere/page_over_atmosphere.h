#pragma once

// The page drawn over the backgrounds on the OpenGL scene graph, for pixel comparisons: cards,
// opaque and translucent, overlapping, with text, over a still payday aurora, a still custom aurora
// or a picture (a lava lamp frame from the shader library), in a 960 by 640 window of its own.

#include "VelmoraRelay/shader_views/velmora_shader_library_client.h"

#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQmlComponent>
#include <QQuickGraphicsConfiguration>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSGRendererInterface>
#include <QUrl>

#include <memory>

namespace velmora::testing {

inline constexpr char kPageScene[] = R"(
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
inline QImage drawPage(bool depthBuffer, const QString& style, const QUrl& picture)
{
    QmlOffscreen view;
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

inline int colours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// A lava lamp frame at a still time, drawn by the shader library at the size it draws, saved to
// `path`. (The window's OpenGL comes first, as in the program: the shader library's renderer starts
// once the window shows.) Empty when it could not be drawn or saved.
inline QUrl lavaLampPicture(const QString& path)
{
    VelmoraShaderLibraryNativeBackend lavaLamp;
    if (!lavaLamp.open(QStringLiteral("lava-lamp-1"), std::nullopt)) {
        ADD_FAILURE() << "the lava lamp does not open";
        return {};
    }
    const auto frame = lavaLamp.frame(
        300, 200, QStringLiteral(R"({"logicalSize":[960,640],"pointer":[0.5,0.5],"pointerActive":false})"), 4.0);
    lavaLamp.close();
    if (!frame) {
        ADD_FAILURE() << frame.error().message.toStdString();
        return {};
    }
    if (!frame->image.save(path)) {
        ADD_FAILURE() << "cannot save " << path.toStdString();
        return {};
    }
    return QUrl::fromLocalFile(path);
}

} // namespace velmora::testing
