import QtQuick
import Velmora.Board

// One provider filter chip; `chip` is a row of VelmoraBoardPageModel.providerFilters. The face draws
// the capsule, the provider's dot and the title in one item.
VelmoraBoardProviderChipFace {
    id: chipItem

    required chip
    signal chosen(string rawValue)

    objectName: chip.objectName
    width: implicitWidth
    height: implicitHeight
    textColor: VelmoraBoardSymbols.primaryText
    Accessible.role: Accessible.Button
    Accessible.name: chip.title
    Accessible.checked: chip.isSelected

    MouseArea {
        anchors.fill: parent
        onClicked: chipItem.chosen(chipItem.chip.rawValue)
    }
}
