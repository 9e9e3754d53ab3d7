import QtQuick
import Velmora.Board

// The worktree inventory's state, its message and facts, and the unclassified worktrees.
Column {
    id: status

    required property VelmoraBoardPageModel page

    spacing: 6

    Column {
        objectName: "VelmoraBoardInventoryStatus"
        width: parent.width
        spacing: 5

        Row {
            spacing: 12
            Row {
                spacing: 5
                VelmoraBoardSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: status.page.inventorySymbol
                    color: status.page.inventoryTitleColor
                    size: 12
                }
                Text {
                    objectName: "VelmoraBoardInventoryTitle"
                    text: status.page.inventoryTitle
                    font.family: Qt.application.font.family
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: status.page.inventoryTitleColor
                }
            }
            Text {
                objectName: "VelmoraBoardInventoryMessage"
                text: status.page.inventoryMessage
                font.family: Qt.application.font.family
                font.pixelSize: 11
                color: status.page.secondaryTextColor
            }
        }
        Text {
            objectName: "VelmoraBoardInventoryDetails"
            width: parent.width
            wrapMode: Text.Wrap
            text: status.page.inventoryDetails
            font.family: Qt.application.font.family
            font.pixelSize: 11
            color: status.page.secondaryTextColor
        }
        Text {
            objectName: "VelmoraBoardInventoryNote"
            visible: status.page.showsInventoryNote
            width: parent.width
            wrapMode: Text.Wrap
            text: status.page.inventoryNote
            font.family: Qt.application.font.family
            font.pixelSize: 12
            color: status.page.inventoryNoteColor
        }
    }

    Rectangle {
        objectName: "VelmoraBoardUnclassifiedWorktrees"
        visible: status.page.showsUnclassified
        width: parent.width
        height: status.page.unclassifiedPanelHeight(unclassifiedList.contentHeight)
        radius: 12
        color: status.page.unclassifiedBackground

        Text {
            id: unclassifiedTitle
            x: 10
            y: 10
            text: status.page.unclassifiedTitle
            font.family: Qt.application.font.family
            font.pixelSize: 12
            font.bold: true
            font.letterSpacing: 1
            color: status.page.primaryTextColor
        }
        ListView {
            id: unclassifiedList
            objectName: "VelmoraBoardUnclassifiedCards"
            anchors.top: unclassifiedTitle.bottom
            anchors.topMargin: 7
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            x: 10
            width: parent.width - 20
            spacing: 8
            clip: true
            model: status.page.unclassified
            delegate: VelmoraBoardWorktreeCard {
                width: status.page.unclassifiedCardWidth(unclassifiedList.width, status.page.cardHeight)
                page: status.page
            }
        }
    }
}
