import QtQuick
import Velmora.Board
import Velmora.Cleanup

// One entry of the storage sidebar: a symbol and a title across the full width; a button.
Item {
    id: row

    required property ViduzaStorageSidebarModel sidebarModel
    property string symbol
    property real symbolSize: row.sidebarModel.rowSize
    property string title
    property string titleObjectName
    property color textColor
    property real bottomPadding: 0
    signal activated()

    implicitHeight: label.implicitHeight + bottomPadding
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Keys.onReturnPressed: row.activated()
    Keys.onSpacePressed: row.activated()

    Row {
        id: label
        width: row.width
        spacing: 10
        Item {
            width: 18
            height: text.implicitHeight
            VelmoraBoardSymbol {
                anchors.centerIn: parent
                name: row.symbol
                color: row.textColor
                size: row.symbolSize
            }
        }
        Text {
            id: text
            objectName: row.titleObjectName
            text: row.title
            font.family: Qt.application.font.family
            font.pixelSize: row.sidebarModel.rowSize
            color: row.textColor
        }
    }
    MouseArea {
        width: row.width
        height: label.height
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated()
    }
}
