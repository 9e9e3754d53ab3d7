import QtQuick

// The lock-screen Live Activity: the variant's surface on a dark rounded card with a thin rim.
Item {
    id: preview

    property var content
    property QtObject relayModel
    readonly property real contentHeight: surface.contentHeight

    height: content.cardHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: content.accessibleName

    Rectangle {
        objectName: "lockScreenShadow"
        anchors.fill: parent
        anchors.topMargin: 10
        anchors.bottomMargin: -10
        radius: preview.content.radius
        color: preview.content.shadowColor
    }
    Rectangle {
        objectName: "lockScreenCard"
        anchors.fill: parent
        radius: preview.content.radius
        color: preview.content.background
        border.color: preview.content.strokeColor
        border.width: 1
        clip: true

        IslandSurfaceHost {
            id: surface
            objectName: "lockScreenSurface"
            anchors.fill: parent
            anchors.margins: preview.content.padding
            content: preview.content
            relayModel: preview.relayModel
        }
    }
}
