import QtQuick
import Velmora.Atmosphere
import Velmora.Overview

// The backdrop behind the overview, back to front: the canvas colour, the wallpaper when one is
// set, the atmosphere (the whole backdrop, or translucent over the wallpaper) and the darkening
// veil. It fills whatever it is given, takes no input and is hidden from assistive technologies.
// The model chooses every layer; the atmosphere animates only while the window can be seen. Where
// the atmosphere is the whole backdrop and can draw the canvas and the veil with itself, it draws
// all three in one opaque pass and the two layers here stand aside.
Item {
    id: root
    objectName: "VelmoraOverviewBackground"
    enabled: false
    visible: layers.shown
    Accessible.ignored: true

    property alias wallpaperSource: layers.wallpaperSource
    property alias atmosphereEnabled: layers.atmosphereEnabled
    property alias atmosphereStyle: layers.atmosphereStyle
    property alias veilIntensity: layers.veilIntensity
    property alias overlayEnabled: layers.overlayEnabled
    property alias overlayIntensity: layers.overlayIntensity
    property alias shown: layers.shown
    property string customProfileText: ""
    // The stored shader library profile ("shaderLibraryProfileV1") for a shader style.
    property string shaderProfileText: ""
    property string framing: "device"
    property int activeAgentCount: 0
    property real paceHeadroomFraction: 0
    property bool activityMotionEnabled: true
    property bool usagePaceColorEnabled: true
    readonly property VelmoraOverviewBackgroundModel model: layers

    VelmoraOverviewBackgroundModel {
        id: layers
    }

    readonly property bool atmosphereDrawsBackdrop: atmosphereSlot.item !== null && atmosphereSlot.item.drawsBackdrop

    Rectangle {
        objectName: "VelmoraOverviewBackground.Canvas"
        anchors.fill: parent
        visible: !root.atmosphereDrawsBackdrop
        color: layers.canvasColor
    }

    Image {
        objectName: "VelmoraOverviewBackground.Wallpaper"
        anchors.fill: parent
        visible: layers.showsWallpaper
        source: layers.wallpaperSource
        fillMode: Image.PreserveAspectCrop
        clip: true
        asynchronous: true
    }

    Loader {
        id: atmosphereSlot
        objectName: "VelmoraOverviewBackground.AtmosphereSlot"
        anchors.fill: parent
        active: layers.showsAtmosphere || layers.showsOverlay
        opacity: layers.overlayOpacity
        sourceComponent: VelmoraAtmosphereBackground {
            objectName: "VelmoraOverviewBackground.Atmosphere"
            style: root.atmosphereStyle
            customProfileText: root.customProfileText
            shaderProfileText: root.shaderProfileText
            framing: root.framing
            activeAgentCount: root.activeAgentCount
            paceHeadroomFraction: root.paceHeadroomFraction
            activityMotionEnabled: root.activityMotionEnabled
            usagePaceColorEnabled: root.usagePaceColorEnabled
            backdropOffered: layers.showsAtmosphere
            backdropColor: layers.canvasColor
            veilStops: layers.drawnVeilStops
        }
    }

    Rectangle {
        objectName: "VelmoraOverviewBackground.Veil"
        anchors.fill: parent
        visible: layers.showsVeil && !root.atmosphereDrawsBackdrop
        gradient: Gradient {
            GradientStop { position: layers.veilStops[0].position; color: layers.veilStops[0].color }
            GradientStop { position: layers.veilStops[1].position; color: layers.veilStops[1].color }
            GradientStop { position: layers.veilStops[2].position; color: layers.veilStops[2].color }
            GradientStop { position: layers.veilStops[3].position; color: layers.veilStops[3].color }
            GradientStop { position: layers.veilStops[4].position; color: layers.veilStops[4].color }
        }
    }
}
