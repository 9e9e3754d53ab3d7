import QtQuick
import Velmora.App

// The Devices section's page in the settings container: the relay view below the page's own
// heading, with the account's computers as tiles and, while this computer's relay is not
// connected, the button that starts it again.
Item {
    id: root
    required property VelmoraMacMainWindowView view
    implicitHeight: panel.implicitHeight
    implicitWidth: panel.implicitWidth
    VelmoraRelayMenuView {
        id: panel
        anchors.horizontalCenter: parent.horizontalCenter
        width: implicitWidth
        height: implicitHeight
        relayModel: root.view.model
        accountSession: root.view.accountSession
        showsDeviceGrid: true
    }
}
