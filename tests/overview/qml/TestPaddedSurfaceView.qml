import QtQuick
import Velmora.ViewKit

// A stand-in surface view drawn as the widgets draw theirs: a title, a figure and a bar inside the
// widget margins. Its "TestSurfaceReach" rectangle, hidden unless a test shows it, fills the card
// and draws nothing that shows.
Item {
    property QtObject relayModel: null
    property int surfaceID: -1
    property int family: -1

    objectName: "TestPaddedSurfaceView"
    anchors.fill: parent

    Rectangle { objectName: "TestSurfaceReach"; anchors.fill: parent; color: "transparent"; visible: false }
    Column {
        x: 16; y: 16
        width: parent.width - 32
        spacing: 6
        Text { color: VelmoraSystemColors.white; font.pixelSize: 13; font.weight: Font.DemiBold; text: "Surface " + surfaceID }
        Text { color: VelmoraSystemColors.white; font.pixelSize: 22; text: (surfaceID * 7 % 100) + "%" }
        Rectangle {
            width: parent.width; height: 6; radius: 3; color: VelmoraPalette.muted
            Rectangle { width: parent.width * 0.6; height: parent.height; radius: 3; color: VelmoraPalette.green }
        }
    }
}
