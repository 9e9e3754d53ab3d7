import QtQuick

// The expanded Dynamic Island: a black rounded panel with the camera housing at its top and the
// shown variant's surface below it, sized per variant.
Item {
    id: preview

    property var content
    property QtObject relayModel
    readonly property real contentHeight: surface.contentHeight

    height: content.panelHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: content.accessibleName

    Rectangle {
        anchors.fill: parent
        radius: preview.content.radius
        color: preview.content.fill
        border.color: preview.content.strokeColor
        border.width: 1
    }
    IslandSurfaceHost {
        id: surface
        objectName: "expandedIslandSurface"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: preview.content.horizontalPadding
        anchors.rightMargin: preview.content.horizontalPadding
        anchors.topMargin: preview.content.topPadding
        height: preview.content.surfaceHeight
        content: preview.content
        relayModel: preview.relayModel
    }
    IslandSensorCluster {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: preview.content.sensorTop
        content: preview.content
    }
}
