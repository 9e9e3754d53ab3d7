import QtQuick

// A computer's options button (the ellipsis): it opens or closes the computer's options.
Item {
    id: options
    property var panelModel
    property var device
    property url glyph
    property bool open: false
    objectName: "VelmoraRelaySettingsView.Options"
    enabled: panelModel.controlsEnabled
    opacity: panelModel.controlOpacity(enabled)
    implicitWidth: 24
    implicitHeight: 24
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: device.optionsLabel
    Image {
        anchors.centerIn: parent
        source: options.glyph
        sourceSize.width: 16
        sourceSize.height: 16
    }
    MouseArea {
        anchors.fill: parent
        onClicked: options.open = !options.open
    }
}
