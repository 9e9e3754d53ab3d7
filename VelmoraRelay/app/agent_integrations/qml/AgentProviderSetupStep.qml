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
            color: VelmoraMainWindowStyle.stepBadgeFill(step.complete)
        }
        VelmoraSymbolIcon {
            anchors.centerIn: parent
            width: 10
            height: 10
            visible: step.complete
            name: "checkmark"
            color: VelmoraMainWindowStyle.success
        }
        Text {
            anchors.centerIn: parent
            visible: !step.complete
            text: step.number
            color: VelmoraMainWindowStyle.secondaryText
            font.pixelSize: 10
            font.weight: Font.DemiBold
        }
    }
    Text {
        Layout.fillWidth: true
        text: step.title
        color: VelmoraMainWindowStyle.primaryOrSecondary(step.complete)
        font.pixelSize: 10
        elide: Text.ElideRight
    }
}
