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
        visible: icon.monogram.length > 0
        radius: 7 * Math.min(icon.width, icon.height) / 24
        color: Qt.rgba(icon.tint.r, icon.tint.g, icon.tint.b, 0.14)
        Text {
            anchors.centerIn: parent
            text: icon.monogram
            color: icon.tint
            font.pixelSize: 13 * Math.min(icon.width, icon.height) / 24
            font.bold: true
        }
    }

    VelmoraSymbolIcon {
        objectName: "VelmoraProviderIcon.Image"
        anchors.fill: parent
        visible: icon.monogram.length === 0
        name: VelmoraProviderStyle.iconImage(icon.providerID)
    }
}
