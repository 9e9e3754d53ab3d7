import QtQuick
import Velmora.App
import Velmora.Account

// The Account section's page in the settings container: the account panel over the window's
// account session (centred while nobody is signed in, at the leading edge once someone is), then
// a divider. The window keeps the panel's form across rebuilds.
Item {
    id: root
    required property VelmoraMacMainWindowView view
    implicitHeight: column.implicitHeight
    implicitWidth: panel.implicitWidth

    VelmoraAccountSettingsPageModel {
        id: page
        session: root.view.accountSession
        pageWidth: column.width
        implicitPanelWidth: panel.implicitWidth
    }

    Column {
        id: column
        width: root.width
        spacing: 0

        Item {
            width: column.width
            height: panel.height
            VelmoraRelayAccountView {
                id: panel
                x: page.x
                width: page.width
                height: implicitHeight
                session: root.view.accountSession
                modeOwner: root.view
            }
        }
        Item {
            objectName: "VelmoraAccountSettingsDivider"
            width: column.width
            height: 1
            Rectangle {
                x: page.dividerPadding
                width: parent.width - 2 * page.dividerPadding
                height: 1
                color: VelmoraMainWindowStyle.divider
            }
        }
    }
}
