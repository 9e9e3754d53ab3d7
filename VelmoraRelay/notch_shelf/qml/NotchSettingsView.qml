import QtQuick
import Velmora.Island
import Velmora.NotchShelf

// The shelf's settings: the switch that shows it, its preview with the caption under it, the two
// complication pickers, and the display it sits on with the notes on how the choice is kept.
// Every value is the controller's (through NotchSettingsModel) and every change goes through it.
Column {
    id: view
    objectName: "VelmoraNotchSettingsView"

    property QtObject controller
    readonly property alias settings: model

    spacing: 18
    Accessible.role: Accessible.Grouping

    NotchSettingsModel { id: model; controller: view.controller }

    IslandSettingsSwitch {
        id: toggle
        objectName: "NotchShelfEnabledToggle"
        width: view.width
        style: model.style
        text: model.toggleTitle
        font.weight: Font.DemiBold
        checked: model.isEnabled
        enabled: model.toggleAvailable
        onToggled: {
            model.setEnabled(toggle.checked)
            // The switch shows the controller's value, also when it kept the old one.
            toggle.checked = Qt.binding(() => model.isEnabled)
        }
    }
    Text {
        objectName: "NotchShelfUnavailableNote"
        width: view.width
        visible: !model.toggleAvailable
        text: model.unavailableNote
        color: model.style.headingColor
        font.pixelSize: model.style.captionSize
        wrapMode: Text.WordWrap
    }
    Column {
        width: view.width
        spacing: 12

        Item {
            objectName: "NotchShelfInlinePreview"
            width: parent.width
            height: shelf.height
            visible: model.showsPreview
            opacity: model.previewOpacity
            // The preview only shows the shelf; a tap on it does nothing here.
            enabled: false
            NotchShelf {
                id: shelf
                anchors.horizontalCenter: parent.horizontalCenter
                shelfModel: model.preview
            }
        }
        Text {
            objectName: "NotchShelfPreviewCaption"
            anchors.horizontalCenter: parent.horizontalCenter
            text: model.previewCaption
            color: model.style.headingColor
            font.pixelSize: model.style.captionSize
        }
        NotchSettingsViewComplications {
            width: parent.width
            settings: model
        }
    }
    Rectangle {
        width: view.width
        height: 1
        color: model.style.dividerColor
    }
    IslandSettingsPicker {
        width: view.width
        style: model.style
        pickerObjectName: "NotchShelfDisplayPicker"
        title: model.displayTitle
        options: model.displayTitles
        currentIndex: model.displayIndex
        onChosen: index => model.chooseDisplay(index)
    }
    Text {
        objectName: "NotchShelfAutomaticNote"
        width: view.width
        text: model.automaticNote
        color: model.style.headingColor
        font.pixelSize: model.style.captionSize
        wrapMode: Text.WordWrap
    }
    Text {
        objectName: "NotchShelfDisplayNote"
        width: view.width
        visible: model.showsDisplayNote
        text: model.displayNote
        color: model.style.headingColor
        font.pixelSize: model.style.captionSize
        wrapMode: Text.WordWrap
    }
}
