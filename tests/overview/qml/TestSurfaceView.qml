import QtQuick
import Velmora.ViewKit

// A stand-in surface view for the page tests: it takes the surface view's inputs and shows them.
Rectangle {
    property QtObject relayModel: null
    property int surfaceID: -1
    property int family: -1

    objectName: "TestSurfaceView"
    anchors.fill: parent
    color: VelmoraPalette.panelRaised

    Text {
        anchors.centerIn: parent
        text: "surface " + parent.surfaceID + " · size " + parent.family
        color: VelmoraPalette.guidanceText
    }
}
