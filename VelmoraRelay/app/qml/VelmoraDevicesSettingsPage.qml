import QtQuick
import Velmora.App
import Velmora.Account

// The Devices section's page in the settings container: this computer's availability and the
// computers of the account, as tiles below the page's own heading.
Item {
    id: root
    required property VelmoraMacMainWindowView view
    implicitHeight: panel.implicitHeight
    implicitWidth: 456
    VelmoraRelaySettingsView {
        id: panel
        anchors.horizontalCenter: parent.horizontalCenter
        width: 456
        height: implicitHeight
        session: root.view.accountSession
        showsDeviceGrid: true
    }
}
