import QtQuick
import Velmora.App
import Velmora.Account

// The Account section's page in the settings container: the account panel over the window's
// account session; the window keeps the panel's form across rebuilds.
Item {
    id: root
    required property VelmoraMacMainWindowView view
    implicitHeight: panel.implicitHeight
    implicitWidth: panel.implicitWidth
    VelmoraRelayAccountView {
        id: panel
        anchors.horizontalCenter: parent.horizontalCenter
        width: implicitWidth
        height: implicitHeight
        session: root.view.accountSession
        modeOwner: root.view
    }
}
