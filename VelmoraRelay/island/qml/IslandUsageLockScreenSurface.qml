import QtQuick
import Velmora.UsageViews

// A usage surface on the lock screen, with that host's own padding and height.
Item {
    id: surface
    objectName: "islandUsageSurface"

    property var content
    property QtObject relayModel

    implicitHeight: usage.implicitHeight

    UsageLockScreenSurface {
        id: usage
        anchors.fill: parent
        relayModel: surface.relayModel
        surfaceID: surface.content.surfaceID
    }
}
