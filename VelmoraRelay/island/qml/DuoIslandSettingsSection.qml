import QtQuick
import Velmora.Island

// The "iPhone Duo" card: a local preview of the island on a two-screen phone with its own switch,
// element pickers and expanded widget picker (VelmoraDuoIslandSettingsModel).
IslandSettingsCard {
    id: section

    required property QtObject duo
    property QtObject relayModel

    title: section.duo.section.title

    IslandSettingsSwitch {
        objectName: "DuoIslandEnabledToggle"
        style: section.style
        text: section.duo.section.toggleText
        checked: section.duo.section.toggleChecked
        onToggled: section.duo.setIslandEnabled(checked)
    }
    Text {
        text: section.duo.section.minimizedText
        color: section.style.headingColor
        font.pixelSize: section.style.headingSize
        font.weight: Font.DemiBold
    }
    Item {
        objectName: "DuoIslandSettingsPreview"
        width: parent.width
        height: devices.height + 16
        Grid {
            id: devices
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            columns: section.duo.section.deviceColumns
            spacing: section.duo.section.devicesSpacing
            verticalItemAlignment: Grid.AlignBottom
            horizontalItemAlignment: Grid.AlignHCenter
            Repeater {
                model: section.duo.devices
                DuoDeviceIllustration {
                    required property var modelData
                    device: modelData
                    style: section.style
                }
            }
        }
    }
    Row {
        width: parent.width
        spacing: section.style.columnSpacing
        enabled: section.duo.section.pickersEnabled
        IslandSettingsPicker {
            width: (parent.width - parent.spacing) / 2
            style: section.style
            pickerObjectName: "DuoIslandPrimaryPicker"
            title: section.duo.section.primaryTitle
            options: section.duo.section.complications
            currentIndex: section.duo.section.primaryIndex
            onChosen: index => section.duo.choosePrimary(index)
        }
        IslandSettingsPicker {
            width: (parent.width - parent.spacing) / 2
            style: section.style
            pickerObjectName: "DuoIslandSecondaryPicker"
            title: section.duo.section.secondaryTitle
            options: section.duo.section.complications
            currentIndex: section.duo.section.secondaryIndex
            onChosen: index => section.duo.chooseSecondary(index)
        }
    }
    Item {
        width: parent.width
        height: 1 + 2 * section.style.dividerPadding
        Rectangle {
            y: section.style.dividerPadding
            width: parent.width
            height: 1
            color: section.style.dividerColor
        }
    }
    Text {
        text: section.duo.section.expandedText
        color: section.style.headingColor
        font.pixelSize: section.style.headingSize
        font.weight: Font.DemiBold
    }
    IslandSettingsPicker {
        width: parent.width
        style: section.style
        enabled: section.duo.section.expandedPickerEnabled
        pickerObjectName: "DuoIslandExpandedWidgetPicker"
        title: section.duo.section.expandedWidgetText
        options: section.duo.section.expandedOptions
        currentIndex: section.duo.section.expandedIndex
        onChosen: index => section.duo.chooseExpanded(index)
    }
    Item {
        width: parent.width
        height: expandedFrame.height
        Rectangle {
            id: expandedFrame
            objectName: "DuoIslandExpandedSettingsPreview"
            anchors.horizontalCenter: parent.horizontalCenter
            width: section.duo.section.expandedPreviewWidth
            height: section.duo.section.expandedPreviewFrameHeight
            radius: section.duo.section.expandedPreviewRadius
            color: section.duo.section.expandedPreviewFill
            opacity: section.duo.section.expandedPreviewOpacity
            enabled: false
            Accessible.role: Accessible.Graphic
            Accessible.name: section.duo.section.expandedPreviewLabel
            IslandSurfaceHost {
                id: duoSurface
                x: section.duo.section.expandedPreviewPadding
                y: section.duo.section.expandedPreviewPadding
                width: expandedFrame.width - 2 * section.duo.section.expandedPreviewPadding
                height: section.duo.previews.expanded.surfaceHeight
                content: section.duo.previews.expanded
                relayModel: section.relayModel
            }
        }
    }
    Binding {
        target: section.duo.previews
        property: "expandedContentHeight"
        value: duoSurface.contentHeight
    }
}
