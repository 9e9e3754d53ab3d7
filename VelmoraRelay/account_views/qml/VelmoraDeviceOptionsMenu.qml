import QtQuick
import QtQuick.Layouts

// A computer's options: rename it, or revoke it (each confirmed in the panel's dialog).
ColumnLayout {
    id: menu
    property var panelModel
    property var device
    signal chosen()
    objectName: "VelmoraRelaySettingsView.OptionsMenu"
    spacing: 4
    VelmoraAccountPanelButton {
        objectName: "VelmoraRelaySettingsView.Rename"
        Layout.fillWidth: true
        implicitHeight: 26
        model: menu.panelModel
        title: menu.panelModel.texts.rename
        textColor: menu.panelModel.styles.text
        fillColor: menu.panelModel.styles.dialogFill
        onClicked: { menu.chosen(); menu.panelModel.beginRename(menu.device.deviceId) }
    }
    VelmoraAccountPanelButton {
        objectName: "VelmoraRelaySettingsView.Revoke"
        Layout.fillWidth: true
        implicitHeight: 26
        model: menu.panelModel
        title: menu.panelModel.texts.revoke
        textColor: menu.panelModel.styles.destructive
        fillColor: menu.panelModel.styles.dialogFill
        onClicked: { menu.chosen(); menu.panelModel.beginRevoke(menu.device.deviceId) }
    }
}
