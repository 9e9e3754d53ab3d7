import QtQuick
import Velmora.ViewKit
import Velmora.Widgets

// The weekly usage and chat recency surfaces in the expanded island: their medium home widget with
// 14 points above and below.
Item {
    id: surface
    objectName: "islandHomeWidgetSurface"

    property var content
    property QtObject relayModel

    implicitHeight: widget.implicitHeight

    VelmoraHomeWidgetSurface {
        id: widget
        anchors.fill: parent
        relayModel: surface.relayModel
        surfaceID: surface.content.surfaceID
        family: surface.content.family
        VelmoraEnvironment.widgetMargins: surface.content.margins
    }
}
