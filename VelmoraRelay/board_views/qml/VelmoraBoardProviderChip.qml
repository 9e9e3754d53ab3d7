import QtQuick
import Velmora.Board

// One provider filter chip; `chip` is a row of VelmoraBoardPageModel.providerFilters.
Rectangle {
    id: chipItem

    required property var chip
    signal chosen(string rawValue)

    objectName: chip.objectName
    width: label.width + 24
    height: 30
    radius: height / 2
    color: chip.fill
    border.width: 1
    border.color: chip.stroke
    Accessible.role: Accessible.Button
    Accessible.name: chip.title
    Accessible.checked: chip.isSelected

    Row {
        id: label
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            visible: chipItem.chip.showsDot
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            radius: 3.5
            color: chipItem.chip.dotColor
        }
        Text {
            text: chipItem.chip.title
            font.family: Qt.application.font.family
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: VelmoraBoardSymbols.primaryText
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: chipItem.chosen(chipItem.chip.rawValue)
    }
}
