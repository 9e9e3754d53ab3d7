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
                VelmoraSymbolIcon { name: "arrow.left"; color: VelmoraMainWindowStyle.secondaryText; Layout.preferredWidth: 14; Layout.preferredHeight: 14 }
                Text {
                    Layout.fillWidth: true
                    text: settings.model.backTitle
                    color: VelmoraMainWindowStyle.secondaryText
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            radius: 10
            color: VelmoraMainWindowStyle.searchFieldFill
            border.width: 1
            border.color: VelmoraMainWindowStyle.searchFieldBorder
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 8
                VelmoraSymbolIcon { name: "magnifyingglass"; color: VelmoraMainWindowStyle.secondaryText; Layout.preferredWidth: 14; Layout.preferredHeight: 14 }
                TextField {
                    id: search
                    objectName: "VelmoraSettingsSearch"
                    Layout.fillWidth: true
                    placeholderText: settings.model.searchPlaceholder
                    placeholderTextColor: VelmoraMainWindowStyle.secondaryText
                    color: VelmoraMainWindowStyle.text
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
                    contentItem: VelmoraSymbolIcon { name: "xmark.circle.fill"; color: VelmoraMainWindowStyle.tertiaryText; implicitWidth: 14; implicitHeight: 14 }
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
            objectName: modelData.objectName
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
                color: VelmoraMainWindowStyle.settingsRowFill(entry.modelData.isCurrent)
            }
            contentItem: RowLayout {
                spacing: 12
                Item {
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 16
                    VelmoraSymbolIcon { anchors.centerIn: parent; width: 14; height: 14; name: entry.modelData.icon; color: VelmoraMainWindowStyle.text }
                }
                Text {
                    Layout.fillWidth: true
                    text: entry.modelData.title
                    color: VelmoraMainWindowStyle.text
                    font.pixelSize: 13
                }
            }
        }
    }
}
