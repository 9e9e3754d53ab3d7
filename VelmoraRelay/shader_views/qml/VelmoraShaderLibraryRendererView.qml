import QtQuick
import Velmora.ViewKit
import Velmora.ShaderViews

// One built-in shader effect as a page background: the pointer observer behind, the renderer's
// image over it, and, when loading failed, a small notice at the bottom left. It draws only while
// the window is active (the atmosphere host's `atmosphereActivityOverride`) and moves only while
// motion is not reduced.
Item {
    id: root
    objectName: "VelmoraShaderLibraryRendererView"

    property string effectID: ""
    // The stored shader library profile: the effect's overrides, motion, speed and pointer choice.
    property string profileText: ""
    readonly property VelmoraShaderLibraryRenderer renderer: renderer
    // The page's canvas colour and veil stops, drawn with the effect's picture in one pass where
    // the page offers them and the scene graph can (`drawsBackdrop`).
    property bool backdropOffered: false
    property color backdropColor: "black"
    property var veilStops: []
    readonly property bool drawsBackdrop: renderer.drawsBackdrop

    clip: true

    VelmoraShaderPointerObserver {
        id: pointer
        objectName: "shaderPointerObserver"
        anchors.fill: parent
    }

    VelmoraShaderLibraryRenderer {
        id: renderer
        objectName: "shaderLibraryRenderer"
        anchors.fill: parent
        effectID: root.effectID
        profileText: root.profileText
        pointerObserver: pointer
        activityOverride: root.VelmoraEnvironment.atmosphereActivityOverride
        reduceMotion: root.VelmoraEnvironment.reduceMotion
        backdropOffered: root.backdropOffered
        backdropColor: root.backdropColor
        veilStops: root.veilStops
    }

    Rectangle {
        objectName: "shader-library-error"
        visible: renderer.showsNotice
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: renderer.noticeInset
        width: renderer.noticeWidth
        height: renderer.noticeHeight
        radius: renderer.noticeRadius
        color: renderer.noticeColor

        Text {
            objectName: "shaderLibraryErrorText"
            x: renderer.noticeInset
            y: renderer.noticeInset
            width: renderer.noticeTextWidth
            text: renderer.noticeText
            color: renderer.noticeTextColor
            font.pixelSize: renderer.noticeFontPixelSize
            wrapMode: Text.WordWrap
            maximumLineCount: renderer.noticeLineCount
            elide: Text.ElideRight
        }
    }
}
