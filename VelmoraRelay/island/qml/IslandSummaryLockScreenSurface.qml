import QtQuick
import Velmora.Widgets

// The weekly usage and chat recency surfaces on the lock screen.
Item {
    id: surface
    objectName: "islandSummaryLockScreenSurface"

    property var content
    property QtObject relayModel

    implicitHeight: summary.implicitHeight

    VelmoraSummaryLockScreenSurface {
        id: summary
        anchors.fill: parent
        relayModel: surface.relayModel
        variant: surface.content.variant
    }
}
