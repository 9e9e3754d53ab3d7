import QtQuick

// The minimal Dynamic Island: a small black disc holding the reduced content.
Item {
    id: minimal

    property var content

    width: content.diameter
    height: content.diameter
    Accessible.role: Accessible.Graphic
    Accessible.name: content.accessibleName
    Accessible.ignored: content.accessibilityHidden

    Rectangle {
        anchors.fill: parent
        radius: minimal.content.radius
        color: minimal.content.fill
    }
    IslandConstrainedContent {
        objectName: "minimalConstrainedContent"
        x: minimal.content.padding
        y: minimal.content.padding
        content: minimal.content
    }
}
