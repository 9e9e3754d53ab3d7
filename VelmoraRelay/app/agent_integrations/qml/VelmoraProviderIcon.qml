import QtQuick
import Velmora.App

// A provider's 24-point badge: the monogram on a wash of its tint for the hook-integration
// tools, else its bundled image. Hidden from accessibility; the row that shows it names the
// provider.
Item {
    id: icon
    property string providerID
    readonly property string monogram: VelmoraProviderStyle.iconMonogram(providerID)
    readonly property color tint: VelmoraProviderStyle.tint(providerID)

    implicitWidth: 24
    implicitHeight: 24
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        visible: VelmoraProviderStyle.hasMonogram(icon.providerID)
        radius: VelmoraProviderStyle.badgeRadius(icon.width, icon.height)
        color: VelmoraMainWindowStyle.providerBadgeFill(icon.tint)
        Text {
            anchors.centerIn: parent
            text: icon.monogram
            color: icon.tint
            font.pixelSize: VelmoraProviderStyle.monogramSize(icon.width, icon.height)
            font.bold: true
        }
    }

    VelmoraSymbolIcon {
        objectName: "VelmoraProviderIcon.Image"
        anchors.fill: parent
        visible: !VelmoraProviderStyle.hasMonogram(icon.providerID)
        name: VelmoraProviderStyle.iconImage(icon.providerID)
    }
}
