import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.UsageViews

// The widget colour settings: the header with its options menu, the weekly budget preview, the
// palette pager, the four colour pickers and, when the last choice was refused, the message.
// Every accepted change is stored at once and reaches open widgets through their host's reload.
ColumnLayout {
    id: settings
    objectName: "WidgetColors.Settings"
    spacing: 12
    readonly property alias page: pageModel

    VelmoraWidgetColorSettingsPage { id: pageModel }

    // Each time the page comes on screen it shows the page of the stored palette.
    Component.onCompleted: pageModel.syncPalettePage()
    onVisibleChanged: if (visible) pageModel.syncPalettePage()

    RowLayout {
        Layout.fillWidth: true

        Text {
            objectName: "WidgetColors.Header"
            text: pageModel.headerTitle
            color: pageModel.styles.text
            font.family: Qt.application.font.family
            font.pixelSize: 13
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Item { Layout.fillWidth: true }

        Item {
            id: optionsButton
            objectName: "WidgetColors.Options"
            implicitWidth: 24
            implicitHeight: 20
            activeFocusOnTab: true
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: pageModel.optionsAccessibilityLabel
            Accessible.onPressAction: optionsMenu.open()
            Keys.onSpacePressed: optionsMenu.open()
            Keys.onReturnPressed: optionsMenu.open()

            Rectangle {
                anchors.fill: parent
                radius: 5
                color: pageModel.styles.controlFill
                border.color: pageModel.controlBorderColor(optionsButton.activeFocus)
                border.width: 1
            }
            Image {
                anchors.centerIn: parent
                width: 16
                height: 16
                sourceSize: Qt.size(32, 32)
                source: pageModel.styles.optionsSymbol
            }
            MouseArea {
                anchors.fill: parent
                onClicked: optionsMenu.open()
            }

            Menu {
                id: optionsMenu
                objectName: "WidgetColors.OptionsMenu"
                y: optionsButton.height
                MenuItem {
                    objectName: "WidgetColors.ResetToOriginal"
                    text: pageModel.resetTitle
                    onTriggered: pageModel.resetToOriginal()
                }
            }
        }
    }

    WidgetColorPreview {
        Layout.fillWidth: true
        page: pageModel
    }

    WidgetPalettePager {
        Layout.fillWidth: true
        page: pageModel
        columns: 2
    }

    Repeater {
        model: pageModel.pickers
        RowLayout {
            id: picker
            required property var modelData
            objectName: modelData.objectName
            Layout.fillWidth: true

            Text {
                text: picker.modelData.label
                color: pageModel.styles.text
                font.family: Qt.application.font.family
                font.pixelSize: 13
            }

            Item { Layout.fillWidth: true }

            Item {
                id: well
                objectName: "well"
                implicitWidth: 44
                implicitHeight: 22
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: picker.modelData.label
                Accessible.onPressAction: pageModel.choosePickerColor(picker.modelData.field)
                Keys.onSpacePressed: pageModel.choosePickerColor(picker.modelData.field)
                Keys.onReturnPressed: pageModel.choosePickerColor(picker.modelData.field)

                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: pageModel.styles.controlFill
                    border.color: pageModel.controlBorderColor(well.activeFocus)
                    border.width: 1
                }
                Rectangle {
                    objectName: "swatch"
                    anchors.fill: parent
                    anchors.margins: 3
                    radius: 4
                    color: picker.modelData.color
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: pageModel.choosePickerColor(picker.modelData.field)
                }
            }
        }
    }

    Text {
        objectName: "WidgetColors.ValidationMessage"
        Layout.fillWidth: true
        visible: pageModel.showsValidationMessage
        text: pageModel.validationMessage
        color: pageModel.styles.secondaryText
        font.family: Qt.application.font.family
        font.pixelSize: 11
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
