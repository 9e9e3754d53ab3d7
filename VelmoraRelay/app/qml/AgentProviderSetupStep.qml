import QtQuick
import QtQuick.Layouts
import Velmora.App

// One step of a row's setup progress: a numbered badge that turns into a green check when the
// step is complete, and its title.
RowLayout {
    id: step
    property string number
    property string title
    property bool complete: false

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: title

    Item {
        Layout.preferredWidth: 22
        Layout.preferredHeight: 22
        Rectangle {
            anchors.fill: parent
            radius: 11
            color: step.complete ? Qt.rgba(0.19, 0.82, 0.35, 0.16) : Qt.rgba(1, 1, 1, 0.12)
        }
        VelmoraSymbolIcon {
            anchors.centerIn: parent
            width: 10
            height: 10
            visible: step.complete
            name: "checkmark"
            color: "#30d158"
        }
        Text {
            anchors.centerIn: parent
            visible: !step.complete
            text: step.number
            color: Qt.rgba(1, 1, 1, 0.6)
            font.pixelSize: 10
            font.weight: Font.DemiBold
        }
    }
    Text {
        Layout.fillWidth: true
        text: step.title
        color: step.complete ? "white" : Qt.rgba(1, 1, 1, 0.6)
        font.pixelSize: 10
        elide: Text.ElideRight
    }
}
