import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere

// The flywheel: its surface integrates the phase from the wheel's angular velocity, the colour
// effect draws it. With a reference time it shows one still frame. It takes no clicks.
Item {
    id: root
    objectName: "FlywheelRenderer"

    property int activeAgentCount: 0
    property real paceHeadroomFraction: 0
    property bool activityMotionEnabled: true
    property bool usagePaceColorEnabled: true
    // Seconds of a still frame ("-VelmoraAtmosphereReferenceTime"); undefined animates.
    property var referenceTime: undefined
    readonly property AtmosphereRendererSurface surface: surface

    Accessible.ignored: true

    AtmosphereRendererSurface {
        id: surface
        objectName: "flywheelSurface"
        anchors.fill: parent
        renderer: "flywheel"
        activeAgentCount: root.activeAgentCount
        paceHeadroomFraction: root.paceHeadroomFraction
        activityMotionEnabled: root.activityMotionEnabled
        usagePaceColorEnabled: root.usagePaceColorEnabled
        referenceTime: root.referenceTime
        activityOverride: root.VelmoraEnvironment.atmosphereActivityOverride
        reduceMotion: root.VelmoraEnvironment.reduceMotion
    }

    ShaderEffect {
        objectName: "flywheelEffect"
        anchors.fill: parent
        clip: true
        visible: surface.drawsColorEffect
        property size viewSize: surface.effectSize
        property real phase: surface.effectTime
        property real trailLength: surface.trailLength
        property real coherence: surface.coherence
        property real paceBias: surface.paceBias
        property real luminosity: surface.luminosity
        fragmentShader: "qrc:/velmora/atmosphere/shaders/flywheel.frag.qsb"
    }
}
