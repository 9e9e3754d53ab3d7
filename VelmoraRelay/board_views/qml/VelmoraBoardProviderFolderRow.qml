import QtQuick
import Velmora.Board

// An agent tool's own worktree folder: its badge, "<tool> worktrees" with the path, and its status.
Item {
    id: folder

    required property VelmoraBoardPageModel page
    required property var row

    objectName: row.objectName
    height: text.height
    Accessible.role: Accessible.StaticText
    Accessible.name: row.title

    Rectangle {
        id: badge
        y: 1
        width: 13
        height: 13
        radius: 4
        color: folder.page.badgeFill
        border.width: 0.5
        border.color: folder.page.badgeStroke
        Text {
            anchors.centerIn: parent
            text: folder.row.monogram
            font.family: Qt.application.font.family
            font.pixelSize: 7
            font.bold: true
            color: folder.row.providerColor
        }
    }
    Column {
        id: text
        anchors.left: badge.right
        anchors.leftMargin: 8
        anchors.right: status.left
        anchors.rightMargin: 6
        spacing: 2
        Text {
            width: parent.width
            elide: Text.ElideRight
            text: folder.row.title
            font.family: Qt.application.font.family
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: folder.page.primaryTextColor
        }
        TextEdit {
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            text: folder.row.path
            font.family: folder.page.monospaceFamily
            font.pixelSize: 11
            color: folder.page.secondaryTextColor
        }
    }
    Row {
        id: status
        anchors.right: parent.right
        spacing: 3
        VelmoraBoardSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: folder.row.statusSymbol
            color: folder.row.statusColor
            size: 11
        }
        Text {
            text: folder.row.statusTitle
            font.family: Qt.application.font.family
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: folder.row.statusColor
        }
    }
}
