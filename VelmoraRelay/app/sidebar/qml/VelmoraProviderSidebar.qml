import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Velmora.App

// The agent providers of the main window's sidebar, or, with no provider listed and a set-up
// action, the invitation to set up agents. `model` is a VelmoraProviderSidebarModel.
Item {
    id: sidebar
    property var model
    objectName: "VelmoraProviderSidebar"
    readonly property string title: model.title

    ColumnLayout {
        objectName: "VelmoraProviderSidebar.Empty"
        visible: sidebar.model.showsEmptyState
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        spacing: 12
        Text {
            text: sidebar.model.emptyTitle
            color: VelmoraMainWindowStyle.text
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Text {
            Layout.fillWidth: true
            text: sidebar.model.emptyDetail
            color: VelmoraMainWindowStyle.secondaryText
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
        Button {
            id: setUp
            objectName: "VelmoraSidebarSetUpAgents"
            text: sidebar.model.setUpTitle
            onClicked: sidebar.model.setUpAgents()
            background: Rectangle { radius: 6; color: VelmoraMainWindowStyle.accentButtonFill(setUp.down) }
            contentItem: Text { text: setUp.text; color: VelmoraMainWindowStyle.text; font.pixelSize: 12; horizontalAlignment: Text.AlignHCenter }
        }
        Item { Layout.fillHeight: true }
    }

    ListView {
        objectName: "VelmoraProviderSidebar.List"
        visible: !sidebar.model.showsEmptyState
        anchors.fill: parent
        clip: true
        model: sidebar.model.rows
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            objectName: modelData.buttonObjectName
            width: ListView.view.width
            topInset: 2
            bottomInset: 2
            topPadding: 8
            bottomPadding: 8
            leftPadding: 12
            rightPadding: 12
            onClicked: sidebar.model.select(modelData.providerID)
            background: Rectangle {
                radius: 8
                color: VelmoraMainWindowStyle.rowFill(entry.modelData.isSelected)
            }
            contentItem: VelmoraProviderSidebarRow { row: entry.modelData }
        }
    }
}
