import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.App

// The settings page's sidebar: "Back to app", the search box and the list of the sections that
// match the search. `model` is a VelmoraSettingsContainerModel.
ColumnLayout {
    id: settings
    property var model
    objectName: "VelmoraMacSettingsSections"
    spacing: 0

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 12
        Layout.bottomMargin: 8
        spacing: 14

        ItemDelegate {
            id: back
            objectName: "VelmoraBackFromSettings"
            Layout.fillWidth: true
            padding: 0
            Accessible.name: settings.model.backTitle
            Accessible.description: settings.model.backHint
            onClicked: settings.model.back()
            background: Item {}
            contentItem: RowLayout {
                spacing: 6
                VelmoraSymbolIcon { name: "arrow.left"; color: Qt.rgba(1, 1, 1, 0.6); Layout.preferredWidth: 14; Layout.preferredHeight: 14 }
                Text {
                    Layout.fillWidth: true
                    text: settings.model.backTitle
                    color: Qt.rgba(1, 1, 1, 0.6)
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.05)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.16)
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 8
                VelmoraSymbolIcon { name: "magnifyingglass"; color: Qt.rgba(1, 1, 1, 0.6); Layout.preferredWidth: 14; Layout.preferredHeight: 14 }
                TextField {
                    id: search
                    objectName: "VelmoraSettingsSearch"
                    Layout.fillWidth: true
                    placeholderText: settings.model.searchPlaceholder
                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.35)
                    color: "white"
                    font.pixelSize: 13
                    background: Item {}
                    text: settings.model.view ? settings.model.view.settingsSearchText : ""
                    onTextEdited: settings.model.setSearchText(text)
                }
                ToolButton {
                    objectName: "VelmoraSettingsSearchClear"
                    visible: settings.model.showsClearButton
                    Accessible.name: settings.model.clearLabel
                    padding: 0
                    background: Item {}
                    contentItem: VelmoraSymbolIcon { name: "xmark.circle.fill"; color: Qt.rgba(1, 1, 1, 0.35); implicitWidth: 14; implicitHeight: 14 }
                    onClicked: settings.model.clearSearch()
                }
            }
        }
    }

    ListView {
        objectName: "VelmoraMacSettingsSections.List"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: settings.model.sections
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            objectName: "VelmoraSettingsSection." + modelData.rawValue
            width: ListView.view.width
            leftPadding: 16
            rightPadding: 16
            topPadding: 7
            bottomPadding: 7
            highlighted: modelData.isCurrent
            onClicked: settings.model.selectSection(modelData.rawValue)
            background: Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                radius: 6
                color: entry.modelData.isCurrent ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
            }
            contentItem: RowLayout {
                spacing: 12
                Item {
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 16
                    VelmoraSymbolIcon { anchors.centerIn: parent; width: 14; height: 14; name: entry.modelData.icon; color: "white" }
                }
                Text {
                    Layout.fillWidth: true
                    text: entry.modelData.title
                    color: "white"
                    font.pixelSize: 13
                }
            }
        }
    }
}
