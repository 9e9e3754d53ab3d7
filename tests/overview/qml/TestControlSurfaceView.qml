import QtQuick
import QtQuick.Controls
import Velmora.ViewKit

// A stand-in surface view with controls of its own, as a task row's read-aloud button is one: a
// button in its top-left quarter, a tappable label beside it, a list that scrolls in its lower
// half, each counting what reaches it.
Rectangle {
    id: surface
    property QtObject relayModel: null
    property int surfaceID: -1
    property int family: -1
    property int buttonClicks: 0
    property int labelTaps: 0

    objectName: "TestControlSurfaceView"
    anchors.fill: parent
    color: VelmoraPalette.panelRaised

    Button {
        objectName: "TestControlSurfaceView.Button"
        x: 12
        y: 12
        width: 40
        height: 28
        flat: true
        onClicked: surface.buttonClicks += 1
    }
    Text {
        objectName: "TestControlSurfaceView.Label"
        x: 64
        y: 12
        width: 60
        height: 28
        text: "label"
        color: VelmoraPalette.guidanceText
        TapHandler { onTapped: surface.labelTaps += 1 }
    }
    ListView {
        objectName: "TestControlSurfaceView.List"
        x: 0
        y: parent.height / 2
        width: parent.width
        height: parent.height / 2
        clip: true
        model: 40
        delegate: Text {
            required property int index
            text: "row " + index
            color: VelmoraPalette.guidanceText
        }
    }
}
