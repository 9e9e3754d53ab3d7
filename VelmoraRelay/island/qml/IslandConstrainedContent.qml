import QtQuick

// The reduced island content: both compact elements side by side, or the primary one alone, as the
// map places them. One accessibility element.
Item {
    id: constrained

    property var content

    width: content.width
    height: content.height
    Accessible.role: Accessible.Graphic

    Repeater {
        model: constrained.content.items
        delegate: IslandPiece {
            required property var modelData
            piece: modelData
        }
    }
}
