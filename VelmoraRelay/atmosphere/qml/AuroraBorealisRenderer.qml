import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere

// The polar veil: its surface keeps the clock and the five values, the colour effect draws them.
// It animates only while the window is active and motion is not reduced, and takes no clicks.
Item {
    id: root
    objectName: "AuroraBorealisRenderer"

    property int activeAgentCount: 0
    property real paceHeadroomFraction: 0
    property bool activityMotionEnabled: true
    property bool usagePaceColorEnabled: true
    // The stored "driftMotionSpeed".
    property real motionSpeed: 12
    readonly property AtmosphereRendererSurface surface: surface

    Accessible.ignored: true

    AtmosphereRendererSurface {
        id: surface
        objectName: "auroraBorealisSurface"
        anchors.fill: parent
        renderer: "polarVeil"
        activeAgentCount: root.activeAgentCount
        paceHeadroomFraction: root.paceHeadroomFraction
        activityMotionEnabled: root.activityMotionEnabled
        usagePaceColorEnabled: root.usagePaceColorEnabled
        motionSpeed: root.motionSpeed
        activityOverride: root.VelmoraEnvironment.atmosphereActivityOverride
        reduceMotion: root.VelmoraEnvironment.reduceMotion
    }

    ShaderEffect {
        objectName: "auroraBorealisEffect"
        anchors.fill: parent
        visible: surface.drawsColorEffect
        property size viewSize: surface.effectSize
        property real time: surface.effectTime
        property real activityEnergy: surface.activityEnergy
        property real motionRate: surface.motionRate
        property real waviness: surface.waviness
        property real intensity: surface.intensity
        property real paceBias: surface.paceBias
        fragmentShader: "qrc:/velmora/atmosphere/shaders/aurora_borealis.frag.qsb"
    }
}
