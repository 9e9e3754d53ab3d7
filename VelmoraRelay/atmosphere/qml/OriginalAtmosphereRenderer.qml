import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere

// Signal bloom or prism drift: the surface computes every shape of the frame and draws them in one
// pass. It animates only while the window is active and motion is not reduced; it takes no clicks.
Item {
    id: root
    objectName: "OriginalAtmosphereRenderer"

    // "signalBloom" or "prismDrift".
    property string preset: "signalBloom"
    property int activeAgentCount: 0
    property real paceHeadroomFraction: 0
    property bool activityMotionEnabled: true
    property bool usagePaceColorEnabled: true
    readonly property AtmosphereRendererSurface surface: surface

    Accessible.ignored: true
    clip: true

    AtmosphereRendererSurface {
        id: surface
        objectName: "originalAtmosphereSurface"
        anchors.fill: parent
        renderer: root.preset
        activeAgentCount: root.activeAgentCount
        paceHeadroomFraction: root.paceHeadroomFraction
        activityMotionEnabled: root.activityMotionEnabled
        usagePaceColorEnabled: root.usagePaceColorEnabled
        activityOverride: root.VelmoraEnvironment.atmosphereActivityOverride
        reduceMotion: root.VelmoraEnvironment.reduceMotion
    }
}
