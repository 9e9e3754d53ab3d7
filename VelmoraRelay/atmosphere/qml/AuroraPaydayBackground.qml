import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere

// An aurora on screen. Its surface keeps the clock and the parameters; on a hardware scene graph
// it draws natively when `nativeRenderingEnabled`, else one of the two colour effects below draws
// (three linear colours, or the five OKLCh colours of a custom palette), shaded at a share of the
// device pixels and stretched when the scene graph draws with OpenGL. It animates only while
// the window is active (the atmosphere host's `atmosphereActivityOverride`) and motion is not
// reduced.
Item {
    id: root
    objectName: "AuroraPaydayBackground"

    property string style: "customAurora"
    property string customProfileText: ""
    property string framing: "device"
    property int activeAgentCount: 0
    property real paceHeadroomFraction: 0
    property bool activityMotionEnabled: true
    property bool usagePaceColorEnabled: true
    property bool nativeRenderingEnabled: false
    // The share of the device pixels the colour effect is shaded at on each side (1: all of them).
    property real effectResolutionScale: 0.5
    // Seconds of a still picture; undefined animates.
    property var referenceTime: undefined
    // The page's backdrop under and over the aurora (its canvas colour and its veil's stops),
    // drawn by the reduced effect in its own pass when `backdropOffered`: `drawsBackdrop` then
    // says the page need not draw them.
    property bool backdropOffered: false
    property color backdropColor: "black"
    property var veilStops: []
    readonly property bool drawsBackdrop: root.backdropOffered && surface.drawsReducedEffect
    readonly property AuroraPaydaySurface surface: surface

    AuroraPaydaySurface {
        id: surface
        objectName: "auroraPaydaySurface"
        anchors.fill: parent
        style: root.style
        customProfileText: root.customProfileText
        framing: root.framing
        activeAgentCount: root.activeAgentCount
        paceHeadroomFraction: root.paceHeadroomFraction
        activityMotionEnabled: root.activityMotionEnabled
        usagePaceColorEnabled: root.usagePaceColorEnabled
        nativeRenderingEnabled: root.nativeRenderingEnabled
        effectResolutionScale: root.effectResolutionScale
        referenceTime: root.referenceTime
        activityOverride: root.VelmoraEnvironment.atmosphereActivityOverride
        reduceMotion: root.VelmoraEnvironment.reduceMotion
    }

    ShaderEffect {
        objectName: "auroraPaydayEffect"
        anchors.fill: parent
        visible: surface.drawsColorEffect && !surface.drawsReducedEffect && !surface.usesPalette
        property size viewSize: surface.effectSize
        property real time: surface.effectTime
        property real aspect: surface.aspect
        property vector4d colorA: surface.slot0
        property vector4d colorB: surface.slot1
        property vector4d colorC: surface.slot2
        property real balance: surface.balance
        property point center: surface.center
        property real curtainHeight: surface.curtainHeight
        property real intensity: surface.intensity
        property real rayDensity: surface.rayDensity
        property real seed: surface.seed
        property real waviness: surface.waviness
        fragmentShader: "qrc:/velmora/atmosphere/shaders/aurora_payday.frag.qsb"
    }

    ShaderEffect {
        objectName: "auroraCustomEffect"
        anchors.fill: parent
        visible: surface.drawsColorEffect && !surface.drawsReducedEffect && surface.usesPalette
        property size viewSize: surface.effectSize
        property real time: surface.effectTime
        property real aspect: surface.aspect
        property vector4d color0: surface.slot0
        property vector4d color1: surface.slot1
        property vector4d color2: surface.slot2
        property vector4d color3: surface.slot3
        property vector4d color4: surface.slot4
        property real balance: surface.balance
        property point center: surface.center
        property real curtainHeight: surface.curtainHeight
        property real intensity: surface.intensity
        property real rayDensity: surface.rayDensity
        property real seed: surface.seed
        property real waviness: surface.waviness
        fragmentShader: "qrc:/velmora/atmosphere/shaders/aurora_custom.frag.qsb"
    }

    // Either colour effect, shaded at `effectResolutionScale` and stretched over the background.
    AuroraPaydayReducedEffect {
        objectName: "auroraReducedEffect"
        anchors.fill: parent
        visible: surface.drawsReducedEffect
        surface: surface
        resolutionScale: surface.effectResolutionScale
        drawsBackdrop: root.drawsBackdrop
        backdropColor: root.backdropColor
        veilStops: root.veilStops
    }
}
