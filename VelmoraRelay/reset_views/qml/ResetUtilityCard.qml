import QtQuick
import Velmora.Model

// The frame both reset utility cards share: a header row (title and a state badge on a capsule)
// over the card's content, inset 18 on a translucent rounded panel with a hairline outline.
Item {
    id: frame

    property string title
    property color accent
    property string stateLabel
    property color stateColor
    property color stateFill
    property color fillColor
    property color strokeColor
    default property alias content: body.data

    implicitHeight: 292

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: frame.fillColor
        border.width: 1
        border.color: frame.strokeColor
    }

    Item {
        anchors.fill: parent
        anchors.margins: 18

        Item {
            id: header
            objectName: "resetCardHeader"
            width: parent.width
            height: 28
            Text {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.right: badge.left
                anchors.rightMargin: 10
                text: frame.title
                color: VelmoraSystemColors.white
                font.pixelSize: 17
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Rectangle {
                id: badge
                objectName: "resetCardBadge"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 16
                height: badgeText.implicitHeight + 10
                radius: height / 2
                color: frame.stateFill
                Text {
                    id: badgeText
                    objectName: "resetCardBadgeText"
                    anchors.centerIn: parent
                    text: frame.stateLabel
                    color: frame.stateColor
                    font.pixelSize: 11
                    font.bold: true
                    font.letterSpacing: 0.8
                }
            }
        }

        Item {
            id: body
            anchors.top: header.bottom
            anchors.topMargin: 12
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }
}
