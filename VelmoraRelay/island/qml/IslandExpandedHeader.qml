import QtQuick

// The expanded surfaces' header: the 44-point beacon ring beside the brand mark.
Row {
    id: header
    objectName: "islandExpandedHeader"

    property var content

    spacing: 8

    IslandLargeRing {
        anchors.verticalCenter: parent.verticalCenter
        ring: header.content.ring
    }
    Row {
        objectName: "islandBrand"
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: header.content.brandSymbolURL
            sourceSize.width: 16
            sourceSize.height: 16
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: header.content.brandText
            color: header.content.foreground
            font.family: Qt.application.font.family
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
    }
}
