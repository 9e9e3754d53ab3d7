import QtQuick
import QtQuick.Layouts
import Velmora.Board
import Velmora.Cleanup

// One card of the storage overview: symbol, title over detail, and the value at the trailing edge.
// The whole card is a button.
Rectangle {
    id: card

    required property ViduzaStorageOverviewModel storage
    required property var entry
    signal activated()

    objectName: entry.objectName
    implicitHeight: body.implicitHeight + 36
    radius: 16
    color: card.storage.cardFill
    Accessible.role: Accessible.Button
    Accessible.name: entry.title
    activeFocusOnTab: true
    Keys.onReturnPressed: card.activated()
    Keys.onSpacePressed: card.activated()

    RowLayout {
        id: body
        x: 18
        y: 18
        width: card.width - 36
        spacing: 16
        Item {
            Layout.preferredWidth: 32
            Layout.preferredHeight: texts.implicitHeight
            VelmoraBoardSymbol {
                anchors.centerIn: parent
                name: card.entry.symbol
                color: card.storage.symbolColor
                size: card.storage.cardSymbolSize
            }
        }
        Column {
            id: texts
            Layout.fillWidth: true
            spacing: 4
            Text {
                objectName: card.entry.titleObjectName
                width: parent.width
                text: card.entry.title
                elide: Text.ElideRight
                font.family: Qt.application.font.family
                font.pixelSize: card.storage.headlineSize
                font.weight: Font.DemiBold
                color: card.storage.primaryTextColor
            }
            Text {
                objectName: card.entry.detailObjectName
                width: parent.width
                text: card.entry.detail
                wrapMode: Text.Wrap
                font.family: Qt.application.font.family
                font.pixelSize: card.storage.captionSize
                color: card.storage.secondaryTextColor
            }
        }
        Text {
            id: value
            objectName: card.entry.valueObjectName
            text: card.entry.value
            font.family: Qt.application.font.family
            font.pixelSize: card.storage.headlineSize
            font.weight: Font.DemiBold
            color: card.storage.primaryTextColor
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.activated()
    }
}
