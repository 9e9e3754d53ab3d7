import QtQuick
import Velmora.Island

// The lock-screen Live Activity: the variant's surface on a dark rounded card with a thin rim.
Item {
    id: preview

    property var content
    property QtObject relayModel
    readonly property real contentHeight: surface.contentHeight

    height: content.cardHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: content.accessibleName

    // The drop shadow: the card's shape blurred, moved down under the card.
    VelmoraCardShadowItem {
        objectName: "lockScreenShadow"
        anchors.fill: parent
        anchors.leftMargin: preview.content.shadowSideMargin
        anchors.rightMargin: preview.content.shadowSideMargin
        anchors.topMargin: preview.content.shadowTopMargin
        anchors.bottomMargin: preview.content.shadowBottomMargin
        cornerRadius: preview.content.radius
        blurRadius: preview.content.shadowBlur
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
