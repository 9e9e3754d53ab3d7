import QtQuick
import Velmora.Cleanup

// The stage's numeral in a dark circle outlined in the stage's colour, with a soft halo drawn
// beneath it.
Rectangle {
    id: node

    required property VelmoraTidewardenStageCardModel card

    objectName: "TidewardenStageNode"
    implicitWidth: card.nodeDiameter
    implicitHeight: card.nodeDiameter
    radius: node.card.nodeRadius
    color: node.card.nodeFillColor
    border.width: node.card.nodeOutlineWidth
    border.color: node.card.accentColor

    Rectangle {
        z: -1
        anchors.centerIn: parent
        width: node.card.nodeGlowDiameter
        height: node.card.nodeGlowDiameter
        radius: node.card.nodeGlowCornerRadius
        color: node.card.accentGlowColor
    }
    Text {
        anchors.centerIn: parent
        text: node.card.nodeNumeral
        font.family: Qt.application.font.family
        font.pixelSize: node.card.nodeNumberSize
        font.weight: Font.Bold
        color: node.card.accentColor
    }
}
