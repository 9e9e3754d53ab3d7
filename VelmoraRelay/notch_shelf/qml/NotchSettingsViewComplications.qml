import QtQuick
import Velmora.Island
import Velmora.NotchShelf

// The two complication pickers of the shelf's settings, left side then right side, sharing the
// row equally. Choosing what a side already shows changes nothing.
Row {
    id: row

    required property NotchSettingsModel settings

    spacing: 20

    IslandSettingsPicker {
        width: (row.width - row.spacing) / 2
        style: row.settings.style
        pickerObjectName: "NotchShelfLeftComplicationPicker"
        title: row.settings.leftTitle
        options: row.settings.complicationTitles
        currentIndex: row.settings.leftIndex
        onChosen: index => row.settings.chooseLeft(index)
    }
    IslandSettingsPicker {
        width: (row.width - row.spacing) / 2
        style: row.settings.style
        pickerObjectName: "NotchShelfRightComplicationPicker"
        title: row.settings.rightTitle
        options: row.settings.complicationTitles
        currentIndex: row.settings.rightIndex
        onChosen: index => row.settings.chooseRight(index)
    }
}
