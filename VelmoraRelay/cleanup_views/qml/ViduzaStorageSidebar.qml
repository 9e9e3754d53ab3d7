import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// The navigation column beside the storage page: back to the agent overview, hide the sidebar,
// the storage overview, the worktree groups and one row per storage category.
Item {
    id: root

    required property ViduzaStorageSidebarModel sidebar

    objectName: "ViduzaStorageSidebar"

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 20
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Item {
                Layout.preferredWidth: back.implicitWidth
                Layout.preferredHeight: back.implicitHeight
                Layout.bottomMargin: 30
                Row {
                    id: back
                    objectName: "ViduzaStorageSidebarBack"
                    spacing: 6
                    Accessible.role: Accessible.Button
                    Accessible.name: root.sidebar.backTitle
                    VelmoraBoardSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.left"
                        color: root.sidebar.secondaryTextColor
                        size: root.sidebar.rowSize
                    }
                    Text {
                        text: root.sidebar.backTitle
                        font.family: Qt.application.font.family
                        font.pixelSize: root.sidebar.rowSize
                        color: root.sidebar.secondaryTextColor
                    }
                    TapHandler {
                        onTapped: root.sidebar.showAgentOverview()
                    }
                }
            }
            Item {
                Layout.fillWidth: true
            }
            Item {
                objectName: "ViduzaStorageSidebarHide"
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                Layout.bottomMargin: 30
                Accessible.role: Accessible.Button
                Accessible.name: root.sidebar.hideSidebarLabel
                VelmoraBoardSymbol {
                    anchors.centerIn: parent
                    name: "sidebar.left"
                    color: root.sidebar.secondaryTextColor
                    size: 16
                }
                TapHandler {
                    onTapped: root.sidebar.hideSidebar()
                }
            }
        }

        ViduzaStorageSidebarRow {
            objectName: "ViduzaStorageSidebarOverview"
            titleObjectName: "ViduzaStorageSidebarOverview.title"
            Layout.fillWidth: true
            bottomPadding: 20
            sidebarModel: root.sidebar
            symbol: "internaldrive"
            title: root.sidebar.overviewTitle
            textColor: root.sidebar.overviewColor
            onActivated: root.sidebar.selectSection("overview")
        }
        ViduzaStorageSidebarRow {
            objectName: "ViduzaStorageSidebarWorktrees"
            titleObjectName: "ViduzaStorageSidebarWorktrees.title"
            Layout.fillWidth: true
            bottomPadding: 28
            sidebarModel: root.sidebar
            symbol: "chevron.right"
            symbolSize: root.sidebar.captionSize
            title: root.sidebar.worktreesTitle
            textColor: root.sidebar.secondaryTextColor
            onActivated: root.sidebar.selectSection("worktrees")
        }
        Text {
            objectName: "ViduzaStorageSidebarOtherStorage"
            bottomPadding: 12
            text: root.sidebar.otherStorageTitle
            font.family: Qt.application.font.family
            font.pixelSize: root.sidebar.caption2Size
            font.weight: Font.Bold
            font.letterSpacing: 2
            color: root.sidebar.tertiaryTextColor
        }
        ScrollView {
            id: rows
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            Column {
                width: rows.availableWidth
                spacing: 16
                Repeater {
                    model: root.sidebar.rows
                    delegate: ViduzaStorageSidebarRow {
                        required property var modelData
                        objectName: modelData.objectName
                        titleObjectName: modelData.titleObjectName
                        width: rows.availableWidth
                        sidebarModel: root.sidebar
                        symbol: modelData.symbol
                        title: modelData.title
                        textColor: modelData.color
                        onActivated: root.sidebar.selectSection(modelData.section)
                    }
                }
            }
        }
    }
}
