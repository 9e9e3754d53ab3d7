import QtQuick
import Velmora.ViewKit

// The frame both reset utility cards share: a header row (the card's symbol in its accent, the
// title and a state badge on a capsule) over the card's content, inset 18 on a translucent
// rounded panel with a hairline outline. The content is laid out in the card's own coordinates
// (ResetCardText items placed by the view model's layout).
Item {
    id: frame

    property string title
    property url iconSource
    property real iconFrame: 28
    property real iconSide: 20
    property real inset: 18
    property real headerHeight: 28
    property string stateLabel
    property color stateColor
    property color stateFill
    property color fillColor
    property color strokeColor
    // Where the title and the badge go in the header, from the card's view model.
    property var headerLayout: ({})
    default property alias content: layer.data

    implicitHeight: 292

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: frame.fillColor
        border.width: 1
        border.color: frame.strokeColor
    }

    Item {
        id: header
        objectName: "resetCardHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: frame.inset
        height: frame.headerHeight
        Item {
            id: iconBox
            width: frame.iconFrame
            height: parent.height
            Image {
                objectName: "resetCardIcon"
                anchors.centerIn: parent
                width: frame.iconSide
                height: frame.iconSide
                sourceSize.width: frame.iconSide
                sourceSize.height: frame.iconSide
                source: frame.iconSource
                Accessible.ignored: true
            }
        }
        Text {
            objectName: "resetCardTitle"
            x: frame.headerLayout.titleX
            width: frame.headerLayout.titleWidth
            height: parent.height
            visible: frame.headerLayout.showsTitle
            verticalAlignment: Text.AlignVCenter
            text: frame.title
            color: VelmoraSystemColors.white
            font.pixelSize: frame.headerLayout.titlePixelSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Rectangle {
            id: badge
            objectName: "resetCardBadge"
            x: frame.headerLayout.badgeX
            y: frame.headerLayout.badgeY
            width: frame.headerLayout.badgeWidth
            height: frame.headerLayout.badgeHeight
            radius: frame.headerLayout.badgeRadius
            color: frame.stateFill
            Text {
                id: badgeText
                objectName: "resetCardBadgeText"
                anchors.fill: parent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: frame.stateLabel
                color: frame.stateColor
                font.pixelSize: frame.headerLayout.badgePixelSize
                font.bold: true
                font.letterSpacing: frame.headerLayout.badgeLetterSpacing
                elide: Text.ElideRight
            }
        }
    }

    Item {
        id: layer
        anchors.fill: parent
    }
}
