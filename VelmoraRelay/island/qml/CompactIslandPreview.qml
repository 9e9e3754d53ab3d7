import QtQuick

// The compact Dynamic Island: a black capsule with one element at each end, or, width limited, the
// reduced content in its middle.
Rectangle {
    id: capsule

    property var content

    width: content.width
    height: content.height
    radius: content.radius
    color: content.fill
    Accessible.role: Accessible.Graphic
    Accessible.name: content.accessibleName
    Accessible.ignored: content.accessibilityHidden

    Item {
        anchors.fill: parent
        visible: capsule.content.showsSides
        IslandPiece { piece: capsule.content.left }
        IslandPiece { piece: capsule.content.right }
    }
    IslandConstrainedContent {
        objectName: "compactConstrainedContent"
        visible: capsule.content.limited
        content: capsule.content.constrained
    }
}
