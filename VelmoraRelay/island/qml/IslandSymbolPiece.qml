import QtQuick

// A symbol of the island (the recent tasks glyph, the summary surfaces' symbols), centred.
Item {
    property var piece

    width: piece.width
    height: piece.height
    Accessible.role: Accessible.Graphic
    Accessible.name: piece.accessibleName

    Image {
        anchors.centerIn: parent
        source: parent.piece.symbolURL
        sourceSize.width: parent.piece.iconSize
        sourceSize.height: parent.piece.iconSize
    }
}
