import QtQuick
import Velmora.UsageViews

// A usage surface in the expanded island, with that host's own padding and height.
Item {
    id: surface
    objectName: "islandUsageSurface"

    property var content
    property QtObject relayModel

    implicitHeight: usage.implicitHeight

    UsageDynamicIslandSurface {
        id: usage
        anchors.fill: parent
        relayModel: surface.relayModel
        surfaceID: surface.content.surfaceID
    }
}
