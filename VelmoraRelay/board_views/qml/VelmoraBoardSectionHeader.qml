import QtQuick
import Velmora.Board

// The header of one of the options sidebar's collapsible sections: chevron, symbol and title, and
// for the folders section their count. Pressing anywhere on it toggles the section.
Item {
    id: header

    required property VelmoraBoardPageModel page
    required property string title
    required property string symbol
    required property bool expanded
    property string countText
    property bool showsCount: false
    signal toggled()

    implicitHeight: row.height + 20
    Accessible.role: Accessible.Button
    Accessible.name: header.title
    Accessible.description: header.page.expansionValue(header.expanded)

    Row {
        id: row
        y: 10
        width: parent.width
        spacing: 7

        VelmoraBoardSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: header.page.chevronSymbol(header.expanded)
            color: header.page.secondaryTextColor
            size: 10
        }
        VelmoraBoardSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: header.symbol
            color: header.page.primaryTextColor
            size: 13
        }
        Text {
            id: titleText
            anchors.verticalCenter: parent.verticalCenter
            text: header.title
            font.family: Qt.application.font.family
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: header.page.primaryTextColor
        }
    }
    Text {
        anchors.right: parent.right
        anchors.verticalCenter: row.verticalCenter
        visible: header.showsCount
        text: header.countText
        font.family: Qt.application.font.family
        font.pixelSize: 11
        color: header.page.secondaryTextColor
    }

    MouseArea {
        anchors.fill: parent
        onClicked: header.toggled()
    }
}
