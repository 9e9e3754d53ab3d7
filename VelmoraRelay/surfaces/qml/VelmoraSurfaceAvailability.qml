import QtQuick
import Velmora.Surfaces

// A surface tile's provider-scope treatment: children are the surface; the model decides whether
// they are dimmed, desaturated, inert and badged.
Item {
    id: root
    objectName: "surfaceAvailability"

    property alias scope: availability.scope
    property alias provider: availability.provider
    property alias presentsUnavailabilityInline: availability.presentsUnavailabilityInline
    readonly property alias model: availability
    default property alias content: holder.data

    Accessible.role: Accessible.Grouping
    Accessible.ignored: false
    Accessible.description: availability.accessibilityHint

    VelmoraSurfaceAvailabilityModel {
        id: availability
        graphicsApi: root.GraphicsInfo.api
    }

    Item {
        id: holder
        objectName: "surfaceAvailabilityContent"
        anchors.fill: parent
        opacity: availability.contentOpacity
        enabled: availability.interactive
        layer.enabled: availability.desaturates
        layer.effect: ShaderEffect {
            property real saturation: availability.contentSaturation
            fragmentShader: "qrc:/velmora/surfaces/shaders/velmora_desaturate.frag.qsb"
        }
    }

    Rectangle {
        id: badge
        objectName: "surfaceAvailabilityBadge"
        visible: availability.badgeVisible
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: availability.badgeInset
        anchors.rightMargin: availability.badgeInset
        width: availability.badgeSize.width
        height: availability.badgeSize.height
        radius: availability.badgeRadius
        color: availability.badgeFill

        Text {
            id: badgeText
            objectName: "surfaceAvailabilityBadgeText"
            anchors.centerIn: parent
            text: availability.badgeText
            color: availability.badgeTextColor
            font: availability.badgeFont
        }
    }
}
