import QtQuick

// A one-line figure of the island: the counter, the task count, the beacon time or a usage number.
Text {
    property var piece

    width: piece.width
    height: piece.height
    text: piece.text
    color: piece.color
    font.family: Qt.application.font.family
    font.pixelSize: piece.fontPixelSize
    font.weight: piece.weight
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    maximumLineCount: 1
    elide: Text.ElideRight
    Accessible.role: Accessible.StaticText
    Accessible.name: piece.accessibleName
}
